// The sibling name registry (occurrence numbers and unique names) and the window name registry
// (numbering of window items under one parent window, closed up when a window goes away).
// Not tested here: how tree items use the numbers (tree item tests).

#include <gtest/gtest.h>

#include <string>

#include "base/unique_any.h"
#include "tree/name_registries.h"

using namespace zpMSAAHook;
using zpMSAA::CSiblingNameRegistry;

TEST(SiblingNameRegistry, CountsOccurrencesAndNamesThem)
{
    struct Row {
        const wchar_t* key;
        LONG occurrence;
        const wchar_t* name;  // null: no name
    };
    const Row rows[] = {
        {L"Button", 0, L"Button"},
        {L"BUTTON", 1, L"BUTTON_2"},  // keys compare in upper case
        {L"button", 2, L"BUTTON_3"},
        {L"Button_4", 0, L"Button_4"},  // an own key that a later variant would have used
        {L"Button", 4, L"BUTTON_5"},
        {L"", 0, nullptr},
        {L"", 0, nullptr},  // an empty key is never entered
        {L"Button", 5, L"BUTTON_6"},
    };
    CSiblingNameRegistry registry;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "key " << row.key);
        auto occurrence = registry.Enter(row.key);
        EXPECT_EQ(occurrence.index, row.occurrence);
        if (row.name)
            EXPECT_EQ(occurrence.name.Str(), row.name);
        else
            EXPECT_FALSE(occurrence.name);
    }
}

TEST(SiblingNameRegistry, TwoPartKeysCountAsTheirConcatenation)
{
    // Keys of two parts share the numbering of whole keys; long keys and keys beyond ASCII too.
    const std::wstring longCaption(100, L'x');
    struct Row {
        std::wstring first, second;
        LONG occurrence;
    };
    const Row rows[] = {
        {L"ListItem", L"Apple", 0},
        {L"LISTITEM", L"apple", 1},
        {L"List", L"ItemApple", 2},
        {L"", L"", 0},
        {L"ListItem", longCaption, 0},
        {L"listitem", std::wstring(100, L'X'), 1},
        {L"Text", L"\u00e9t\u00e9", 0},
        {L"TEXT", L"\u00c9T\u00c9", 1},
    };
    CSiblingNameRegistry registry;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "key of " << row.first.size() + row.second.size() << " characters");
        EXPECT_EQ(registry.OccurrenceOf(row.first, row.second), row.occurrence);
    }
    EXPECT_EQ(registry.Enter(L"ListItemApple").name.Str(), L"LISTITEMAPPLE_4") << "whole keys continue the count";
    EXPECT_EQ(registry.OccurrenceOf(L"LISTITEMAPPLE_5"), 0) << "a numbered name nobody took yet";
    EXPECT_EQ(registry.OccurrenceOf(L"ListItem", L"Apple"), 5) << "skips the numbered name that was taken";
}

