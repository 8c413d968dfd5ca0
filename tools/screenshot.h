#pragma once
// The pixels of a window as the screen shows them, read with GDI, as a PNG.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace zpInspect {

// Empty when the window has no area or the screen cannot be read.
std::vector<std::uint8_t> CaptureWindowPng(HWND window);

}  // namespace zpInspect
