/*
 * Answers questions about roles from two constant tables. The role table is indexed by role number
 * through FindRole, which gives a row or null, and each caller chooses its own answer for null:
 * the default type name, false or an empty text. A compile-time check keeps that indexing valid.
 * The abbreviation table is separate and is searched by text, so it also takes role texts that did
 * not come from the role table. The texts are returned as views without copying; only the action
 * kind is handed out as a string of its own.
 */
#include "msaa/role_tables.h"

#include <oleacc.h>

#include <iterator>

#include "base/ascii_case.h"

namespace zpMSAA {
namespace {

// One row per role. The role number is read by the order check alone; lookups rely on the row's
// position.
struct RoleVocabulary {
    LONG role;
    const wchar_t* typeName;
    const wchar_t* actionKind;  // null: the role records no action
    std::wstring_view englishText;
};

// The window role's row has the same text, so a caller cannot tell a window from an unlisted role
// by the type name.
constexpr const wchar_t kDefaultTypeName[] = L"Panel";

// The standard MSAA roles, in role order from 1: a role's row is found by its number. The
// window role is deliberately a "Panel": window items get their own type name from their
// window's styles. The English texts are those of the operating system in English.
constexpr RoleVocabulary kRoleVocabulary[] = {
    {ROLE_SYSTEM_TITLEBAR, L"TitleBar", nullptr, L"title bar"},
    {ROLE_SYSTEM_MENUBAR, L"MenuBar", nullptr, L"menu bar"},
    {ROLE_SYSTEM_SCROLLBAR, L"ScrollBar", nullptr, L"scroll bar"},
    {ROLE_SYSTEM_GRIP, L"Grip", nullptr, L"grip"},
    {ROLE_SYSTEM_SOUND, L"Sound", nullptr, L"sound"},
    {ROLE_SYSTEM_CURSOR, L"Cursor", nullptr, L"cursor"},
    {ROLE_SYSTEM_CARET, L"Caret", nullptr, L"caret"},
    {ROLE_SYSTEM_ALERT, L"Alert", nullptr, L"alert"},
    {ROLE_SYSTEM_WINDOW, L"Panel", nullptr, L"window"},
    {ROLE_SYSTEM_CLIENT, L"Client", nullptr, L"client"},
    {ROLE_SYSTEM_MENUPOPUP, L"Popup", nullptr, L"popup menu"},
    {ROLE_SYSTEM_MENUITEM, L"MenuItem", L"Click", L"menu item"},
    {ROLE_SYSTEM_TOOLTIP, L"ToolTip", nullptr, L"tool tip"},
    {ROLE_SYSTEM_APPLICATION, L"Application", nullptr, L"application"},
    {ROLE_SYSTEM_DOCUMENT, L"Document", nullptr, L"document"},
    {ROLE_SYSTEM_PANE, L"Pane", nullptr, L"pane"},
    {ROLE_SYSTEM_CHART, L"Chart", nullptr, L"chart"},
    {ROLE_SYSTEM_DIALOG, L"Dialog", nullptr, L"dialog"},
    {ROLE_SYSTEM_BORDER, L"Border", nullptr, L"border"},
    {ROLE_SYSTEM_GROUPING, L"Grouping", nullptr, L"grouping"},
    {ROLE_SYSTEM_SEPARATOR, L"Separator", nullptr, L"separator"},
    {ROLE_SYSTEM_TOOLBAR, L"ToolBar", nullptr, L"tool bar"},
    {ROLE_SYSTEM_STATUSBAR, L"StatusBar", nullptr, L"status bar"},
    {ROLE_SYSTEM_TABLE, L"Table", nullptr, L"table"},
    {ROLE_SYSTEM_COLUMNHEADER, L"ColumnHeader", nullptr, L"column header"},
    {ROLE_SYSTEM_ROWHEADER, L"RowHeader", nullptr, L"row header"},
    {ROLE_SYSTEM_COLUMN, L"Column", nullptr, L"column"},
    {ROLE_SYSTEM_ROW, L"Row", nullptr, L"row"},
    {ROLE_SYSTEM_CELL, L"Cell", nullptr, L"cell"},
    {ROLE_SYSTEM_LINK, L"Link", L"Click", L"link"},
    {ROLE_SYSTEM_HELPBALLOON, L"HelpBalloon", nullptr, L"help balloon"},
    {ROLE_SYSTEM_CHARACTER, L"Character", nullptr, L"character"},
    {ROLE_SYSTEM_LIST, L"List", nullptr, L"list"},
    {ROLE_SYSTEM_LISTITEM, L"ListItem", nullptr, L"list item"},
    {ROLE_SYSTEM_OUTLINE, L"Outline", nullptr, L"outline"},
    {ROLE_SYSTEM_OUTLINEITEM, L"OutlineItem", L"Click", L"outline item"},
    {ROLE_SYSTEM_PAGETAB, L"PageTab", nullptr, L"page tab"},
    {ROLE_SYSTEM_PROPERTYPAGE, L"PropertyPage", nullptr, L"property page"},
    {ROLE_SYSTEM_INDICATOR, L"Indicator", nullptr, L"indicator"},
    {ROLE_SYSTEM_GRAPHIC, L"Graphic", nullptr, L"graphic"},
    {ROLE_SYSTEM_STATICTEXT, L"Text", nullptr, L"text"},
    {ROLE_SYSTEM_TEXT, L"Edit", nullptr, L"editable text"},
    {ROLE_SYSTEM_PUSHBUTTON, L"Button", L"ClickButton", L"push button"},
    {ROLE_SYSTEM_CHECKBUTTON, L"CheckBox", L"Click", L"check box"},
    {ROLE_SYSTEM_RADIOBUTTON, L"RadioButton", L"Click", L"radio button"},
    {ROLE_SYSTEM_COMBOBOX, L"ComboBox", nullptr, L"combo box"},
    {ROLE_SYSTEM_DROPLIST, L"DropDown", nullptr, L"drop down"},
    {ROLE_SYSTEM_PROGRESSBAR, L"ProgressBar", nullptr, L"progress bar"},
    {ROLE_SYSTEM_DIAL, L"Dial", nullptr, L"dial"},
    {ROLE_SYSTEM_HOTKEYFIELD, L"HotKeyField", nullptr, L"hot key field"},
    {ROLE_SYSTEM_SLIDER, L"Slider", nullptr, L"slider"},
    {ROLE_SYSTEM_SPINBUTTON, L"SpinBox", nullptr, L"spin box"},
    {ROLE_SYSTEM_DIAGRAM, L"Diagram", nullptr, L"diagram"},
    {ROLE_SYSTEM_ANIMATION, L"Animation", nullptr, L"animation"},
    {ROLE_SYSTEM_EQUATION, L"Equation", nullptr, L"equation"},
    {ROLE_SYSTEM_BUTTONDROPDOWN, L"DropDownButton", L"Click", L"drop down button"},
    {ROLE_SYSTEM_BUTTONMENU, L"MenuButton", L"Click", L"menu button"},
    {ROLE_SYSTEM_BUTTONDROPDOWNGRID, L"GridDropDownButton", L"Click", L"grid drop down button"},
    {ROLE_SYSTEM_WHITESPACE, L"WhiteSpace", nullptr, L"white space"},
    {ROLE_SYSTEM_PAGETABLIST, L"TabList", nullptr, L"page tab list"},
    {ROLE_SYSTEM_CLOCK, L"Clock", nullptr, L"clock"},
    {ROLE_SYSTEM_SPLITBUTTON, L"SplitButton", L"Click", L"split button"},
    {ROLE_SYSTEM_IPADDRESS, L"IpAddress", nullptr, L"ip address"},
    {ROLE_SYSTEM_OUTLINEBUTTON, L"OutlineButton", L"Click", L"outline button"},
};

// Row i must hold role i + 1: row 0 is the title bar (1) and row 42 the push button (43). FindRole
// depends on this, because it never compares the role it was asked for with the one in the row.
constexpr bool IsInRoleOrder() noexcept
{
    for (size_t i = 0; i < std::size(kRoleVocabulary); ++i)
        if (kRoleVocabulary[i].role != static_cast<LONG>(i) + 1) return false;
    return true;
}
// Removing the grip row (4), for example, would put the sound role (5) at index 3, where 4 is
// expected, and the build would stop. A row missing at the very end passes the check; FindRole
// then treats that role as outside the table, since its upper bound follows the table's size.
static_assert(IsInRoleOrder(), "each role's row sits at its number");

// An empty abbreviation is an answer of its own: "window" has a row and becomes an empty text,
// while a text without a row comes back unchanged.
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

// The row of a role, or null when there is none. It points into constant data, so callers may keep
// it and never free it.
const RoleVocabulary* FindRole(LONG role) noexcept
{
    // Providers can report any number, so both ends are tested before the subtraction: 0, -1 and
    // 65 give null, 43 gives index 42. The size is cast to LONG to keep the comparison signed.
    if (role < 1 || role > static_cast<LONG>(std::size(kRoleVocabulary))) return nullptr;
    return &kRoleVocabulary[role - 1];
}

}  // namespace

std::wstring_view MSAAGetTypeName(LONG role) noexcept
{
    const RoleVocabulary* entry = FindRole(role);
    // Role 12 gives "MenuItem"; role 0 gives "Panel".
    return entry ? entry->typeName : kDefaultTypeName;
}

bool MSAAGetActionKind(LONG role, BaseKF::UniqueBstr& actionKind)
{
    const RoleVocabulary* entry = FindRole(role);
    // False covers two cases: a role outside the table and a listed role that records no action,
    // such as the slider. Both are settled before actionKind is assigned, which is what leaves the
    // caller's value untouched.
    if (!entry || !entry->actionKind) return false;
    // The caller gets its own copy, not a pointer into the table.
    actionKind = BaseKF::UniqueBstr::From(entry->actionKind);
    return true;
}

std::wstring_view MSAAGetEnglishRoleText(LONG role) noexcept
{
    const RoleVocabulary* entry = FindRole(role);
    // Unlike the type name, an unlisted role is recognisable here, since no row has an empty
    // English text.
    return entry ? entry->englishText : std::wstring_view();
}

// Given the result of MSAAGetEnglishRoleText, this works under any system language: role 43 gives
// "push button", which gives "btn". Given a text from the system, it abbreviates only where that
// text is English.
std::wstring_view MSAAGetRoleAbbreviation(std::wstring_view roleText)
{
    for (const RoleTextAbbreviation& row : kRoleTextAbbreviations)
        if (BaseKF::EqualIgnoringAsciiCase(row.roleText, roleText)) return row.abbreviation;
    // The caller must keep its text alive as long as it uses the result. An empty text matches no
    // row and so comes back empty, the same result as for "window".
    return roleText;
}

}  // namespace zpMSAA
