#pragma once
// The pixels of a window as a PNG, read with GDI: the frame from the screen, the client area
// as the window prints it (PrintWindow), so that windows above it do not hide it.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace zpInspect {

// Empty when the window has no area or the screen cannot be read.
std::vector<std::uint8_t> CaptureWindowPng(HWND window);

}  // namespace zpInspect
