// Tests the cleaning of a listed child's item name before the sibling name registry numbers
// it: letters and digits kept, what comes before the first letter dropped, runs of anything
// else one underscore, at most 255 characters, "Item" when nothing is left.

#include <gtest/gtest.h>

#include <string>

#include "legacy/child_discovery.h"

namespace {

TEST(ChildNames, CleaningKeepsLettersAndDigitsFromTheFirstLetterOn)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* cleaned;
    };
    const Case cases[] = {
        {L"btn_OK", L"btn_OK"},
        {L"12_btn_OK", L"btn_OK"},
        {L"__x", L"x"},
        {L"a--b  c", L"a_b_c"},
        {L"OK!", L"OK_"},
        {L"\u00e9t\u00e9 2", L"\u00e9t\u00e9_2"},
        {L"42", L"Item"},
        {L"", L"Item"},
        {L"_-_", L"Item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(zpMSAAHook::CleanChildName(c.name), c.cleaned);
    }
    EXPECT_EQ(zpMSAAHook::CleanChildName(std::wstring(300, L'a')), std::wstring(255, L'a'));
    EXPECT_EQ(zpMSAAHook::CleanChildName(L"9" + std::wstring(300, L'b')), std::wstring(255, L'b'))
        << "dropped characters do not count";
}

}  // namespace
