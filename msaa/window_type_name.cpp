/*
 * Replaces the general type names "Client" and "Panel" by one derived from the window's styles;
 * any other name is returned as given. The rule table is tried first, then the popup style, then
 * whether the window has a parent.
 */
#include "msaa/window_type_name.h"

namespace zpMSAA {
namespace {

enum class StyleKind { Extended, Plain };

struct StyleRule {
    StyleKind kind;
    DWORD mask;  // every bit must be set
    const wchar_t* typeName;
};

// Tested in order; the first match wins.
constexpr StyleRule kStyleRules[] = {
    {StyleKind::Extended, WS_EX_DLGMODALFRAME, L"Dialog"},
    {StyleKind::Extended, WS_EX_TOOLWINDOW, L"ToolWindow"},
    {StyleKind::Extended, WS_EX_MDICHILD, L"MDIWindow"},
    {StyleKind::Plain, WS_POPUP | WS_BORDER | WS_SYSMENU, L"Popup"},
};

constexpr const wchar_t kPanel[] = L"Panel";
constexpr const wchar_t kForm[] = L"Form";

}  // namespace

std::wstring_view MSAAGetWindowTypeName(std::wstring_view typeName, HWND window, bool* plainPopup) noexcept
{
    if (plainPopup) *plainPopup = false;
    if (typeName != L"Client" && typeName != L"Panel") return typeName;

    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    for (const StyleRule& rule : kStyleRules) {
        const DWORD bits = rule.kind == StyleKind::Extended ? exStyle : style;
        // With a mask of several bits, one is not enough: a popup with a border but no system menu
        // fails the "Popup" rule and becomes a plain popup below.
        if ((bits & rule.mask) == rule.mask) return rule.typeName;
    }
    if (style & WS_POPUP) {
        if (plainPopup) *plainPopup = true;
        return kPanel;
    }
    // Popups have returned by now, so GetParent cannot give an owner window here, only a real
    // parent.
    return GetParent(window) ? kPanel : kForm;
}

}  // namespace zpMSAA
