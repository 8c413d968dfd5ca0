/*
 * Finds keys by linear probing in slots_, whose numbers lead to entries_ and from there to the
 * characters in text_. Insert appends to both and then fills the index slot. Entries are never
 * moved within the array or removed, so growing the index only places their numbers anew.
 */
#include "base/string_table.h"

#include <functional>

namespace BaseKF {
namespace {

size_t HashOf(std::wstring_view key) noexcept { return std::hash<std::wstring_view>()(key); }

}  // namespace

LONG* StringTable::Find(std::wstring_view key) noexcept
{
    if (slots_.empty()) return nullptr;
    const UINT slot = slots_[SlotOf(key, HashOf(key))];
    return slot == kEmpty ? nullptr : &entries_[slot - 1].value;
}

bool StringTable::Insert(std::wstring_view key, LONG value)
{
    const size_t hash = HashOf(key);
    if (!slots_.empty() && slots_[SlotOf(key, hash)] != kEmpty) return false;
    IndexFor(entries_.size() + 1);
    entries_.push_back(Entry{hash, static_cast<UINT>(text_.size()), static_cast<UINT>(key.size()), value});
    text_ += key;
    // Sought again because IndexFor may have rebuilt the index; the first entry stores 1, as 0
    // means empty.
    slots_[SlotOf(key, hash)] = static_cast<UINT>(entries_.size());
    return true;
}

void StringTable::Reserve(size_t keys, size_t characters)
{
    if (keys == 0) return;
    entries_.reserve(keys);
    if (characters) text_.reserve(characters);
    IndexFor(keys);
}

void StringTable::Compact()
{
    text_.shrink_to_fit();
    entries_.shrink_to_fit();
}

void StringTable::IndexFor(size_t keys)
{
    // Nine keys need 18 slots, so 16 doubles to 32. The half left empty is what ends SlotOf's
    // probing.
    size_t slots = slots_.empty() ? 16 : slots_.size();
    while (slots < 2 * keys) slots *= 2;
    if (slots != slots_.size()) Rebuild(slots);
}

size_t StringTable::SlotOf(std::wstring_view key, size_t hash) const noexcept
{
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const UINT slot = slots_[at];
        if (slot == kEmpty) return at;
        const Entry& entry = entries_[slot - 1];
        if (entry.hash == hash && KeyOf(entry) == key) return at;
    }
}

void StringTable::Rebuild(size_t slots)
{
    std::vector<UINT> index(slots, kEmpty);
    const size_t mask = slots - 1;
    // The stored hashes suffice: the keys are distinct, so no text is compared.
    for (size_t i = 0; i < entries_.size(); ++i) {
        size_t at = entries_[i].hash & mask;
        while (index[at] != kEmpty) at = (at + 1) & mask;
        index[at] = static_cast<UINT>(i + 1);
    }
    slots_.swap(index);
}

}  // namespace BaseKF
