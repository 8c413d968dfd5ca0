/*
 * Holds the window class patterns and decides by them which windows are served.
 * ReplaceTreeClassPatterns publishes a complete new list and then raises the stamp;
 * AcceptTreeWindow matches against a snapshot, so a replacement during a match does not disturb
 * it.
 */
#include "tree/class_patterns.h"

#include <memory>

#include "base/automation.h"
#include "base/critical_section.h"

namespace zpMSAAHook {

namespace {

using BaseKF::CriticalSection;
using BaseKF::CsLock;
using BaseKF::UniqueBstr;

// A stored pattern: its text (for the exact comparison) and its prepared match.
struct ClassPattern {
    UniqueBstr text;
    zpMSAA::CClassPattern match;

    explicit ClassPattern(std::wstring_view upper) : text(UniqueBstr::From(upper)), match(upper) {}

    bool Matches(std::wstring_view upperText) const { return match.Matches(upperText); }
};

using PatternList = std::vector<ClassPattern>;

// The patterns are replaced whole and never changed in place, so a reader copies the pointer
// under the lock and matches without it.
CriticalSection g_patternsLock;
// Null until the first replacement, so readers test the pointer before using it.
std::shared_ptr<const PatternList> g_patterns;  // guarded by g_patternsLock
volatile LONG g_treeStamp = 0;                  // interlocked increments only

std::shared_ptr<const PatternList> SnapshotPatterns()
{
    CsLock lock(g_patternsLock);
    return g_patterns;
}

std::wstring UpperCased(std::wstring text)
{
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring ClassNameOf(HWND window)
{
    wchar_t name[260];
    const int length = GetClassNameW(window, name, 260);
    return length > 0 ? std::wstring(name, static_cast<size_t>(length)) : std::wstring();
}

// lstrcmpiW needs a terminated string, which a view does not promise, hence the copy.
bool IsOGrid(std::wstring_view className) { return lstrcmpiW(std::wstring(className).c_str(), L"OGrid") == 0; }

bool MatchesAnyPattern(const PatternList& patterns, std::wstring_view upperClass)
{
    const UniqueBstr name = UniqueBstr::From(upperClass);
    for (const ClassPattern& pattern : patterns) {
        if (pattern.text.Length() == 0) continue;
        // Either test is enough: equality with the pattern's text, or the wildcard match.
        if (VarBstrCmp(pattern.text.Get(), name.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ) ||
            pattern.Matches(upperClass)) {
            return true;
        }
    }
    return false;
}

}  // namespace

LONG CurrentTreeStamp() noexcept { return g_treeStamp; }

void ReplaceTreeClassPatterns(const VARIANT& value)
{
    // The list is built before the lock is taken. If memory runs out here, the old patterns and
    // the stamp stay as they were.
    auto patterns = std::make_shared<PatternList>();
    if (value.vt == VT_BSTR && value.bstrVal) {
        const std::wstring_view text(value.bstrVal, SysStringLen(value.bstrVal));
        for (std::wstring& line : zpMSAA::SplitClassPatternLines(text)) patterns->emplace_back(UpperCased(std::move(line)));
    }
    {
        CsLock lock(g_patternsLock);
        g_patterns = std::move(patterns);
    }
    // Raised only after the new list is in place, so a thread that sees the new stamp also finds
    // the new patterns.
    InterlockedIncrement(&g_treeStamp);
}

std::vector<std::wstring> TreeClassPatterns()
{
    std::vector<std::wstring> result;
    if (const auto patterns = SnapshotPatterns()) {
        for (const ClassPattern& pattern : *patterns) result.push_back(pattern.text.Str());
    }
    return result;
}

bool AcceptTreeWindow(HWND window)
{
    const std::wstring className = ClassNameOf(window);
    if (className.empty()) return false;
    const auto patterns = SnapshotPatterns();
    // A word-printing window is not refused outright; it can still be accepted through its parent
    // below.
    if (patterns && MatchesAnyPattern(*patterns, UpperCased(className)) && !zpMSAA::IsWordPrintingWindow(window)) return true;
    // An OGrid is served only through a pattern of its own, never through an OGrid above it. This
    // also ends the recursion below after one step.
    if (IsOGrid(className)) return false;
    const HWND parent = GetParent(window);
    // The child of an OGrid needs no matching pattern itself; the grid's own acceptance decides.
    return parent && IsOGrid(ClassNameOf(parent)) && AcceptTreeWindow(parent);
}

}  // namespace zpMSAAHook
