// The call name of tree items (type name and identifier folded into one camel-case word).
// Not tested here: how an item chooses its identifier (tree item tests).

#include <gtest/gtest.h>

#include "tree/call_name.h"

using zpMSAAHook::MakeCallName;

TEST(CallName, FoldsTypeNameAndIdentifier)
{
    struct Row {
        const wchar_t* typeName;
        const wchar_t* identifier;
        const wchar_t* expected;
    };
    const Row rows[] = {
        {L"Button", L"Save as", L"buttonSaveAs"},
        {L"Button", L"OK", L"buttonOk"},
        {L"OKButton", L"", L"kbutton"},
        {L"Button", L"BUTTON", L"button"},          // identifier equal to the type name is left out
        {L"Edit", L"2nd field", L"edit2ndField"},   // a digit is dropped only at the very start
        {L"", L"3 apples", L"apples"},
        {L"", L"", L""},
        {L"ListItem", L"--Ünïcode--", L"listitemNCode"},  // non-ASCII letters separate words
        {L"Button", L"A very long caption that does not fit at all", L"buttonAVeryLongCaptionThatDoesNo"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.typeName << " identifier " << row.identifier);
        EXPECT_EQ(MakeCallName(row.typeName, row.identifier), row.expected);
    }
}
