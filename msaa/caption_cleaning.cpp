#include "msaa/caption_cleaning.h"

#include <oleacc.h>
#include <string_view>

namespace zpMSAA {
namespace {

using BaseKF::UniqueBstr;

bool IsDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

// The first length characters of text: text itself when that is all of it.
UniqueBstr Keep(UniqueBstr text, size_t length)
{
    if (length == text.Length()) return text;
    return UniqueBstr::From(text.View().substr(0, length));
}

// Where the position suffix begins, or npos when the text does not end in one. Either number
// may have no digits at all ("x,  of " also ends in a position); the first one must not start
// the text.
size_t PositionSuffixStart(std::wstring_view text) noexcept
{
    constexpr std::wstring_view kOf = L" of ";
    size_t end = text.size();
    while (end > 0 && IsDigit(text[end - 1])) --end;
    if (end > 0 && text[end - 1] != L' ') return std::wstring_view::npos;
    const size_t digits = text.size() - end;
    if (digits + 3 >= text.size()) return std::wstring_view::npos;
    if (end < kOf.size() || text.substr(end - kOf.size(), kOf.size()) != kOf) return std::wstring_view::npos;

    size_t start = end - kOf.size();
    while (start > 0 && IsDigit(text[start - 1])) --start;
    if (start == 0) return std::wstring_view::npos;
    if (text[start - 1] != L' ') return std::wstring_view::npos;
    while (start > 0 && (text[start - 1] == L' ' || text[start - 1] == L',')) --start;
    return start;
}

}  // namespace

UniqueBstr MSAAStripTabSuffix(UniqueBstr text)
{
    if (!text) return UniqueBstr();
    constexpr std::wstring_view kTab = L"Tab";
    const std::wstring_view whole = text.View();
    size_t last = std::wstring_view::npos;
    for (size_t at = whole.find(kTab); at != std::wstring_view::npos; at = whole.find(kTab, at + kTab.size()))
        last = at;
    if (last == std::wstring_view::npos || last == 0) return text;
    return Keep(std::move(text), last);
}

UniqueBstr MSAAStripPositionSuffix(UniqueBstr text)
{
    if (text.Length() == 0) return UniqueBstr();
    const size_t start = PositionSuffixStart(text.View());
    if (start == std::wstring_view::npos) return text;
    return Keep(std::move(text), start);
}

UniqueBstr MSAAStripCaptionSuffix(LONG role, UniqueBstr name)
{
    struct RoleCleaning {
        LONG role;
        UniqueBstr (*strip)(UniqueBstr);
    };
    static constexpr RoleCleaning kCleaningByRole[] = {
        {ROLE_SYSTEM_MENUITEM, MSAAStripPositionSuffix},
        {ROLE_SYSTEM_LISTITEM, MSAAStripPositionSuffix},
        {ROLE_SYSTEM_OUTLINEITEM, MSAAStripPositionSuffix},
        {ROLE_SYSTEM_PAGETAB, MSAAStripTabSuffix},
    };
    for (const RoleCleaning& entry : kCleaningByRole)
        if (entry.role == role) return entry.strip(std::move(name));
    return name;
}

}  // namespace zpMSAA
