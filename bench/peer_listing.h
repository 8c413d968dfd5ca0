#pragma once
// The peer of the plug-in's listing: the same list listed from another process, as the
// inspectors that test authors use list it (AccessibleObjectFromWindow, AccessibleChildren, and
// per child its role, name and location, every call over cross-process COM).

#include <windows.h>

#include <vector>

namespace zpBench {

// In this process: runs zp_bench.exe --peer on the window's list, runs times over; the seconds
// of each listing. Throws when the other process fails or reads other than expected children.
std::vector<double> ListFromAnotherProcess(HWND window, size_t expected, int runs);

// In the other process: lists the first list below the window's client object, runs times
// over, and prints the seconds of each listing (one line each) and the children it read. The
// process's exit code.
int PeerListingMain(HWND window, int runs);

}  // namespace zpBench
