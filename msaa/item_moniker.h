#pragma once
// The moniker of a tree item: a path-like string that names the item under its parent, read by
// the engine through the item's Moniker property. Compared for equality only, never parsed.

#include <windows.h>
#include <string_view>

#include "base/automation.h"

namespace zpMSAA {

struct MSAAMonikerParts {
    std::wstring_view base;          // the parent item's moniker; empty for a top item
    std::wstring_view modulePrefix;  // with baseNumber, stands in for an empty base ("MSAA")
    LONG baseNumber;                 // for a window item, its window handle
    LONG role;
    std::wstring_view typeName;      // from the role table, before any window refinement
    const VARIANT* objectIdentifier;  // may be null or empty
    const VARIANT* objectGroupIndex;  // may be null; counts only above 1
};

// "MSAA1234W,!Button,OK,2," is the second button named "OK" under the window item "MSAA1234W,".
// An item with the window role has the base alone. The window item's own "W," is appended by the
// window item. Throws on allocation failure.
BaseKF::UniqueBstr MSAAMakeItemMoniker(const MSAAMonikerParts& parts);

// What a window item appends to its moniker.
inline constexpr std::wstring_view kMSAAWindowMonikerSuffix = L"W,";

}  // namespace zpMSAA
