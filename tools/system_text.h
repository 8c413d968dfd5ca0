#pragma once
// The system's own words for an error, for the inspector's messages.

#include <windows.h>

#include <string>

namespace zpInspect {

// The message for a system error code or HRESULT, without the trailing period; "error N" when
// the system has none.
std::wstring SystemText(DWORD error);
// The same followed by the code in hexadecimal: "Access is denied (0x80070005)".
std::wstring SystemTextWithCode(HRESULT hr);

}  // namespace zpInspect
