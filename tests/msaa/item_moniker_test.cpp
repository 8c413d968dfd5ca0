// Tests the composition of tree item monikers from their parts. Does not test where the parts
// come from (the naming of tree items).

#include <gtest/gtest.h>

#include <oleacc.h>
#include <string>

#include "msaa/item_moniker.h"

using namespace zpMSAA;

namespace {

using BaseKF::ScopedVariant;

// Composes monikers from a base, a role, a type name, an object identifier and a group index, and
// compares the resulting text. The table covers the combinations of parts and their variant types.
// The two tests after it cover the suffix that turns a window's moniker into a base for others,
// and a negative base number. The handle is used purely as a number to print, so no window has to
// exist.
constexpr LONG kTopWindowHandle = 1234;

// A default-constructed ScopedVariant stands for a part that is absent, which is different from an
// empty string or the number 0.
struct Row {
    const char* label;
    const wchar_t* base;
    LONG role;
    const wchar_t* typeName;
    ScopedVariant objectIdentifier;
    ScopedVariant objectGroupIndex;
    const wchar_t* moniker;
};

ScopedVariant OfR8(double value)
{
    ScopedVariant v;
    v.Ptr()->vt = VT_R8;
    v.Ptr()->dblVal = value;
    return v;
}

// Gives a group index that is a number but not a VT_I4, so that it has to pass through the
// conversion.
ScopedVariant OfI2(SHORT value)
{
    ScopedVariant v;
    v.Ptr()->vt = VT_I2;
    v.Ptr()->iVal = value;
    return v;
}

TEST(ItemMoniker, Composition)
{
    // With an empty base the text starts from prefix and handle, and the window role stops there:
    // MSAA1234. A group index is written from 2 upwards, so index 2 gives "OK,2," while 0, 1 and
    // the non-numeric "x" add nothing. An empty caption adds nothing after the type name's comma,
    // but the number 0 is written as an identifier.
    const Row kRows[] = {
        {"window element of a top window", L"", ROLE_SYSTEM_WINDOW, L"Panel", ScopedVariant::OfString(L"Main"),
         ScopedVariant::OfI4(1), L"MSAA1234"},
        {"button named OK", L"MSAA1234W,", ROLE_SYSTEM_PUSHBUTTON, L"Button", ScopedVariant::OfString(L"OK"),
         ScopedVariant::OfI4(1), L"MSAA1234W,!Button,OK,"},
        {"second button named OK", L"MSAA1234W,", ROLE_SYSTEM_PUSHBUTTON, L"Button", ScopedVariant::OfString(L"OK"),
         ScopedVariant::OfI4(2), L"MSAA1234W,!Button,OK,2,"},
        {"nameless button", L"MSAA1234W,", ROLE_SYSTEM_PUSHBUTTON, L"Button", ScopedVariant::OfI4(0),
         ScopedVariant::OfI4(1), L"MSAA1234W,!Button,0,"},
        {"client element of a top window", L"", ROLE_SYSTEM_CLIENT, L"Client", ScopedVariant::OfString(L"Main"),
         ScopedVariant::OfI4(1), L"MSAA1234!Client,Main,"},
        {"no identifier", L"MSAA1234W,", ROLE_SYSTEM_GROUPING, L"Grouping", ScopedVariant(), ScopedVariant::OfI4(3),
         L"MSAA1234W,!Grouping,3,"},
        {"empty caption", L"P", ROLE_SYSTEM_PUSHBUTTON, L"Button", ScopedVariant::OfString(L""), ScopedVariant::OfI4(1),
         L"P!Button,"},
        {"group index 0", L"P", ROLE_SYSTEM_LISTITEM, L"ListItem", ScopedVariant::OfString(L"a"),
         ScopedVariant::OfI4(0), L"P!ListItem,a,"},
        // Strings and numbers stand as they are; other types are converted.
        {"negative number", L"P", ROLE_SYSTEM_PUSHBUTTON, L"Button", ScopedVariant::OfI4(-7), ScopedVariant::OfI4(12),
         L"P!Button,-7,12,"},
        {"identifier of another type", L"P", ROLE_SYSTEM_PUSHBUTTON, L"Button", OfR8(2.5), ScopedVariant::OfI4(1),
         L"P!Button,2.5,"},
        {"group index of other types", L"P", ROLE_SYSTEM_PUSHBUTTON, L"Button", ScopedVariant::OfString(L"a,b"),
         ScopedVariant::OfString(L"3"), L"P!Button,a,b,3,"},
        {"group index as a short", L"P", ROLE_SYSTEM_PUSHBUTTON, L"Button", ScopedVariant::OfI4(0), OfI2(5),
         L"P!Button,0,5,"},
        {"group index without a number", L"P", ROLE_SYSTEM_PUSHBUTTON, L"Button", ScopedVariant::OfI4(0),
         ScopedVariant::OfString(L"x"), L"P!Button,0,"},
        {"nested", L"MSAA1234W,!List,Fruit,", ROLE_SYSTEM_LISTITEM, L"ListItem", ScopedVariant::OfString(L"Apple"),
         ScopedVariant(), L"MSAA1234W,!List,Fruit,!ListItem,Apple,"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        // The parts hold the addresses of the row's variants, so the row has to outlive the call.
        // The initializer is positional and follows the field order of MSAAMonikerParts.
        const MSAAMonikerParts parts{row.base, L"MSAA", kTopWindowHandle, row.role, row.typeName,
                                     &row.objectIdentifier.Get(), &row.objectGroupIndex.Get()};
        EXPECT_EQ(MSAAMakeItemMoniker(parts).Str(), row.moniker);
    }
}

TEST(ItemMoniker, WindowItemSuffixAfterTheWindowRoleBase)
{
    // Identifier and group index may be null pointers here, as the window role with an empty base
    // uses neither.
    const MSAAMonikerParts parts{L"", L"MSAA", kTopWindowHandle, ROLE_SYSTEM_WINDOW, L"Panel", nullptr, nullptr};
    std::wstring moniker = MSAAMakeItemMoniker(parts).Str();
    moniker += kMSAAWindowMonikerSuffix;
    // This is the base that the button rows of the table start from.
    EXPECT_EQ(moniker, L"MSAA1234W,");
}

TEST(ItemMoniker, NegativeBaseNumberInDecimal)
{
    const MSAAMonikerParts parts{L"", L"MSAA", -5, ROLE_SYSTEM_WINDOW, L"Panel", nullptr, nullptr};
    // The sign is kept and follows the prefix directly; the number is not turned into a large
    // unsigned one.
    EXPECT_EQ(MSAAMakeItemMoniker(parts).Str(), L"MSAA-5");
}

}  // namespace
