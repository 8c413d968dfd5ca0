// Tests the identifier rule for free text. Does not test element keys (element_key_test.cpp).

#include <gtest/gtest.h>

#include <string>

#include "msaa/identifiers.h"

using namespace zpMSAA;

namespace {

// Feeds a table of free texts to MSAAMakeIdentifier and compares the results, then repeats a few
// inputs with the option that keeps a lone underscore.
struct Row {
    const wchar_t* text;
    const wchar_t* expected;
};

TEST(Identifiers, MakeIdentifier)
{
    // A mixed run such as tab, plus, space and underscore shrinks to one underscore. Non-ASCII
    // letters vanish without leaving one, so "Größe 2" gives "Gre_2". A leading digit is dropped,
    // but in " 1a" the space has already left an underscore before it.
    constexpr Row kRows[] = {
        {L"3D  view+mode", L"D_view_mode"},
        {L"__", L""},
        {L"_", L""},
        {L"ÄÖ", L""},
        {L"", L""},
        {L"OK", L"OK"},
        {L"btn_OK", L"btn_OK"},
        {L"push button", L"push_button"},
        {L"File...", L"File"},
        {L"&Save as", L"Save_as"},
        {L"a\t+ _b", L"a_b"},
        {L"tab\tstop", L"tab_stop"},
        {L"123", L""},
        {L"x123", L"x123"},
        {L" 1a", L"_1a"},
        {L"_a", L"_a"},
        {L"a_", L"a_"},
        {L"Größe 2", L"Gre_2"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "\"" << row.text << "\"");
        EXPECT_EQ(MSAAMakeIdentifier(row.text), row.expected);
    }
}

TEST(Identifiers, LoneUnderscoreCanBeKept)
{
    // The two underscores still collapse to one first; Keep then returns it where the table above
    // expects an empty string.
    EXPECT_EQ(MSAAMakeIdentifier(L"__", MSAALoneUnderscore::Keep), L"_");
    EXPECT_EQ(MSAAMakeIdentifier(L" + ", MSAALoneUnderscore::Keep), L"_");
    EXPECT_EQ(MSAAMakeIdentifier(L"a b", MSAALoneUnderscore::Keep), L"a_b");
}

}  // namespace
