/*
 * Lists this process's visible windows and decides which of them a selection text names.
 * ProcessWindows gathers top-level windows first and then puts each one in the result ahead of its
 * descendants. Matches and SelectableNames both build on WindowTitle and WindowClassName, so a
 * title or class name in the hint can be typed back as a selection.
 */
#include "tools/process_windows.h"

#include <algorithm>
#include <cwchar>

namespace zpInspect {
namespace {

bool OfThisProcess(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM list)
{
    if (OfThisProcess(window) && IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// EnumChildWindows also visits the children of children, so the callback need not recurse.
// Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectChild(HWND window, LPARAM list)
{
    if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Accepts a number only if it takes up the whole text: "0x1F" gives 31, while "12ab" and a bare
// "0x" give nothing.
std::optional<ULONG_PTR> ParseHandle(const std::wstring& text)
{
    if (text.empty()) return std::nullopt;
    const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    wchar_t* end = nullptr;
    const unsigned long long value = std::wcstoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (!end || *end != L'\0' || end == text.c_str() + (hex ? 2 : 0)) return std::nullopt;
    return static_cast<ULONG_PTR>(value);
}

}  // namespace

std::vector<HWND> ProcessWindows()
{
    std::vector<HWND> topLevel;
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&topLevel));
    // EnumWindows goes from the top of the stacking order; owners sit below their pop-ups.
    std::reverse(topLevel.begin(), topLevel.end());
    std::vector<HWND> result;
    for (HWND window : topLevel) {
        result.push_back(window);
        EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&result));
    }
    return result;
}

bool Matches(HWND window, const WindowSelection& selection)
{
    if (selection.text.empty()) return true;
    if (const auto handle = ParseHandle(selection.text); handle && reinterpret_cast<ULONG_PTR>(window) == *handle)
        return true;
    // A text that parses as a number but is not this window's handle still gets here, so a window
    // titled "1234" can be selected by its title.
    return WindowTitle(window) == selection.text || WindowClassName(window) == selection.text;
}

std::wstring SelectableNames(const std::vector<HWND>& windows)
{
    std::vector<std::wstring> names;
    for (HWND w : windows) {
        const std::wstring title = WindowTitle(w);
        std::wstring name = WindowClassName(w) + (title.empty() ? L" (no title)" : L" \"" + title + L"\"");
        // Windows with the same class and title appear once, in the order first met.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    std::wstring list;
    for (const std::wstring& name : names) list += (list.empty() ? L"" : L", ") + name;
    return list;
}

std::wstring WindowTitle(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // The extra character is for the terminator. The length asked for beforehand can differ from
    // what is copied, so the title is cut to the count GetWindowTextW returns.
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    const int n = GetWindowTextW(window, title.data(), length + 1);
    title.resize(static_cast<size_t>(n > 0 ? n : 0));
    return title;
}

std::wstring WindowClassName(HWND window)
{
    wchar_t name[260] = {};
    const int n = GetClassNameW(window, name, 260);
    return std::wstring(name, static_cast<size_t>(n > 0 ? n : 0));
}

std::wstring FormatHandle(HWND window)
{
    wchar_t text[24];
    // Window handles carry 32 significant bits even in a 64-bit process, so eight digits are
    // enough.
    swprintf(text, 24, L"0x%08lX", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)));
    return text;
}

}  // namespace zpInspect
