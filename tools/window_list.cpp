/*
 * Lists the visible top-level windows as a text table. EnumWindows fills a vector through
 * CollectVisible, the entries are grouped by process, and each becomes a row of strings. The
 * column widths are measured over all rows before the first line is written.
 */
#include "tools/window_list.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "tools/process_windows.h"
#include "tools/target_process.h"

namespace zpInspect {
namespace {

struct ListedWindow {
    DWORD processId;
    HWND handle;
};

BOOL CALLBACK CollectVisible(HWND window, LPARAM list)
{
    // Returning TRUE for a skipped window matters: FALSE would end the whole enumeration.
    if (!IsWindowVisible(window)) return TRUE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    reinterpret_cast<std::vector<ListedWindow>*>(list)->push_back({processId, window});
    return TRUE;
}

std::wstring Padded(std::wstring text, size_t width)
{
    // The size test keeps resize from cutting longer text.
    if (text.size() < width) text.resize(width, L' ');
    return text + L"  ";
}

}  // namespace

std::wstring FormatWindowList()
{
    std::vector<ListedWindow> windows;
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&windows));
    // A stable sort keeps the windows of one process in the order EnumWindows gave them.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const ListedWindow& a, const ListedWindow& b) { return a.processId < b.processId; });
    struct Row {
        std::wstring process, program, handle, className, title;
    };
    // The headings are an ordinary first row, so they count towards the column widths.
    std::vector<Row> rows = {{L"process", L"program", L"window", L"class", L"title"}};
    for (const ListedWindow& w : windows)
        rows.push_back({std::to_wstring(w.processId), ProgramNameOf(w.processId), FormatHandle(w.handle),
                        WindowClassName(w.handle), L"\"" + WindowTitle(w.handle) + L"\""});
    // The title comes last and needs no width.
    size_t widths[4] = {};
    for (const Row& r : rows) {
        widths[0] = std::max(widths[0], r.process.size());
        widths[1] = std::max(widths[1], r.program.size());
        widths[2] = std::max(widths[2], r.handle.size());
        widths[3] = std::max(widths[3], r.className.size());
    }
    std::wstring out;
    for (const Row& r : rows)
        out += Padded(r.process, widths[0]) + Padded(r.program, widths[1]) + Padded(r.handle, widths[2]) +
               Padded(r.className, widths[3]) + r.title + L"\n";
    return out;
}

}  // namespace zpInspect
