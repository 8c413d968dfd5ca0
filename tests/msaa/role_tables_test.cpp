// Tests the role vocabulary: every type name, action kind and role text abbreviation, the roles
// outside the tables, role sets, and the generic control keys made from type names. Does not test how
// tree items use them.

#include <gtest/gtest.h>

#include <oleacc.h>

#include <stdexcept>
#include <string>

#include "msaa/generic_key.h"
#include "msaa/role_tables.h"

using namespace zpMSAA;

namespace {

using BaseKF::UniqueBstr;

// Compares the role lookups with tables written out in full: type names, action kinds and
// abbreviations of role texts. It then checks membership in a role set and the generic control
// keys built from a role and a type name. The lookups take plain numbers or texts, so no
// accessible object is needed. The tables are the expected values, and a changed name in the
// vocabulary has to be changed here too.
struct TypeNameRow {
    LONG role;
    const wchar_t* typeName;
};

// Lists roles 1 to 64 without a gap, then values on both sides of that range. Those fall back to
// Panel, which is also the name of role 9, so a type name does not always lead back to one role.
constexpr TypeNameRow kTypeNames[] = {
    {1, L"TitleBar"}, {2, L"MenuBar"}, {3, L"ScrollBar"}, {4, L"Grip"},
    {5, L"Sound"}, {6, L"Cursor"}, {7, L"Caret"}, {8, L"Alert"},
    {9, L"Panel"}, {10, L"Client"}, {11, L"Popup"}, {12, L"MenuItem"},
    {13, L"ToolTip"}, {14, L"Application"}, {15, L"Document"}, {16, L"Pane"},
    {17, L"Chart"}, {18, L"Dialog"}, {19, L"Border"}, {20, L"Grouping"},
    {21, L"Separator"}, {22, L"ToolBar"}, {23, L"StatusBar"}, {24, L"Table"},
    {25, L"ColumnHeader"}, {26, L"RowHeader"}, {27, L"Column"}, {28, L"Row"},
    {29, L"Cell"}, {30, L"Link"}, {31, L"HelpBalloon"}, {32, L"Character"},
    {33, L"List"}, {34, L"ListItem"}, {35, L"Outline"}, {36, L"OutlineItem"},
    {37, L"PageTab"}, {38, L"PropertyPage"}, {39, L"Indicator"}, {40, L"Graphic"},
    {41, L"Text"}, {42, L"Edit"}, {43, L"Button"}, {44, L"CheckBox"},
    {45, L"RadioButton"}, {46, L"ComboBox"}, {47, L"DropDown"}, {48, L"ProgressBar"},
    {49, L"Dial"}, {50, L"HotKeyField"}, {51, L"Slider"}, {52, L"SpinBox"},
    {53, L"Diagram"}, {54, L"Animation"}, {55, L"Equation"}, {56, L"DropDownButton"},
    {57, L"MenuButton"}, {58, L"GridDropDownButton"}, {59, L"WhiteSpace"}, {60, L"TabList"},
    {61, L"Clock"}, {62, L"SplitButton"}, {63, L"IpAddress"}, {64, L"OutlineButton"},
    // Outside the table.
    {0, L"Panel"}, {65, L"Panel"}, {-1, L"Panel"}, {0x7FFFFFFF, L"Panel"},
};

TEST(RoleTables, TypeNameOfEveryRole)
{
    for (const TypeNameRow& row : kTypeNames) {
        SCOPED_TRACE(row.role);
        EXPECT_EQ(std::wstring(MSAAGetTypeName(row.role)), row.typeName);
    }
}

struct ActionKindRow {
    LONG role;
    const wchar_t* actionKind;
};

// Role 43 has a kind of its own, ClickButton. The second test below skips the roles listed here,
// so adding a row moves that role from one test to the other.
constexpr ActionKindRow kActionKinds[] = {
    {12, L"Click"}, {30, L"Click"}, {36, L"Click"}, {43, L"ClickButton"},
    {44, L"Click"}, {45, L"Click"}, {56, L"Click"}, {57, L"Click"},
    {58, L"Click"}, {62, L"Click"}, {64, L"Click"},
};

TEST(RoleTables, ActionKindOfTheElevenRolesThatHaveOne)
{
    for (const ActionKindRow& row : kActionKinds) {
        SCOPED_TRACE(row.role);
        UniqueBstr actionKind;
        // Stops the test on failure, because the out value says nothing when the call returns
        // false.
        ASSERT_TRUE(MSAAGetActionKind(row.role, actionKind));
        EXPECT_EQ(actionKind.Str(), row.actionKind);
    }
}

TEST(RoleTables, EveryOtherRoleHasNoActionKindAndLeavesTheOutValue)
{
    // The range runs past both ends of 1 to 64, so that -2, -1, 0, 65 and 66 are tried as well.
    for (LONG role = -2; role <= 66; ++role) {
        bool listed = false;
        for (const ActionKindRow& row : kActionKinds) listed = listed || row.role == role;
        if (listed) continue;
        SCOPED_TRACE(role);
        // The marker shows that a false return neither clears nor overwrites what the caller
        // already had.
        UniqueBstr actionKind = UniqueBstr::From(L"marker");
        EXPECT_FALSE(MSAAGetActionKind(role, actionKind));
        EXPECT_EQ(actionKind.Str(), L"marker");
    }
}

struct AbbreviationRow {
    const wchar_t* roleText;
    const wchar_t* abbreviation;
};

// An empty abbreviation is an entry in its own right: "window" gives nothing, while a text that is
// not listed comes back unchanged. Apart from case the whole text has to match, so "push" and
// "push  button" with two spaces are not taken for "push button".
constexpr AbbreviationRow kAbbreviations[] = {
    {L"unknown", L""}, {L"window", L""}, {L"push button", L"btn"}, {L"check box", L"cb"},
    {L"scroll bar", L"sb"}, {L"menu bar", L"mb"}, {L"menu item", L"mi"}, {L"client", L"cl"},
    {L"grouping", L"gr"}, {L"tool bar", L"tb"}, {L"popup menu", L"pm"}, {L"page tab", L"pt"},
    {L"radio button", L"rb"},
    // Compared without regard to ASCII case.
    {L"Push Button", L"btn"}, {L"PAGE TAB", L"pt"}, {L"Window", L""},
    // Not in the table: the role text stands for itself.
    {L"list item", L"list item"}, {L"push  button", L"push  button"}, {L"push", L"push"},
    {L"Schaltfläche", L"Schaltfläche"}, {L"", L""},
};

TEST(RoleTables, RoleTextAbbreviations)
{
    for (const AbbreviationRow& row : kAbbreviations) {
        SCOPED_TRACE(testing::Message() << "role text \"" << std::wstring(row.roleText) << "\"");
        EXPECT_EQ(std::wstring(MSAAGetRoleAbbreviation(row.roleText)), row.abbreviation);
    }
}

TEST(RoleSet, HoldsExactlyItsRoles)
{
    // The members are 1, 10 and 64: both ends of the valid range and one role between them.
    constexpr MSAARoleSet kSet{ROLE_SYSTEM_TITLEBAR, ROLE_SYSTEM_CLIENT, ROLE_SYSTEM_OUTLINEBUTTON};
    // Fails at compile time if the constructor or Contains can no longer be evaluated in a
    // constant expression.
    static_assert(kSet.Contains(ROLE_SYSTEM_CLIENT), "usable in constant expressions");
    for (LONG role = -1; role <= 66; ++role) {
        SCOPED_TRACE(testing::Message() << "role " << role);
        const bool listed = role == ROLE_SYSTEM_TITLEBAR || role == ROLE_SYSTEM_CLIENT || role == ROLE_SYSTEM_OUTLINEBUTTON;
        EXPECT_EQ(kSet.Contains(role), listed);
    }
    // A role far out of range is answered with false and does not throw, unlike the constructor
    // below.
    EXPECT_FALSE(kSet.Contains(0x7FFFFFFF));
    // 65 is one past the last role. A set refuses such a member when it is built instead of
    // dropping it silently.
    EXPECT_THROW(MSAARoleSet({ROLE_SYSTEM_CLIENT, 65}), std::out_of_range);
}

struct GenericKeyRow {
    LONG role;
    const wchar_t* typeName;
    const wchar_t* key;
};

// The key is GENERIC@ and the upper-cased type name, except for role 9, which gives WINDOW
// whatever the name. Roles 0 and 9 both have the type name Panel, yet their keys differ:
// GENERIC@PANEL and GENERIC@WINDOW.
constexpr GenericKeyRow kGenericKeys[] = {
    {43, L"Button", L"GENERIC@BUTTON"},
    {44, L"CheckBox", L"GENERIC@CHECKBOX"},
    {46, L"ComboBox", L"GENERIC@COMBOBOX"},
    {37, L"PageTab", L"GENERIC@PAGETAB"},
    {34, L"ListItem", L"GENERIC@LISTITEM"},
    {0, L"Panel", L"GENERIC@PANEL"},
    // A type name beyond ASCII goes through the system's conversion.
    {0, L"Feld\u00e9", L"GENERIC@FELD\u00c9"},
    // The window role's key does not depend on the type name.
    {9, L"Panel", L"GENERIC@WINDOW"},
    {9, L"Dialog", L"GENERIC@WINDOW"},
};

TEST(GenericKey, UpperCasedTypeNameOrWindow)
{
    for (const GenericKeyRow& row : kGenericKeys) {
        SCOPED_TRACE(testing::Message() << "role " << row.role << " " << std::wstring(row.typeName));
        EXPECT_EQ(MSAAMakeGenericKey(row.role, row.typeName).Str(), row.key);
    }
}

}  // namespace
