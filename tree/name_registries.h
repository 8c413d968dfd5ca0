#pragma once
// The registries that number tree items sharing a type and caption:
//   - CSiblingNameRegistry counts the occurrences of a key among the children of one listing;
//   - the window name registry (process-wide) numbers window items under one parent window and
//     closes the numbering up when a window goes away.

#include <windows.h>
#include <oleauto.h>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/automation.h"

namespace zpMSAAHook {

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

// The occurrence of a window among the windows registered under its parent window (GA_PARENT)
// with the same key: -1 when the handle is no window any more, else 0, 1, 2, ... A moniker keeps
// the occurrence it got first while every window registered beside it still exists.
LONG WindowOccurrence(std::wstring_view moniker, std::wstring_view key, HWND window);

}  // namespace zpMSAAHook
