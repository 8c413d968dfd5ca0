#pragma once
// The windows of this process that the inspector offers to the walker: visible top-level
// windows, oldest first in stacking order, each followed by its child windows.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zpInspect {

struct WindowSelection {
    // A window title (exact) or a handle in decimal or 0x-hexadecimal; empty selects all.
    std::wstring titleOrHandle;
};

std::vector<HWND> ProcessWindows();
// Whether a window is the one the selection names (always true for an empty selection).
bool Matches(HWND window, const WindowSelection& selection);

std::wstring WindowTitle(HWND window);
std::wstring WindowClassName(HWND window);
// The handle as shown in every output: 0x followed by eight hexadecimal digits.
std::wstring FormatHandle(HWND window);

}  // namespace zpInspect
