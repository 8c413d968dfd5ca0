#include "msaa/role_tables.h"

#include <map>

namespace {

struct RoleVocabulary {
    const wchar_t* typeName;
    const wchar_t* actionKind;  // null: the role records no action
};

constexpr const wchar_t kDefaultTypeName[] = L"Panel";

// Roles 1 to 64 are the standard MSAA roles. Role 9 (window) is deliberately a "Panel": window
// items get their own type name from their window's styles.
const std::map<LONG, RoleVocabulary> kRoleVocabulary = {
    {1, {L"TitleBar", nullptr}},
    {2, {L"MenuBar", nullptr}},
    {3, {L"ScrollBar", nullptr}},
    {4, {L"Grip", nullptr}},
    {5, {L"Sound", nullptr}},
    {6, {L"Cursor", nullptr}},
    {7, {L"Caret", nullptr}},
    {8, {L"Alert", nullptr}},
    {9, {L"Panel", nullptr}},
    {10, {L"Client", nullptr}},
    {11, {L"Popup", nullptr}},
    {12, {L"MenuItem", L"Click"}},
    {13, {L"ToolTip", nullptr}},
    {14, {L"Application", nullptr}},
    {15, {L"Document", nullptr}},
    {16, {L"Pane", nullptr}},
    {17, {L"Chart", nullptr}},
    {18, {L"Dialog", nullptr}},
    {19, {L"Border", nullptr}},
    {20, {L"Grouping", nullptr}},
    {21, {L"Separator", nullptr}},
    {22, {L"ToolBar", nullptr}},
    {23, {L"StatusBar", nullptr}},
    {24, {L"Table", nullptr}},
    {25, {L"ColumnHeader", nullptr}},
    {26, {L"RowHeader", nullptr}},
    {27, {L"Column", nullptr}},
    {28, {L"Row", nullptr}},
    {29, {L"Cell", nullptr}},
    {30, {L"Link", L"Click"}},
    {31, {L"HelpBalloon", nullptr}},
    {32, {L"Character", nullptr}},
    {33, {L"List", nullptr}},
    {34, {L"ListItem", nullptr}},
    {35, {L"Outline", nullptr}},
    {36, {L"OutlineItem", L"Click"}},
    {37, {L"PageTab", nullptr}},
    {38, {L"PropertyPage", nullptr}},
    {39, {L"Indicator", nullptr}},
    {40, {L"Graphic", nullptr}},
    {41, {L"Text", nullptr}},
    {42, {L"Edit", nullptr}},
    {43, {L"Button", L"ClickButton"}},
    {44, {L"CheckBox", L"Click"}},
    {45, {L"RadioButton", L"Click"}},
    {46, {L"ComboBox", nullptr}},
    {47, {L"DropDown", nullptr}},
    {48, {L"ProgressBar", nullptr}},
    {49, {L"Dial", nullptr}},
    {50, {L"HotKeyField", nullptr}},
    {51, {L"Slider", nullptr}},
    {52, {L"SpinBox", nullptr}},
    {53, {L"Diagram", nullptr}},
    {54, {L"Animation", nullptr}},
    {55, {L"Equation", nullptr}},
    {56, {L"DropDownButton", L"Click"}},
    {57, {L"MenuButton", L"Click"}},
    {58, {L"GridDropDownButton", L"Click"}},
    {59, {L"WhiteSpace", nullptr}},
    {60, {L"TabList", nullptr}},
    {61, {L"Clock", nullptr}},
    {62, {L"SplitButton", L"Click"}},
    {63, {L"IpAddress", nullptr}},
    {64, {L"OutlineButton", L"Click"}},
};

wchar_t AsciiLower(wchar_t c) noexcept
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

struct AsciiCaseLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const noexcept
    {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < common; ++i) {
            const wchar_t ca = AsciiLower(a[i]), cb = AsciiLower(b[i]);
            if (ca != cb) return ca < cb;
        }
        return a.size() < b.size();
    }
};

// Keyed by the English role texts of the operating system; under another language nothing
// matches and the role text stands for itself.
const std::map<std::wstring_view, std::wstring_view, AsciiCaseLess> kRoleTextAbbreviations = {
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
    const auto it = kRoleVocabulary.find(role);
    return it == kRoleVocabulary.end() ? nullptr : &it->second;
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
    const auto it = kRoleTextAbbreviations.find(roleText);
    return it == kRoleTextAbbreviations.end() ? roleText : it->second;
}
