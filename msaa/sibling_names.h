#pragma once
// CSiblingNameRegistry numbers the names that children of one listing share: the first use of
// a name keeps it, every later one gets the name in upper case followed by "_" and a number
// (2, 3, ...) that no other name of the listing took. Both object models name their children
// through it.

#include <windows.h>
#include <oleauto.h>
#include <string>
#include <string_view>

#include "base/automation.h"
#include "base/string_table.h"

namespace zpMSAA {

// Made fresh for one listing of one parent's children and used by that listing's thread only.
class CSiblingNameRegistry {
public:
    // expectedKeys: room made at once, for a listing that knows how many children it names.
    explicit CSiblingNameRegistry(size_t expectedKeys = 0) { counters_.Reserve(expectedKeys); }

    struct Occurrence {
        LONG index;              // 0 for the first occurrence of a key, 1 for the second, ...
        BaseKF::UniqueBstr name;  // the key itself the first time, else KEY_m (upper case); null for ""
    };

    // Enters the key (compared in upper case) and tells which occurrence this was.
    Occurrence Enter(std::wstring_view key);
    // The same without the name: the occurrence alone. With two parts, the key is the first
    // followed by the second.
    LONG OccurrenceOf(std::wstring_view key);
    LONG OccurrenceOf(std::wstring_view first, std::wstring_view second);

private:
    // Enters the upper-cased key; variantName, when given, receives the numbered name of an
    // occurrence after the first.
    LONG Count(std::wstring_view upper, std::wstring* variantName);

    // Upper-cased key or numbered variant -> the next number to try for it.
    BaseKF::StringTable counters_;
};

// Upper case as the system converts it (CharUpperBuffW), the same on every call.
std::wstring ToUpper(std::wstring_view text);
void ToUpperInPlace(wchar_t* text, size_t length) noexcept;

}  // namespace zpMSAA
