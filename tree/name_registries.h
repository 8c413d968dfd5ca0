#pragma once
// The registries that number tree items sharing a type and caption: the sibling name registry
// (msaa/sibling_names.h) for the children of one listing, and the window name registry
// (process-wide), which numbers window items under one parent window and closes the numbering
// up when a window goes away.

#include <windows.h>
#include <string>
#include <string_view>

#include "base/automation.h"
#include "msaa/sibling_names.h"

namespace zpMSAAHook {

// The occurrence of a window among the windows registered under its parent window (GA_PARENT)
// with the same key: -1 when the handle is no window any more, else 0, 1, 2, ... A moniker keeps
// the occurrence it got first while every window registered beside it still exists.
LONG WindowOccurrence(std::wstring_view moniker, std::wstring_view key, HWND window);

// Takes the windows that no longer exist out of the window name registry, closing the numbers
// up as the rebuild of WindowOccurrence does; a parent without windows left goes.
void DropWindowNamesOfDestroyedWindows();
// How many windows the window name registry holds.
size_t WindowNameCount();

}  // namespace zpMSAAHook
