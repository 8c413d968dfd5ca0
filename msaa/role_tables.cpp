#include "msaa/role_tables.h"

#include <oleacc.h>

#include <iterator>

namespace zpMSAA {
namespace {

struct RoleVocabulary {
    LONG role;
    const wchar_t* typeName;
    const wchar_t* actionKind;  // null: the role records no action
};

constexpr const wchar_t kDefaultTypeName[] = L"Panel";

// The standard MSAA roles, in role order from 1: a role's row is found by its number. The
// window role is deliberately a "Panel": window items get their own type name from their
// window's styles.
constexpr RoleVocabulary kRoleVocabulary[] = {
    {ROLE_SYSTEM_TITLEBAR, L"TitleBar", nullptr},
    {ROLE_SYSTEM_MENUBAR, L"MenuBar", nullptr},
    {ROLE_SYSTEM_SCROLLBAR, L"ScrollBar", nullptr},
    {ROLE_SYSTEM_GRIP, L"Grip", nullptr},
    {ROLE_SYSTEM_SOUND, L"Sound", nullptr},
    {ROLE_SYSTEM_CURSOR, L"Cursor", nullptr},
    {ROLE_SYSTEM_CARET, L"Caret", nullptr},
    {ROLE_SYSTEM_ALERT, L"Alert", nullptr},
    {ROLE_SYSTEM_WINDOW, L"Panel", nullptr},
    {ROLE_SYSTEM_CLIENT, L"Client", nullptr},
    {ROLE_SYSTEM_MENUPOPUP, L"Popup", nullptr},
    {ROLE_SYSTEM_MENUITEM, L"MenuItem", L"Click"},
    {ROLE_SYSTEM_TOOLTIP, L"ToolTip", nullptr},
    {ROLE_SYSTEM_APPLICATION, L"Application", nullptr},
    {ROLE_SYSTEM_DOCUMENT, L"Document", nullptr},
    {ROLE_SYSTEM_PANE, L"Pane", nullptr},
    {ROLE_SYSTEM_CHART, L"Chart", nullptr},
    {ROLE_SYSTEM_DIALOG, L"Dialog", nullptr},
    {ROLE_SYSTEM_BORDER, L"Border", nullptr},
    {ROLE_SYSTEM_GROUPING, L"Grouping", nullptr},
    {ROLE_SYSTEM_SEPARATOR, L"Separator", nullptr},
    {ROLE_SYSTEM_TOOLBAR, L"ToolBar", nullptr},
    {ROLE_SYSTEM_STATUSBAR, L"StatusBar", nullptr},
    {ROLE_SYSTEM_TABLE, L"Table", nullptr},
    {ROLE_SYSTEM_COLUMNHEADER, L"ColumnHeader", nullptr},
    {ROLE_SYSTEM_ROWHEADER, L"RowHeader", nullptr},
    {ROLE_SYSTEM_COLUMN, L"Column", nullptr},
    {ROLE_SYSTEM_ROW, L"Row", nullptr},
    {ROLE_SYSTEM_CELL, L"Cell", nullptr},
    {ROLE_SYSTEM_LINK, L"Link", L"Click"},
    {ROLE_SYSTEM_HELPBALLOON, L"HelpBalloon", nullptr},
    {ROLE_SYSTEM_CHARACTER, L"Character", nullptr},
    {ROLE_SYSTEM_LIST, L"List", nullptr},
    {ROLE_SYSTEM_LISTITEM, L"ListItem", nullptr},
    {ROLE_SYSTEM_OUTLINE, L"Outline", nullptr},
    {ROLE_SYSTEM_OUTLINEITEM, L"OutlineItem", L"Click"},
    {ROLE_SYSTEM_PAGETAB, L"PageTab", nullptr},
    {ROLE_SYSTEM_PROPERTYPAGE, L"PropertyPage", nullptr},
    {ROLE_SYSTEM_INDICATOR, L"Indicator", nullptr},
    {ROLE_SYSTEM_GRAPHIC, L"Graphic", nullptr},
    {ROLE_SYSTEM_STATICTEXT, L"Text", nullptr},
    {ROLE_SYSTEM_TEXT, L"Edit", nullptr},
    {ROLE_SYSTEM_PUSHBUTTON, L"Button", L"ClickButton"},
    {ROLE_SYSTEM_CHECKBUTTON, L"CheckBox", L"Click"},
    {ROLE_SYSTEM_RADIOBUTTON, L"RadioButton", L"Click"},
    {ROLE_SYSTEM_COMBOBOX, L"ComboBox", nullptr},
    {ROLE_SYSTEM_DROPLIST, L"DropDown", nullptr},
    {ROLE_SYSTEM_PROGRESSBAR, L"ProgressBar", nullptr},
    {ROLE_SYSTEM_DIAL, L"Dial", nullptr},
    {ROLE_SYSTEM_HOTKEYFIELD, L"HotKeyField", nullptr},
    {ROLE_SYSTEM_SLIDER, L"Slider", nullptr},
    {ROLE_SYSTEM_SPINBUTTON, L"SpinBox", nullptr},
    {ROLE_SYSTEM_DIAGRAM, L"Diagram", nullptr},
    {ROLE_SYSTEM_ANIMATION, L"Animation", nullptr},
    {ROLE_SYSTEM_EQUATION, L"Equation", nullptr},
    {ROLE_SYSTEM_BUTTONDROPDOWN, L"DropDownButton", L"Click"},
    {ROLE_SYSTEM_BUTTONMENU, L"MenuButton", L"Click"},
    {ROLE_SYSTEM_BUTTONDROPDOWNGRID, L"GridDropDownButton", L"Click"},
    {ROLE_SYSTEM_WHITESPACE, L"WhiteSpace", nullptr},
    {ROLE_SYSTEM_PAGETABLIST, L"TabList", nullptr},
    {ROLE_SYSTEM_CLOCK, L"Clock", nullptr},
    {ROLE_SYSTEM_SPLITBUTTON, L"SplitButton", L"Click"},
    {ROLE_SYSTEM_IPADDRESS, L"IpAddress", nullptr},
    {ROLE_SYSTEM_OUTLINEBUTTON, L"OutlineButton", L"Click"},
};

constexpr bool IsInRoleOrder() noexcept
{
    for (size_t i = 0; i < std::size(kRoleVocabulary); ++i)
        if (kRoleVocabulary[i].role != static_cast<LONG>(i) + 1) return false;
    return true;
}
static_assert(IsInRoleOrder(), "each role's row sits at its number");

wchar_t AsciiLower(wchar_t c) noexcept
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool EqualIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

struct RoleTextAbbreviation {
    std::wstring_view roleText;
    std::wstring_view abbreviation;
};

// Keyed by the English role texts of the operating system; under another language nothing
// matches and the role text stands for itself.
constexpr RoleTextAbbreviation kRoleTextAbbreviations[] = {
    {L"unknown", L""},
    {L"window", L""},
    {L"push button", L"btn"},
    {L"check box", L"cb"},
    {L"scroll bar", L"sb"},
    {L"menu bar", L"mb"},
    {L"menu item", L"mi"},
    {L"client", L"cl"},
    {L"grouping", L"gr"},
    {L"tool bar", L"tb"},
    {L"popup menu", L"pm"},
    {L"page tab", L"pt"},
    {L"radio button", L"rb"},
};

const RoleVocabulary* FindRole(LONG role) noexcept
{
    if (role < 1 || role > static_cast<LONG>(std::size(kRoleVocabulary))) return nullptr;
    return &kRoleVocabulary[role - 1];
}

}  // namespace

BaseKF::UniqueBstr MSAAGetTypeName(LONG role)
{
    const RoleVocabulary* entry = FindRole(role);
    return BaseKF::UniqueBstr::From(entry ? entry->typeName : kDefaultTypeName);
}

bool MSAAGetActionKind(LONG role, BaseKF::UniqueBstr& actionKind)
{
    const RoleVocabulary* entry = FindRole(role);
    if (!entry || !entry->actionKind) return false;
    actionKind = BaseKF::UniqueBstr::From(entry->actionKind);
    return true;
}

std::wstring_view MSAAGetRoleAbbreviation(std::wstring_view roleText)
{
    for (const RoleTextAbbreviation& row : kRoleTextAbbreviations)
        if (EqualIgnoringAsciiCase(row.roleText, roleText)) return row.abbreviation;
    return roleText;
}

}  // namespace zpMSAA
