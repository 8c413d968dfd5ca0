/*
 * Turns free text into an ASCII identifier in one pass, with two flags that remember whether
 * anything was written yet and whether the last character written was an underscore.
 */
#include "msaa/identifiers.h"

namespace zpMSAA {
namespace {

bool IsAsciiLetter(wchar_t c) noexcept { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool IsDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }
bool IsSeparator(wchar_t c) noexcept { return c == L'_' || c == L' ' || c == L'+' || c == L'\t'; }

}  // namespace

std::wstring MSAAMakeIdentifier(std::wstring_view text, MSAALoneUnderscore loneUnderscore)
{
    std::wstring result;
    result.reserve(text.size());
    bool atStart = true;
    bool afterUnderscore = false;
    for (const wchar_t c : text) {
        // Dropped characters leave both flags alone, so "1st +Name" becomes "st_Name": the leading
        // digit goes and the two separators give one underscore.
        if (IsAsciiLetter(c) || (IsDigit(c) && !atStart)) {
            result += c;
            atStart = false;
            afterUnderscore = false;
        } else if (IsSeparator(c) && !afterUnderscore) {
            result += L'_';
            atStart = false;
            afterUnderscore = true;
        }
    }
    if (loneUnderscore == MSAALoneUnderscore::Drop && result == L"_") result.clear();
    return result;
}

}  // namespace zpMSAA
