// The tree class patterns: splitting the option text into lines (the 1023-character limit
// included), upper-casing, the tree stamp, the wildcard match, and the acceptance test of real
// windows (the word processor's "Printing" window, "OGrid" parents).
// Not tested here: the options as the module receives them (tree_module_test.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/automation.h"
#include "base/unique_any.h"
#include "tree/class_patterns.h"

using namespace zpMSAAHook;
using BaseKF::ScopedVariant;
using BaseKF::UniqueLibrary;
using BaseKF::UniqueWindow;

namespace {

// Passes the text as a string variant, the form in which ReplaceTreeClassPatterns takes it. The
// temporary variant lives until the call has returned.
void SetPatterns(const std::wstring& text) { ReplaceTreeClassPatterns(ScopedVariant::OfString(text).Get()); }

struct MatchCase {
    const wchar_t* text;
    const wchar_t* pattern;
    bool matches;
};

TEST(WildcardMatch, FollowsTheTable)
{
    // A single star stands for any run of characters, including none, and a question mark for
    // exactly one. Two stars in a row stand for one literal star and are paired from the left:
    // "***B" is a literal star, then any run, then B, so it takes "*XB" but not "XB". The last row
    // has many places where each AB could match and must still end in a mismatch, because the text
    // ends in C and not D.
    const MatchCase cases[] = {
        {L"EDIT", L"EDIT", true},
        {L"EDITX", L"EDIT", false},
        {L"RICHEDIT20W", L"RICHEDIT*", true},
        {L"RICHEDIT", L"RICHEDIT*", true},
        {L"RICHEDIT", L"*EDIT", true},
        {L"RICHEDIT20W", L"*EDIT", false},
        {L"EDIT", L"*EDIT", true},
        {L"A*B", L"A**B", true},
        {L"AB", L"A**B", false},
        {L"AXB", L"A**B", false},
        {L"ABC", L"A?C", true},
        {L"AC", L"A?C", false},
        {L"", L"?", false},
        {L"", L"*", true},
        {L"ANYTHING", L"*", true},
        {L"*XB", L"***B", true},
        {L"XB", L"***B", false},
        {L"XB*", L"*B**", true},
        {L"XB", L"*B**", false},
        {L"XAYAZB", L"*A*A*B", true},
        {L"XAYAZC", L"*A*A*B", false},
        {L"ABABABABABABABABABABABABABABABABABABABABC", L"*AB*AB*AB*ABD", false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::wstring(c.pattern) + L" / " + c.text);
        EXPECT_EQ(zpMSAA::WildcardMatch(c.text, c.pattern), c.matches);
    }
}

// The label names the case in a failure message, since the texts hold control characters that
// would not read well there.
struct SplitCase {
    const char* label;
    std::wstring text;
    std::vector<std::wstring> lines;
};

TEST(ClassPatternLines, SplitAtCarriageReturnsSkippingLineFeeds)
{
    // Only a carriage return ends a line, while line feeds vanish: "A\r\r\nB" gives A, an empty
    // line and B. The last row passes the length 5 explicitly, because building the string from
    // the pointer alone would stop at the NUL and leave just "A" to split.
    const SplitCase cases[] = {
        {"two lines", L"EDIT\r\nBUTTON", {L"EDIT", L"BUTTON"}},
        {"empty line kept", L"A\r\r\nB", {L"A", L"", L"B"}},
        {"line feed alone joins", L"A\nB", {L"AB"}},
        {"empty text is one empty line", L"", {L""}},
        {"trailing return opens an empty line", L"A\r\n", {L"A", L""}},
        {"NUL ends the text", std::wstring(L"A\0B\rC", 5), {L"A"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(zpMSAA::SplitClassPatternLines(c.text), c.lines);
    }
}

TEST(ClassPatternLines, ALineLongerThanTheLimitIsRefusedNotCut)
{
    // The longest line allowed is kept whole. One character more turns the line into an empty one,
    // which keeps its place between its neighbours.
    const std::wstring longest(zpMSAA::kMaxClassPatternLength, L'E');
    const std::wstring tooLong(zpMSAA::kMaxClassPatternLength + 1, L'E');
    EXPECT_EQ(zpMSAA::SplitClassPatternLines(longest + L"\r" + tooLong + L"\rEDIT"),
              (std::vector<std::wstring>{longest, L"", L"EDIT"}));

    // Cut after 1023 characters this pattern would serve "EDIT"; refused, it serves nothing.
    const std::wstring wide = L"EDIT*" + std::wstring(zpMSAA::kMaxClassPatternLength - 4, L'?');
    // The five characters of "EDIT*" and 1019 question marks make 1024, one over the limit.
    ASSERT_EQ(wide.size(), zpMSAA::kMaxClassPatternLength + 1);
    SetPatterns(wide);
    EXPECT_EQ(TreeClassPatterns(), std::vector<std::wstring>{L""});
    UniqueWindow edit(CreateWindowW(L"Edit", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(AcceptTreeWindow(edit.Get()));
    // The same window is accepted once the pattern is cut to "EDIT*", which shows that the refusal
    // above came from the length and not from the window.
    SetPatterns(wide.substr(0, 5));
    EXPECT_TRUE(AcceptTreeWindow(edit.Get()));
}

TEST(ClassPatterns, StoredUpperCasedAndEveryReplacementRaisesTheStamp)
{
    // Other tests replace patterns too, so the stamp is compared with its value at the start and
    // not with fixed numbers.
    const LONG before = CurrentTreeStamp();
    SetPatterns(L"RichEdit*\r\n\r\nButton");
    EXPECT_EQ(TreeClassPatterns(), (std::vector<std::wstring>{L"RICHEDIT*", L"", L"BUTTON"}));
    EXPECT_EQ(CurrentTreeStamp(), before + 1);

    SetPatterns(L"Button");
    EXPECT_EQ(CurrentTreeStamp(), before + 2);

    // A variant that is not a string leaves no patterns at all, unlike an empty text, which gives
    // one empty line. The stamp rises all the same.
    ReplaceTreeClassPatterns(ScopedVariant::OfI4(7).Get());
    EXPECT_TRUE(TreeClassPatterns().empty());
    EXPECT_EQ(CurrentTreeStamp(), before + 3);

    VARIANT nullString;
    nullString.vt = VT_BSTR;
    nullString.bstrVal = nullptr;
    // Patterns are set first so that the empty list below can only come from the null string.
    // These are two replacements, which takes the stamp from 3 to 5 above the start.
    SetPatterns(L"Button");
    ReplaceTreeClassPatterns(nullString);
    EXPECT_TRUE(TreeClassPatterns().empty());
    EXPECT_EQ(CurrentTreeStamp(), before + 5);
}

// Windows of made-up classes, local to this program, so that class names of the examples
// ("RichEdit20W", "A*B") exist without their libraries.
class AcceptanceTest : public ::testing::Test {
protected:
    // Runs once per test suite, so again for the suite derived from this one. The classes exist by
    // then and the second registration fails; the result is not looked at, and the first
    // registration stays in force. "Edit" is not in the list because the system provides it.
    static void SetUpTestSuite()
    {
        for (const wchar_t* name : {L"RichEdit20W", L"RichEdit", L"A*B", L"AB", L"OGrid", L"ZpPlain"}) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = name;
            RegisterClassW(&wc);
        }
    }
    // An empty variant removes the patterns, so the next test starts with none.
    // NothingIsServedBeforeThePatternsAreSet depends on this.
    void TearDown() override { ReplaceTreeClassPatterns(ScopedVariant().Get()); }

    HWND Make(const wchar_t* className, const wchar_t* text = L"", HWND parent = nullptr)
    {
        HWND window = CreateWindowW(className, text, parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 50, 50, parent,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr) << "class " << testing::PrintToString(std::wstring(className));
        // Only top-level windows are kept for destruction. The system destroys a child together
        // with its parent, so owning it here as well would destroy it twice.
        if (!parent) windows_.emplace_back(window);
        return window;
    }

private:
    // The windows live until the fixture object is destroyed, so a handle returned by Make stays
    // valid for the whole test body.
    std::vector<UniqueWindow> windows_;
};

struct AcceptCase {
    const wchar_t* patterns;
    const wchar_t* className;
    bool accepted;
};

TEST_F(AcceptanceTest, MatchesTheUpperCasedClassAgainstEachPattern)
{
    // Patterns may be written in any case, as both sides are compared in upper case. An empty line
    // matches no class, yet it does not end the list: ZPPLAIN is still found after one.
    const AcceptCase cases[] = {
        {L"EDIT", L"Edit", true},
        {L"edit", L"Edit", true},
        {L"BUTTON", L"Edit", false},
        {L"RICHEDIT*", L"RichEdit20W", true},
        {L"*EDIT", L"RichEdit", true},
        {L"*EDIT", L"RichEdit20W", false},
        {L"A**B", L"A*B", true},
        {L"A**B", L"AB", false},
        {L"BUTTON\r\n\r\nZPPLAIN", L"ZpPlain", true},
        {L"\r\n", L"ZpPlain", false},
        {L"", L"ZpPlain", false},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(std::wstring(c.patterns) + L" / " + c.className);
        SetPatterns(c.patterns);
        EXPECT_EQ(AcceptTreeWindow(Make(c.className)), c.accepted);
    }
}

TEST_F(AcceptanceTest, NothingIsServedBeforeThePatternsAreSet)
{
    // No SetPatterns call comes first on purpose: without patterns even a common class is refused,
    // and so is a null window.
    EXPECT_FALSE(AcceptTreeWindow(Make(L"Edit")));
    EXPECT_FALSE(AcceptTreeWindow(nullptr));
}

TEST_F(AcceptanceTest, AChildOfAServedGridIsServed)
{
    HWND grid = Make(L"OGrid");
    // The cell's own class matches neither pattern used here, so it can only be accepted through
    // its parent grid.
    HWND cell = Make(L"ZpPlain", L"", grid);
    HWND plainParent = Make(L"ZpPlain");
    HWND orphan = Make(L"Edit", L"", plainParent);

    SetPatterns(L"OGRID");
    EXPECT_TRUE(AcceptTreeWindow(cell));
    EXPECT_FALSE(AcceptTreeWindow(orphan));
    // Now the grid itself is no longer served, and the cell loses its acceptance with it.
    SetPatterns(L"EDIT");
    EXPECT_FALSE(AcceptTreeWindow(cell));
}

// A module named "WINWORD.EXE" makes this process look like the word processor.
class WordProcessTest : public AcceptanceTest {
protected:
    void SetUp() override
    {
        word_.Reset(LoadLibraryW(WordStandInPath().c_str()));
        ASSERT_TRUE(word_) << "cannot load the stand-in " << testing::PrintToString(WordStandInPath());
        // Confirms that the loaded library is found under the bare module name, without which the
        // tests below would run as in an ordinary process.
        ASSERT_NE(GetModuleHandleA("WINWORD.EXE"), nullptr);
    }
    // This override replaces the base version, so it has to call it; otherwise the patterns of one
    // test would reach the next.
    void TearDown() override
    {
        word_.Reset();
        AcceptanceTest::TearDown();
    }

private:
    // Looks in the directory of the test program: everything up to and including the last
    // separator is kept and the file name is replaced. Without a separator, npos + 1 wraps to 0
    // and only the bare name remains.
    static std::wstring WordStandInPath()
    {
        wchar_t self[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring path(self, length);
        return path.substr(0, path.find_last_of(L"\\/") + 1) + L"WINWORD.EXE";
    }

    UniqueLibrary word_;
};

TEST_F(WordProcessTest, ThePrintingWindowIsNotServed)
{
    SetPatterns(L"EDIT\r\nOGRID");
    // The first field holds the window text here, not patterns; the patterns are set once above.
    // Only the whole text "Printing", in any case, is refused, while a longer or shorter text is
    // served.
    const AcceptCase cases[] = {
        {L"Printing", L"Edit", false},
        {L"PRINTING", L"Edit", false},
        {L"Printing...", L"Edit", true},
        {L"Print", L"Edit", true},
        {L"", L"Edit", true},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.patterns);
        EXPECT_EQ(AcceptTreeWindow(Make(c.className, c.patterns)), c.accepted);
    }
}

TEST_F(WordProcessTest, APrintingGridIsNotRedirectedToItsParentGrid)
{
    SetPatterns(L"OGRID");
    HWND outer = Make(L"OGrid", L"Grid");
    // The inner grid matches by its own class, so its own text decides and the served parent does
    // not help. The cell has the same text but is served through the outer grid, whose text is
    // "Grid".
    HWND inner = Make(L"OGrid", L"Printing", outer);
    HWND cell = Make(L"ZpPlain", L"Printing", outer);
    EXPECT_TRUE(AcceptTreeWindow(outer));
    EXPECT_FALSE(AcceptTreeWindow(inner));
    EXPECT_TRUE(AcceptTreeWindow(cell));
}

}  // namespace
