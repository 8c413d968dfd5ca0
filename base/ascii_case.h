#pragma once
// Case folding of the ASCII letters only, as the C run-time's _wcsicmp does in the "C" locale:
// names of switches, role texts, window classes and keys compare this way whatever the
// system's language.

#include <string_view>

namespace BaseKF {

constexpr wchar_t AsciiLower(wchar_t c) noexcept { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

constexpr bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// The order of _wcsicmp: by the lower-cased characters, a prefix first.
constexpr bool LessIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) noexcept
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const wchar_t ca = AsciiLower(a[i]), cb = AsciiLower(b[i]);
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

}  // namespace BaseKF
