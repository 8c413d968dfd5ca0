#pragma once
// The windows of this process that the inspector offers to the walker: visible top-level
// windows, oldest first in stacking order, each followed by its child windows.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace zpInspect {

struct WindowSelection {
    // A window title or class name (exact), or a handle in decimal or 0x-hexadecimal; empty
    // selects all.
    std::wstring text;
};

std::vector<HWND> ProcessWindows();
// Whether a window is the one the selection names (always true for an empty selection).
bool Matches(HWND window, const WindowSelection& selection);

// What a selection can name of each window, for a hint: class names and titles.
std::wstring SelectableNames(const std::vector<HWND>& windows);

std::wstring WindowTitle(HWND window);
std::wstring WindowClassName(HWND window);
// The handle as shown in every output: 0x followed by eight hexadecimal digits.
std::wstring FormatHandle(HWND window);

}  // namespace zpInspect
