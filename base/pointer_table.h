#pragma once
// A map from pointers to pointers for sets that get an entry per live object: the pairs in one
// open-addressing array (linear probing, deletion by moving the later entries of the run
// back), so that an entry costs no allocation of its own and a removal frees nothing. The
// array shrinks again once the entries fall to an eighth of it. Null is no key.

#include <cstdint>
#include <new>
#include <vector>

namespace BaseKF {

template <class Key, class Value>
class PointerTable {
public:
    // Enters the key with its value; false, leaving the table as it was, when it is there.
    // Throws std::bad_alloc when the array cannot grow.
    bool Insert(Key* key, Value* value)
    {
        if (!key || Find(key)) return false;
        if (2 * (size_ + 1) > slots_.size()) Rebuild(slots_.empty() ? kFirstSlots : 2 * slots_.size());
        slots_[FreeSlotOf(key)] = Slot{key, value};
        ++size_;
        return true;
    }

    // Removes the key when it is there.
    void Erase(Key* key) noexcept
    {
        if (!key || slots_.empty()) return;
        const size_t mask = slots_.size() - 1;
        size_t at = HomeOf(key);
        while (slots_[at].key != key) {
            if (!slots_[at].key) return;
            at = (at + 1) & mask;
        }
        // Every later entry of the run that its home slot allows moves into the hole.
        size_t hole = at;
        for (size_t next = (hole + 1) & mask; slots_[next].key; next = (next + 1) & mask) {
            const size_t home = HomeOf(slots_[next].key);
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = Slot{};
        --size_;
        if (slots_.size() > kFirstSlots && 8 * size_ < slots_.size()) {
            try {
                Rebuild(slots_.size() / 2);
            } catch (const std::bad_alloc&) {
                // Stays larger than it needs to be.
            }
        }
    }

    // The key's value, or null when the key is missing.
    Value* Find(Key* key) const noexcept
    {
        if (!key || slots_.empty()) return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t at = HomeOf(key); slots_[at].key; at = (at + 1) & mask)
            if (slots_[at].key == key) return slots_[at].value;
        return nullptr;
    }

    size_t Size() const noexcept { return size_; }

    // visit(key, value) for every entry; the table must not change meanwhile.
    template <class F>
    void ForEach(F&& visit) const
    {
        for (const Slot& slot : slots_)
            if (slot.key) visit(slot.key, slot.value);
    }

private:
    struct Slot {
        Key* key = nullptr;
        Value* value = nullptr;
    };
    static constexpr size_t kFirstSlots = 16;

    // Fibonacci hashing of the address: objects are aligned, so its low bits say little.
    size_t HomeOf(Key* key) const noexcept
    {
        const auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
        return static_cast<size_t>((bits * 2654435769u) >> shift_);
    }

    size_t FreeSlotOf(Key* key) const noexcept
    {
        const size_t mask = slots_.size() - 1;
        size_t at = HomeOf(key);
        while (slots_[at].key) at = (at + 1) & mask;
        return at;
    }

    // slots is a power of two, at least twice the entries.
    void Rebuild(size_t slots)
    {
        std::vector<Slot> old(slots);
        old.swap(slots_);
        shift_ = 32;
        for (size_t n = slots; n > 1; n /= 2) --shift_;
        for (const Slot& slot : old)
            if (slot.key) slots_[FreeSlotOf(slot.key)] = slot;
    }

    std::vector<Slot> slots_;
    size_t size_ = 0;
    unsigned shift_ = 32;
};

}  // namespace BaseKF
