#pragma once
// Which windows the legacy model serves: those whose lower-cased class matches one of the
// legacy window class patterns (kept by the accessibility services), except rich text edits
// of class "pb100richtextedit" and the word processor's "Printing" window.

#include <windows.h>

namespace zpMSAAHook {

bool AcceptLegacyWindow(HWND window);

}  // namespace zpMSAAHook
