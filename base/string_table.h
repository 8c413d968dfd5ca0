#pragma once
// A map from strings to numbers for tables that get an entry per listed child: the strings
// one after the other in one buffer, the entries in one array and an open-addressing index
// over them, so that an entry costs no allocation of its own and little memory.
// Keys compare as exact character sequences.

#include <windows.h>
#include <string>
#include <string_view>
#include <vector>

namespace BaseKF {

class StringTable {
public:
    // The key's number; null when the key is missing. Valid until the next Insert.
    LONG* Find(std::wstring_view key) noexcept;
    // Enters the key with its number; false, leaving the table as it was, when it is there.
    bool Insert(std::wstring_view key, LONG value);
    // Room for this many keys, and characters of them, without growing.
    void Reserve(size_t keys, size_t characters = 0);
    // Gives back the room that growth left beyond the keys, for a table that is kept.
    void Compact();
    size_t Size() const noexcept { return entries_.size(); }
    // The key entered index-th (from 0); valid until the next Insert.
    std::wstring_view KeyAt(size_t index) const noexcept { return KeyOf(entries_[index]); }

private:
    struct Entry {
        size_t hash;
        UINT offset;
        UINT length;
        LONG value;
    };
    static constexpr UINT kEmpty = 0;

    // The index slot that refers to the key's entry, or the empty one where it belongs; the
    // index is not empty.
    size_t SlotOf(std::wstring_view key, size_t hash) const noexcept;
    // An index large enough for this many keys.
    void IndexFor(size_t keys);
    void Rebuild(size_t slots);
    std::wstring_view KeyOf(const Entry& entry) const noexcept { return {text_.data() + entry.offset, entry.length}; }

    std::wstring text_;
    std::vector<Entry> entries_;
    // Entry numbers plus one (kEmpty: no entry); a power of two in size, at most half used.
    std::vector<UINT> slots_;
};

}  // namespace BaseKF
