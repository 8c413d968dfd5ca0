#pragma once
// Which windows the tree model serves: the engine's window class patterns, the tree stamp that
// moves whenever they are replaced, the wildcard match and the acceptance test of a window.

#include <windows.h>
#include <oaidl.h>
#include <string>
#include <string_view>
#include <vector>

#include "msaa/class_pattern.h"

namespace zpMSAAHook {

// The process-wide tree stamp: a tree item made under an older stamp does not exist.
LONG CurrentTreeStamp() noexcept;

// Replaces the tree class patterns with the lines of value (a non-null VT_BSTR; anything else
// empties the list), upper-cased, and raises the tree stamp. Throws bad_alloc.
void ReplaceTreeClassPatterns(const VARIANT& value);

// The current patterns, in order, as stored.
std::vector<std::wstring> TreeClassPatterns();

// Whether the tree model serves window: its upper-cased class matches a pattern (except a
// "Printing" window inside a word processor), or it is a child of a served "OGrid" window.
bool AcceptTreeWindow(HWND window);

}  // namespace zpMSAAHook