namespace {

BaseKF::UniqueWindow MakeTopLevelWindow()
{
    return BaseKF::UniqueWindow(CreateWindowExW(0, L"STATIC", L"w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                                GetModuleHandleW(nullptr), nullptr));
}

}  // namespace

TEST(WindowNameRegistry, NumbersWindowsOfOneKeyAndClosesUpWhenOneGoes)
{
    auto first = MakeTopLevelWindow(), second = MakeTopLevelWindow(), third = MakeTopLevelWindow();
    ASSERT_TRUE(first && second && third);
    const std::wstring key = L"FormNumbering";
    EXPECT_EQ(WindowOccurrence(L"M1", key, first.Get()), 0);
    EXPECT_EQ(WindowOccurrence(L"M2", key, second.Get()), 1);
    EXPECT_EQ(WindowOccurrence(L"M3", key, third.Get()), 2);
    EXPECT_EQ(WindowOccurrence(L"M2", key, second.Get()), 1) << "a registered moniker keeps its number";
    EXPECT_EQ(WindowOccurrence(L"Other", L"OtherKey", first.Get()), 0);

    const HWND gone = second.Get();
    second.Reset();
    EXPECT_EQ(WindowOccurrence(L"M2", key, gone), -1);
    EXPECT_EQ(WindowOccurrence(L"M3", key, third.Get()), 1) << "numbering closes up";
    EXPECT_EQ(WindowOccurrence(L"M1", key, first.Get()), 0);
}

// A destroyed window's entry goes when the registry looks for destroyed windows, and the
// numbers close up as the rebuild closes them: a new window that gets the same handle and
// moniker starts fresh instead of inheriting the "occurrence 0" of the window it replaces.
TEST(WindowNameRegistry, DestroyedWindowsAreDroppedAndTheNumbersCloseUp)
{
    auto first = MakeTopLevelWindow(), second = MakeTopLevelWindow();
    ASSERT_TRUE(first && second);
    const std::wstring key = L"FormDropping";
    DropWindowNamesOfDestroyedWindows();  // what earlier tests left
    const size_t before = WindowNameCount();
    EXPECT_EQ(WindowOccurrence(L"D1", key, first.Get()), 0);
    EXPECT_EQ(WindowOccurrence(L"D2", key, second.Get()), 1);
    EXPECT_EQ(WindowNameCount(), before + 2);

    first.Reset();
    DropWindowNamesOfDestroyedWindows();
    EXPECT_EQ(WindowNameCount(), before + 1) << "the destroyed window's entry is dropped";
    EXPECT_EQ(WindowOccurrence(L"D2", key, second.Get()), 0) << "numbering closes up";
    auto third = MakeTopLevelWindow();
    EXPECT_EQ(WindowOccurrence(L"D1", key, third.Get()), 1)
        << "a moniker of a dropped window is numbered anew, after the live twin";
}

// The steps of a window's numbering come in this order: a destroyed window gives -1, a moniker
// numbered 0 answers 0 at once, and only then does the registry rebuild itself from the live
// windows (after which the moniker of a destroyed window would be numbered after its live twin).
TEST(WindowNameRegistry, AMonikerNumberedZeroAnswersBeforeTheRebuild)
{
    auto first = MakeTopLevelWindow(), second = MakeTopLevelWindow();
    ASSERT_TRUE(first && second);
    const std::wstring key = L"FormShortcut";
    EXPECT_EQ(WindowOccurrence(L"S1", key, first.Get()), 0);
    EXPECT_EQ(WindowOccurrence(L"S2", key, second.Get()), 1);
    const HWND gone = first.Get();
    first.Reset();
    EXPECT_EQ(WindowOccurrence(L"S1", key, gone), -1);
    auto third = MakeTopLevelWindow();
    EXPECT_EQ(WindowOccurrence(L"S1", key, third.Get()), 0) << "the shortcut comes before the rebuild";
    EXPECT_EQ(WindowOccurrence(L"S2", key, second.Get()), 0) << "the rebuild closes up";
}

// Windows are numbered among the windows of their own parent: a window of another parent with
// the same key does not count.
TEST(WindowNameRegistry, WindowsOfDifferentParentsAreNumberedApart)
{
    auto firstParent = MakeTopLevelWindow(), secondParent = MakeTopLevelWindow();
    ASSERT_TRUE(firstParent && secondParent);
    auto childOf = [](HWND parent) {
        return BaseKF::UniqueWindow(CreateWindowExW(0, L"STATIC", L"c", WS_CHILD, 0, 0, 5, 5, parent, nullptr,
                                                    GetModuleHandleW(nullptr), nullptr));
    };
    auto first = childOf(firstParent.Get()), other = childOf(secondParent.Get()), second = childOf(firstParent.Get());
    ASSERT_TRUE(first && other && second);
    const std::wstring key = L"FormParents";
    EXPECT_EQ(WindowOccurrence(L"P1", key, first.Get()), 0);
    EXPECT_EQ(WindowOccurrence(L"P2", key, other.Get()), 0) << "the only one of its parent";
    EXPECT_EQ(WindowOccurrence(L"P3", key, second.Get()), 1) << "the second of its parent";
}
