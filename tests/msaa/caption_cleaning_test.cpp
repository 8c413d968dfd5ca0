// Tests the caption cleaning of names: the "Tab" suffix, the position suffix ("3 of 12") and
// the choice by role. Does not test where captions are used.

#include <gtest/gtest.h>

#include <oleacc.h>
#include <string>

#include "msaa/caption_cleaning.h"

using namespace zpMSAA;

namespace {

using BaseKF::UniqueBstr;

// A null text in a row stands for a null BSTR.
UniqueBstr BstrOf(const wchar_t* text) { return text ? UniqueBstr::From(text) : UniqueBstr(); }

// Keeps a null BSTR and an empty one apart: a row expecting null fails on L"", and a row expecting
// L"" fails on null.
void ExpectText(const UniqueBstr& actual, const wchar_t* expected)
{
    if (!expected) {
        EXPECT_EQ(actual.Get(), nullptr) << "got \"" << actual.Str() << "\"";
        return;
    }
    // A failed ASSERT leaves just this helper, so the calling loop goes on to its next row.
    ASSERT_NE(actual.Get(), nullptr);
    EXPECT_EQ(actual.Str(), expected);
}

struct Row {
    const wchar_t* text;
    const wchar_t* expected;
};

TEST(CaptionCleaning, StripTabSuffix)
{
    // The cut falls at the last "Tab" unless that starts the text, and what follows it goes too:
    // "TabStop Tab Tabs" is cut before "Tabs", and "TabTab" loses one "Tab", not both. Case
    // counts, and the space in "Options " stays.
    constexpr Row kRows[] = {
        {L"MyTab", L"My"},
        {L"Tab", L"Tab"},
        {L"Home", L"Home"},
        {L"Options Tab", L"Options "},
        {L"TabTab", L"Tab"},
        {L"TabStop Tab Tabs", L"TabStop Tab "},
        {L"Mytab", L"Mytab"},
        {L"TaTab", L"Ta"},
        {L"", L""},
        {nullptr, nullptr},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "\"" << (row.text ? row.text : L"(null)") << "\"");
        ExpectText(MSAAStripTabSuffix(BstrOf(row.text)), row.expected);
    }
}

TEST(CaptionCleaning, StripPositionSuffix)
{
    // A space must stand before the first number; the spaces and commas before that number then go
    // with the suffix. So "Item ,, 3 of 12" gives "Item", while "Item,3 of 12" and "3 of 12" stay
    // whole. Nothing may follow the second number, not even a space. An empty text comes back null
    // here, unlike in the "Tab" test.
    constexpr Row kRows[] = {
        {L"Item, 3 of 12", L"Item"},
        {L"Item 3 of 12", L"Item"},
        {L"Item ,, 3 of 12", L"Item"},
        {L"Item, 10 of 100", L"Item"},
        {L"Save As", L"Save As"},
        {L"3 of 12", L"3 of 12"},
        {L"Item 3 of 12 ", L"Item 3 of 12 "},
        {L"Item 3 of x", L"Item 3 of x"},
        {L"Item,3 of 12", L"Item,3 of 12"},
        {L"Item 3 von 12", L"Item 3 von 12"},
        {L"Item 3 Of 12", L"Item 3 Of 12"},
        // Either number may have no digits.
        {L"Item  of 12", L"Item"},
        {L"Item 3 of ", L"Item"},
        {L", 3 of 12", L""},
        {L" of 5", L" of 5"},
        {L"12", L"12"},
        {L"", nullptr},
        {nullptr, nullptr},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "\"" << (row.text ? row.text : L"(null)") << "\"");
        ExpectText(MSAAStripPositionSuffix(BstrOf(row.text)), row.expected);
    }
}

TEST(CaptionCleaning, SuffixChosenByRole)
{
    struct RoleRow {
        LONG role;
        const wchar_t* name;
        const wchar_t* expected;
    };
    // Menu, list and outline items lose the position; a page tab loses "Tab" but keeps "1 of 2".
    // The other roles here pass through untouched, so the push button's empty name stays empty and
    // does not turn null.
    constexpr RoleRow kRows[] = {
        {ROLE_SYSTEM_MENUITEM, L"Open, 1 of 4", L"Open"},
        {ROLE_SYSTEM_LISTITEM, L"Apple 2 of 9", L"Apple"},
        {ROLE_SYSTEM_OUTLINEITEM, L"Node, 1 of 1", L"Node"},
        {ROLE_SYSTEM_PAGETAB, L"GeneralTab", L"General"},
        {ROLE_SYSTEM_PAGETAB, L"Page 1 of 2", L"Page 1 of 2"},
        {ROLE_SYSTEM_LISTITEM, L"MyTab", L"MyTab"},
        {ROLE_SYSTEM_STATICTEXT, L"Item, 3 of 12", L"Item, 3 of 12"},
        {ROLE_SYSTEM_PUSHBUTTON, L"", L""},
        {ROLE_SYSTEM_PUSHBUTTON, nullptr, nullptr},
    };
    for (const RoleRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << "role " << row.role << " \"" << (row.name ? row.name : L"(null)") << "\"");
        ExpectText(MSAAStripCaptionSuffix(row.role, BstrOf(row.name)), row.expected);
    }
}

}  // namespace

TEST(CaptionCleaning, ATextKeptWholeComesBackItselfAndAShortenedOneAsANewString)
{
    const struct {
        const wchar_t* text;
        UniqueBstr (*clean)(UniqueBstr);
        bool whole;
    } kCases[] = {
        {L"Save As", MSAAStripPositionSuffix, true},
        {L"Item, 3 of 12", MSAAStripPositionSuffix, false},
        {L"Home", MSAAStripTabSuffix, true},
        {L"OptionsTab", MSAAStripTabSuffix, false},
        {L"Apple", [](UniqueBstr text) { return MSAAStripCaptionSuffix(ROLE_SYSTEM_PUSHBUTTON, std::move(text)); }, true},
        {L"Apple 2 of 9", [](UniqueBstr text) { return MSAAStripCaptionSuffix(ROLE_SYSTEM_LISTITEM, std::move(text)); }, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
        UniqueBstr text = BstrOf(c.text);
        // The address is noted before the move hands the string over; later it is compared, not
        // read through.
        const BSTR given = text.Get();
        const UniqueBstr cleaned = c.clean(std::move(text));
        ASSERT_NE(cleaned.Get(), nullptr);
        // Equal addresses mean the same BSTR came back without a copy. The false rows rely on the
        // new string being made while the old one still exists, or the allocator could give the
        // same address again.
        EXPECT_EQ(cleaned.Get() == given, c.whole);
    }
}
