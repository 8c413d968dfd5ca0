#pragma once
// A Unix path of the build as the test programs see it under Wine (drive Z:).

#include <string>

namespace zpTest {

inline std::wstring WindowsPath(const char* unixPath)
{
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c; ++c) path.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
    return path;
}

}  // namespace zpTest
