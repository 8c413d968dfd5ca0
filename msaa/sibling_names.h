#pragma once
// CSiblingNameRegistry numbers the names that children of one listing share: the first use of
// a name keeps it, every later one gets the name in upper case followed by "_" and a number
// (2, 3, ...) that no other name of the listing took. Both object models name their children
// through it.

#include <windows.h>
#include <oleauto.h>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/automation.h"

namespace zpMSAA {

// Made fresh for one listing of one parent's children and used by that listing's thread only.
class CSiblingNameRegistry {
public:
    struct Occurrence {
        LONG index;              // 0 for the first occurrence of a key, 1 for the second, ...
        BaseKF::UniqueBstr name;  // the key itself the first time, else KEY_m (upper case); null for ""
    };

    // Enters the key (compared in upper case) and tells which occurrence this was.
    Occurrence Enter(std::wstring_view key);
    LONG OccurrenceOf(std::wstring_view key) { return Enter(key).index; }

private:
    // Upper-cased key or numbered variant -> the next number to try for it.
    std::unordered_map<std::wstring, LONG> counters_;
};

// Upper case as the system converts it (CharUpperBuffW), the same on every call.
std::wstring ToUpper(std::wstring_view text);

}  // namespace zpMSAA
