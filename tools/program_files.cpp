/*
 * Finds the directory of the running program and quotes single arguments for a command line.
 */
#include "tools/program_files.h"

#include <windows.h>

namespace zpInspect {

std::wstring ThisProgramDirectory()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and on, until the path fits.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::wstring QuotedArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: there the run is doubled and one more
        // escapes the quote, so a"b becomes "a\"b". Before other characters the run stays as it
        // is.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // A run at the end stands before the closing quote and is doubled, or it would escape that
    // quote.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace zpInspect
