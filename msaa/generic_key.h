#pragma once
// The generic control key of a tree item: tells the engine which of its generic control
// drivers (list, combo box, check box, tab, window …) fits the item.

#include <windows.h>
#include <string_view>

#include "base/automation.h"

namespace zpMSAA {

// "GENERIC@WINDOW" for the window role; otherwise "GENERIC@" and the upper-cased type name of
// the role table ("GENERIC@CHECKBOX"). Throws on allocation failure.
BaseKF::UniqueBstr MSAAMakeGenericKey(LONG role, std::wstring_view typeName);

}  // namespace zpMSAA
