#pragma once
// Window class patterns, as both models' class pattern options give them: the option text's
// lines, the wildcard match of a class name against one pattern, and the word processor's
// "Printing" window that neither model serves. The case of names and patterns is the caller's
// business (the tree model upper-cases both, the legacy model lower-cases both).

#include <windows.h>
#include <string>
#include <string_view>
#include <vector>

namespace zpMSAA {

// The longest pattern line kept. A longer line is refused: it is stored empty, so it never
// matches, and the other lines keep their places.
inline constexpr size_t kMaxClassPatternLength = 1023;

// The lines of a pattern text: a carriage return ends a line, a line feed is skipped, a NUL
// ends the text; empty lines are kept.
std::vector<std::wstring> SplitClassPatternLines(std::wstring_view text);

// One pattern, prepared for matching: "*" any run, "?" one character, "**" a literal "*",
// anything else itself; the whole text against the whole pattern, case-sensitive.
class CClassPattern {
public:
    explicit CClassPattern(std::wstring_view pattern);

    bool Matches(std::wstring_view text) const;

private:
    struct Token {
        enum Kind : unsigned char { Literal, AnyOne, AnyRun };
        Kind kind;
        wchar_t ch;
    };
    template <class TextIt>
    bool MatchTokens(TextIt text, TextIt textEnd) const;

    std::vector<Token> tokens_;
    // A pattern that begins with a run and ends otherwise is matched from the end, where its
    // literal part is (the tokens are stored reversed).
    bool fromEnd_ = false;
};

bool WildcardMatch(std::wstring_view text, std::wstring_view pattern);

// Inside the word processor ("WINWORD.EXE" loaded), its print progress window: the text read
// with a short time-out so that a hung window cannot stall the engine (a failed read is no).
bool IsWordPrintingWindow(HWND window);

}  // namespace zpMSAA
