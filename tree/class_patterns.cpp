#include "tree/class_patterns.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/automation.h"
#include "base/critical_section.h"
#include "plugin/frame/settings.h"

namespace zpMSAAHook {

namespace {

using BaseKF::CriticalSection;
using BaseKF::CsLock;
using BaseKF::UniqueBstr;

struct PatternToken {
    enum Kind : uint8_t { Literal, AnyOne, AnyRun };
    Kind kind;
    wchar_t ch;
};

std::vector<PatternToken> Tokenize(std::wstring_view pattern)
{
    std::vector<PatternToken> tokens;
    tokens.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        if (c == L'*' && i + 1 < pattern.size() && pattern[i + 1] == L'*') {
            tokens.push_back({PatternToken::Literal, L'*'});
            ++i;
        } else if (c == L'*') {
            tokens.push_back({PatternToken::AnyRun, 0});
        } else if (c == L'?') {
            tokens.push_back({PatternToken::AnyOne, 0});
        } else {
            tokens.push_back({PatternToken::Literal, c});
        }
    }
    return tokens;
}

// Greedy match with one backtrack point: when a later literal fails, the most recent run
// swallows one more character. Linear in practice, quadratic at worst.
template <class TextIt>
bool MatchTokens(const std::vector<PatternToken>& tokens, TextIt text, TextIt textEnd)
{
    const size_t count = tokens.size();
    size_t p = 0;
    size_t runAt = SIZE_MAX;
    TextIt resumeText = text;
    while (text != textEnd) {
        if (p < count && (tokens[p].kind == PatternToken::AnyOne ||
                          (tokens[p].kind == PatternToken::Literal && tokens[p].ch == *text))) {
            ++p;
            ++text;
        } else if (p < count && tokens[p].kind == PatternToken::AnyRun) {
            runAt = p++;
            resumeText = text;
        } else if (runAt != SIZE_MAX) {
            p = runAt + 1;
            text = ++resumeText;
        } else {
            return false;
        }
    }
    while (p < count && tokens[p].kind == PatternToken::AnyRun) ++p;
    return p == count;
}

// A stored pattern: its text (for the exact comparison) and its tokens. A pattern that begins
// with a run and ends otherwise is matched from the end, where its literal part is.
struct ClassPattern {
    UniqueBstr text;
    std::vector<PatternToken> tokens;
    bool fromEnd = false;

    explicit ClassPattern(std::wstring_view upper) : text(UniqueBstr::From(upper)), tokens(Tokenize(upper))
    {
        fromEnd = !tokens.empty() && tokens.front().kind == PatternToken::AnyRun &&
                  tokens.back().kind != PatternToken::AnyRun;
        if (fromEnd) std::reverse(tokens.begin(), tokens.end());
    }

    bool Matches(std::wstring_view upperText) const
    {
        return fromEnd ? MatchTokens(tokens, upperText.rbegin(), upperText.rend())
                       : MatchTokens(tokens, upperText.begin(), upperText.end());
    }
};

using PatternList = std::vector<ClassPattern>;

// The patterns are replaced whole and never changed in place, so a reader copies the pointer
// under the lock and matches without it.
CriticalSection g_patternsLock;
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

bool IsOGrid(std::wstring_view className) { return lstrcmpiW(std::wstring(className).c_str(), L"OGrid") == 0; }

// Inside the word processor its print progress window stays out of the tree. The text is read
// with a short time-out so that a hung window cannot stall the engine; a failed read is empty.
bool IsWordPrintingWindow(HWND window)
{
    if (!zpOpenAppHook::IsWordLoaded()) return false;
    wchar_t text[12] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 12, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 300,
                             &copied)) {
        return false;
    }
    text[11] = L'\0';
    return lstrcmpiW(text, L"Printing") == 0;
}

bool MatchesAnyPattern(const PatternList& patterns, std::wstring_view upperClass)
{
    const UniqueBstr name = UniqueBstr::From(upperClass);
    for (const ClassPattern& pattern : patterns) {
        if (pattern.text.Length() == 0) continue;
        if (VarBstrCmp(pattern.text.Get(), name.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ) ||
            pattern.Matches(upperClass)) {
            return true;
        }
    }
    return false;
}

}  // namespace

LONG CurrentTreeStamp() noexcept { return g_treeStamp; }

std::vector<std::wstring> SplitClassPatternLines(std::wstring_view text)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    bool tooLong = false;
    auto endLine = [&] {
        lines.push_back(tooLong ? std::wstring() : std::move(line));
        line.clear();
        tooLong = false;
    };
    for (const wchar_t c : text) {
        if (c == L'\0') break;
        if (c == L'\r') {
            endLine();
        } else if (c != L'\n') {
            if (line.size() < kMaxClassPatternLength) {
                line.push_back(c);
            } else {
                tooLong = true;
            }
        }
    }
    endLine();
    return lines;
}

void ReplaceTreeClassPatterns(const VARIANT& value)
{
    auto patterns = std::make_shared<PatternList>();
    if (value.vt == VT_BSTR && value.bstrVal) {
        const std::wstring_view text(value.bstrVal, SysStringLen(value.bstrVal));
        for (std::wstring& line : SplitClassPatternLines(text)) patterns->emplace_back(UpperCased(std::move(line)));
    }
    {
        CsLock lock(g_patternsLock);
        g_patterns = std::move(patterns);
    }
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

bool WildcardMatch(std::wstring_view text, std::wstring_view pattern)
{
    return ClassPattern(pattern).Matches(text);
}

bool AcceptTreeWindow(HWND window)
{
    const std::wstring className = ClassNameOf(window);
    if (className.empty()) return false;
    const auto patterns = SnapshotPatterns();
    if (patterns && MatchesAnyPattern(*patterns, UpperCased(className)) && !IsWordPrintingWindow(window)) return true;
    if (IsOGrid(className)) return false;
    const HWND parent = GetParent(window);
    return parent && IsOGrid(ClassNameOf(parent)) && AcceptTreeWindow(parent);
}

}  // namespace zpMSAAHook
