/*
 * Converts between UTF-16 and UTF-8 in two passes: the first measures the result without a buffer,
 * the second fills a string of that size.
 */
#include "tools/utf8.h"

#include <windows.h>

namespace zpInspect {

std::string ToUtf8(std::wstring_view text)
{
    // The Windows conversion rejects a length of 0, so empty text never reaches it.
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n, nullptr, nullptr);
    return result;
}

std::wstring FromUtf8(std::string_view text)
{
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n);
    return result;
}

}  // namespace zpInspect
