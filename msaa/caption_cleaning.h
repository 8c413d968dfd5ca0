#pragma once
// Cleaning of element names into captions: providers append decorations that change with the
// element's position ("Item, 3 of 12") or that repeat the control type ("OptionsTab").

#include <windows.h>

#include "base/automation.h"

namespace zpMSAA {

// The text before the last "Tab" (case-sensitive) when that "Tab" does not start the text;
// otherwise a copy of the text. Null gives null. Throws on allocation failure.
BaseKF::UniqueBstr MSAAStripTabSuffix(BSTR text);

// The text without a trailing position "<m> of <n>" and the spaces and commas before it
// ("Item, 3 of 12" gives "Item"); a copy of the text when it does not end that way or when the
// first number starts the text ("3 of 12"). Null or empty gives null. Throws on allocation
// failure.
BaseKF::UniqueBstr MSAAStripPositionSuffix(BSTR text);

// A name cleaned the way the element's role calls for: the position suffix for menu items,
// list items and outline items, the "Tab" suffix for page tabs, a plain copy for every other
// role. Throws on allocation failure.
BaseKF::UniqueBstr MSAAStripCaptionSuffix(LONG role, BSTR name);

}  // namespace zpMSAA
