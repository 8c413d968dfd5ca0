/*
 * Turns pattern text into lines and matches names against wildcard patterns without recursion. The
 * constructor compiles a pattern into tokens once and picks the scan direction; Matches then walks
 * the text in that same direction, so one prepared pattern can serve many names. A separate check
 * asks a window for its text.
 */
#include "msaa/class_pattern.h"

#include <algorithm>
#include <cstdint>

#include "plugin/frame/settings.h"

namespace zpMSAA {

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
    // The last line has no carriage return to close it, so it is closed here: "A\r\nB" gives "A"
    // and "B", "A\r" gives "A" and an empty line, and an empty text gives one empty line.
    endLine();
    return lines;
}

CClassPattern::CClassPattern(std::wstring_view pattern)
{
    tokens_.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        // Pairs are taken from the left, so "***" is a literal star followed by a run.
        if (c == L'*' && i + 1 < pattern.size() && pattern[i + 1] == L'*') {
            tokens_.push_back({Token::Literal, L'*'});
            ++i;
        } else if (c == L'*') {
            tokens_.push_back({Token::AnyRun, 0});
        } else if (c == L'?') {
            tokens_.push_back({Token::AnyOne, 0});
        } else {
            tokens_.push_back({Token::Literal, c});
        }
    }
    // For "*Edit" the tokens become t, i, d, E, run: a text with another last character fails on
    // the first comparison, before a run offers a place to resume.
    fromEnd_ = !tokens_.empty() && tokens_.front().kind == Token::AnyRun && tokens_.back().kind != Token::AnyRun;
    if (fromEnd_) std::reverse(tokens_.begin(), tokens_.end());
}

bool CClassPattern::Matches(std::wstring_view text) const
{
    return fromEnd_ ? MatchTokens(text.rbegin(), text.rend()) : MatchTokens(text.begin(), text.end());
}

// Greedy match with one backtrack point: when a later literal fails, the most recent run
// swallows one more character. Linear in practice, quadratic at worst.
template <class TextIt>
bool CClassPattern::MatchTokens(TextIt text, TextIt textEnd) const
{
    const size_t count = tokens_.size();
    size_t p = 0;
    size_t runAt = SIZE_MAX;
    TextIt resumeText = text;
    while (text != textEnd) {
        if (p < count && (tokens_[p].kind == Token::AnyOne || (tokens_[p].kind == Token::Literal && tokens_[p].ch == *text))) {
            ++p;
            ++text;
        } else if (p < count && tokens_[p].kind == Token::AnyRun) {
            runAt = p++;
            resumeText = text;
        } else if (runAt != SIZE_MAX) {
            // Also reached when the tokens are used up but text remains. With "a*bc" on "abbc",
            // the first b fits, the second fails against c, so matching resumes after the run at
            // the second b and succeeds.
            p = runAt + 1;
            text = ++resumeText;
        } else {
            return false;
        }
    }
    while (p < count && tokens_[p].kind == Token::AnyRun) ++p;
    return p == count;
}

bool WildcardMatch(std::wstring_view text, std::wstring_view pattern) { return CClassPattern(pattern).Matches(text); }

bool IsWordPrintingWindow(HWND window)
{
    if (!zpOpenAppHook::IsWordLoaded()) return false;
    wchar_t text[12] = {};
    DWORD_PTR copied = 0;
    // Twelve characters leave room for eleven and the terminator; a longer title is cut but still
    // differs from the eight-letter word.
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 12, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 300, &copied)) {
        return false;
    }
    text[11] = L'\0';
    return lstrcmpiW(text, L"Printing") == 0;
}

}  // namespace zpMSAA
