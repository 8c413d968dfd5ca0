#pragma once
// Cleaning of element names into captions: providers append decorations that change with the
// element's position ("Item, 3 of 12") or that repeat the control type ("OptionsTab").

#include <windows.h>

#include "base/automation.h"

namespace zpMSAA {

// Each takes the text over: a text that keeps all its characters comes back as it is (no
// copy), a shortened one as a new string. Each throws on allocation failure.

// The text before the last "Tab" (case-sensitive) when that "Tab" does not start the text;
// otherwise the text. Null gives null.
BaseKF::UniqueBstr MSAAStripTabSuffix(BaseKF::UniqueBstr text);

// The text without a trailing position "<m> of <n>" and the spaces and commas before it
// ("Item, 3 of 12" gives "Item"); the text when it does not end that way or when the first
// number starts the text ("3 of 12"). Null or empty gives null.
BaseKF::UniqueBstr MSAAStripPositionSuffix(BaseKF::UniqueBstr text);

// A name cleaned the way the element's role calls for: the position suffix for menu items,
// list items and outline items, the "Tab" suffix for page tabs, the name itself for every other
// role.
BaseKF::UniqueBstr MSAAStripCaptionSuffix(LONG role, BaseKF::UniqueBstr name);

}  // namespace zpMSAA
