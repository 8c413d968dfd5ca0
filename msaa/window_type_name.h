#pragma once
// The type name of a window item, refined from its window's styles: a window's own element
// has the window or client role, which says nothing about what kind of window it is.

#include <windows.h>
#include <string_view>

namespace zpMSAA {

// typeName is the role table's type name of the window's element. "Client" and "Panel" are
// refined ("Dialog", "ToolWindow", "MDIWindow", "Popup", "Form" or "Panel"); any other type name
// is kept. plainPopup, when given, tells whether the window is a popup that stays a "Panel"
// (such a window gets no ObjectIdentifier). The result is typeName itself or constant text.
std::wstring_view MSAAGetWindowTypeName(std::wstring_view typeName, HWND window, bool* plainPopup = nullptr) noexcept;

}  // namespace zpMSAA
