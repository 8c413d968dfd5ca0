#pragma once
// Which windows the tree model serves: the engine's window class patterns, the tree stamp that
// moves whenever they are replaced, the wildcard match and the acceptance test of a window.

#include <windows.h>
#include <oaidl.h>
#include <string>
#include <string_view>
#include <vector>

namespace zpMSAAHook {

// The longest pattern line kept. A longer line is refused: it is stored empty, so it never
// matches, and the other lines keep their places.
inline constexpr size_t kMaxClassPatternLength = 1023;

// The process-wide tree stamp: a tree item made under an older stamp does not exist.
LONG CurrentTreeStamp() noexcept;

// Replaces the tree class patterns with the lines of value (a non-null VT_BSTR; anything else
// empties the list), upper-cased, and raises the tree stamp. Throws bad_alloc.
void ReplaceTreeClassPatterns(const VARIANT& value);

// The lines of a pattern text as they are stored (before upper-casing): a carriage return ends
// a line, a line feed is skipped, a NUL ends the text; empty lines are kept.
std::vector<std::wstring> SplitClassPatternLines(std::wstring_view text);

// The current patterns, in order, as stored.
std::vector<std::wstring> TreeClassPatterns();

// The whole text against the whole pattern: "*" any run, "?" one character, "**" a literal "*",
// anything else itself. Case-sensitive: the tree model compares upper-cased strings.
bool WildcardMatch(std::wstring_view text, std::wstring_view pattern);

// Whether the tree model serves window: its upper-cased class matches a pattern (except a
// "Printing" window inside a word processor), or it is a child of a served "OGrid" window.
bool AcceptTreeWindow(HWND window);

}  // namespace zpMSAAHook
