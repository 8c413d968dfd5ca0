/*
 * Builds a camel-case name by appending first the type name and then the identifier to one buffer.
 * AppendWords keeps only ASCII letters and digits and starts a new capital after whatever it
 * drops.
 */
#include "tree/call_name.h"

#include <windows.h>

namespace zpMSAAHook {
namespace {

constexpr size_t kMaxCallName = 32;

bool IsAsciiUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
bool IsAsciiLower(wchar_t c) { return c >= L'a' && c <= L'z'; }
bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

wchar_t AsciiUpper(wchar_t c) { return IsAsciiLower(c) ? static_cast<wchar_t>(c - L'a' + L'A') : c; }
wchar_t AsciiLower(wchar_t c) { return IsAsciiUpper(c) ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

void AppendWords(std::wstring& buffer, std::wstring_view text)
{
    // Text added to a non-empty buffer starts a new word, so "button" and "OK" give "buttonOk".
    bool capitaliseNext = !buffer.empty();
    for (size_t i = 0; i < text.size() && buffer.size() < kMaxCallName; ++i) {
        const wchar_t c = text[i];
        if (!IsAsciiUpper(c) && !IsAsciiLower(c) && !IsAsciiDigit(c)) {
            // Leading separators leave the first kept letter small. Non-ASCII letters separate
            // too: "Größe" becomes "grE".
            if (!buffer.empty()) capitaliseNext = true;
            continue;
        }
        // A name cannot start with a digit, and a leading abbreviation ("OKButton") loses its
        // first capital so that the rest reads as a word.
        const bool abbreviationStart = i == 0 && IsAsciiUpper(c) && i + 1 < text.size() && IsAsciiUpper(text[i + 1]);
        // In "OKButton" the O is dropped and the rest is lowered, giving "kbutton"; capitals
        // inside a word are not kept.
        if (buffer.empty() && (IsAsciiDigit(c) || abbreviationStart)) continue;
        buffer.push_back(capitaliseNext ? AsciiUpper(c) : AsciiLower(c));
        capitaliseNext = false;
    }
}

bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

}  // namespace

std::wstring MakeCallName(std::wstring_view typeName, std::wstring_view identifier)
{
    std::wstring buffer;
    AppendWords(buffer, typeName);
    if (!EqualIgnoringCase(identifier, typeName)) AppendWords(buffer, identifier);
    return buffer;
}

}  // namespace zpMSAAHook
