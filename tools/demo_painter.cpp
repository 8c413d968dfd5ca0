/*
 * Draws a window's client area from its element tree by replacing the window procedure.
 * AttachDemoPainter stores the tree's root and the previous procedure as window properties;
 * PainterProc answers paint and print messages through PaintClient, which walks the tree and picks
 * a drawing function by role, and passes other messages on. Element locations are read as screen
 * coordinates and converted while painting, so the tree must be placed first. The root is a plain
 * pointer, so the tree must live as long as the window.
 */
#include "tools/demo_painter.h"

#include <oleacc.h>

#include <string>
#include <unordered_map>

namespace zpInspect {
namespace {

using zpFixtures::Element;

constexpr wchar_t kRootProperty[] = L"zpDemoPainterRoot";
constexpr wchar_t kOldProcProperty[] = L"zpDemoPainterProc";

using PaintFunction = void (*)(HDC, const Element&, RECT);

std::wstring NameOf(const Element& e) { return e.name.value_or(L""); }
// True when at least one of the bits is set, not necessarily all of them.
bool Has(const Element& e, LONG bits) { return (e.state & bits) != 0; }

// List item names carry their position ("Apple, 1 of 4"); the control shows only the text.
std::wstring ShownText(const Element& e)
{
    std::wstring name = NameOf(e);
    // Searching from the end keeps commas inside the text: "Nuts, mixed, 2 of 4" is shown as
    // "Nuts, mixed".
    const size_t comma = name.rfind(L", ");
    if (e.role == ROLE_SYSTEM_LISTITEM && comma != std::wstring::npos) name.resize(comma);
    return name;
}

void Text(HDC dc, const std::wstring& text, RECT r, UINT format, COLORREF color = GetSysColor(COLOR_BTNTEXT))
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    // DT_SINGLELINE is required for DT_VCENTER to work, and DT_NOPREFIX shows an ampersand as
    // itself.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_SINGLELINE | DT_NOPREFIX);
}

// System colour brushes belong to the system and must not be deleted.
void Fill(HDC dc, RECT r, int colorIndex) { FillRect(dc, &r, GetSysColorBrush(colorIndex)); }

void Sunken(HDC dc, RECT r)
{
    Fill(dc, r, COLOR_WINDOW);
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
}

void PaintStatic(HDC dc, const Element& e, RECT r) { Text(dc, NameOf(e), r, DT_LEFT | DT_VCENTER); }

void PaintButton(HDC dc, const Element& e, RECT r)
{
    // The black frame takes the outermost pixel, and the button is drawn inside the shrunken
    // rectangle.
    if (Has(e, STATE_SYSTEM_DEFAULT)) {
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&r, -1, -1);
    }
    if (!e.name) {  // the nameless move buttons show arrows only
        const bool up = e.description == std::wstring(L"Move up");
        DrawFrameControl(dc, &r, DFC_SCROLL, up ? DFCS_SCROLLUP : DFCS_SCROLLDOWN);
        return;
    }
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
    const bool disabled = Has(e, STATE_SYSTEM_UNAVAILABLE);
    Text(dc, NameOf(e), r, DT_CENTER | DT_VCENTER, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
}

void PaintCheckable(HDC dc, const Element& e, RECT r, UINT kind)
{
    // A box of 14 by 14 pixels, centred in the layout's rows of 20 (3 above, 3 below); the text
    // starts 6 pixels after it.
    RECT box = {r.left, r.top + 3, r.left + 14, r.top + 17};
    UINT state = kind;
    if (Has(e, STATE_SYSTEM_CHECKED)) state |= DFCS_CHECKED;
    // Replaces the kind instead of adding to it: the mixed look is a button type of its own, drawn
    // with the checked flag.
    if (Has(e, STATE_SYSTEM_MIXED)) state = DFCS_BUTTON3STATE | DFCS_CHECKED;
    DrawFrameControl(dc, &box, DFC_BUTTON, state);
    r.left += 20;
    Text(dc, NameOf(e), r, DT_LEFT | DT_VCENTER);
}

void PaintCheckBox(HDC dc, const Element& e, RECT r) { PaintCheckable(dc, e, r, DFCS_BUTTONCHECK); }
void PaintRadio(HDC dc, const Element& e, RECT r) { PaintCheckable(dc, e, r, DFCS_BUTTONRADIO); }

void PaintEdit(HDC dc, const Element& e, RECT r)
{
    Sunken(dc, r);
    InflateRect(&r, -4, 0);
    Text(dc, e.value.value_or(L""), r, DT_LEFT | DT_VCENTER);
}

void PaintCombo(HDC dc, const Element& e, RECT r)
{
    Sunken(dc, r);
    // Matches the combo box's button element: with the box at 96, 66 and 220 wide, this gives x
    // 296 to 314 and y 68 to 88. It is drawn pushed because the list is open.
    RECT button = {r.right - 20, r.top + 2, r.right - 2, r.bottom - 2};
    DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_PUSHED);
    RECT text = {r.left + 4, r.top, button.left, r.bottom};
    Text(dc, e.value.value_or(L""), text, DT_LEFT | DT_VCENTER);
}

// Only the background; the items are drawn later, when PaintTree reaches the children.
void PaintList(HDC dc, const Element&, RECT r) { Sunken(dc, r); }

void PaintItem(HDC dc, const Element& e, RECT r)
{
    if (Has(e, STATE_SYSTEM_SELECTED)) Fill(dc, r, COLOR_HIGHLIGHT);
    r.left += 4;
    Text(dc, ShownText(e), r, DT_LEFT | DT_VCENTER,
         GetSysColor(Has(e, STATE_SYSTEM_SELECTED) ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
}

void PaintOutlineItem(HDC dc, const Element& e, RECT r)
{
    // A box of 9 by 9 pixels with its centre at offset 4. LineTo leaves out its end point, so a
    // stroke from 2 to 7 covers five pixels evenly around the centre. The horizontal stroke alone
    // reads as minus, and the vertical one makes it a plus.
    RECT box = {r.left + 2, r.top + 5, r.left + 11, r.top + 14};
    const bool expandable = Has(e, STATE_SYSTEM_EXPANDED | STATE_SYSTEM_COLLAPSED);
    if (expandable) {
        FrameRect(dc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
        MoveToEx(dc, box.left + 2, box.top + 4, nullptr);
        LineTo(dc, box.right - 2, box.top + 4);
        if (Has(e, STATE_SYSTEM_COLLAPSED)) {
            MoveToEx(dc, box.left + 4, box.top + 2, nullptr);
            LineTo(dc, box.left + 4, box.bottom - 2);
        }
    }
    // Items without a box are indented too, so texts on one level line up and the highlight does
    // not cover the box.
    r.left += 14;
    PaintItem(dc, e, r);
}

void PaintTab(HDC dc, const Element& e, RECT r)
{
    // The selected tab stands two pixels taller. No tab gets a bottom edge, so it looks joined to
    // the page.
    if (!Has(e, STATE_SYSTEM_SELECTED)) r.top += 2;
    Fill(dc, r, COLOR_BTNFACE);
    DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    Text(dc, NameOf(e), r, DT_CENTER | DT_VCENTER);
}

void PaintMenuBar(HDC dc, const Element&, RECT r)
{
    Fill(dc, r, COLOR_MENU);
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_BOTTOM);
}

void PaintMenuItem(HDC dc, const Element& e, RECT r) { Text(dc, NameOf(e), r, DT_CENTER | DT_VCENTER); }

// Roles missing here, such as the client or the tab list, draw nothing themselves, but their
// children are still visited. The demo windows paint on separate GUI threads; initialising a local
// static is thread-safe, and the map is only read afterwards.
const std::unordered_map<LONG, PaintFunction>& Painters()
{
    static const std::unordered_map<LONG, PaintFunction> painters = {
        {ROLE_SYSTEM_STATICTEXT, PaintStatic},    {ROLE_SYSTEM_PUSHBUTTON, PaintButton},
        {ROLE_SYSTEM_CHECKBUTTON, PaintCheckBox}, {ROLE_SYSTEM_RADIOBUTTON, PaintRadio},
        {ROLE_SYSTEM_TEXT, PaintEdit},            {ROLE_SYSTEM_COMBOBOX, PaintCombo},
        {ROLE_SYSTEM_LIST, PaintList},            {ROLE_SYSTEM_OUTLINE, PaintList},
        {ROLE_SYSTEM_LISTITEM, PaintItem},        {ROLE_SYSTEM_OUTLINEITEM, PaintOutlineItem},
        {ROLE_SYSTEM_PAGETAB, PaintTab},          {ROLE_SYSTEM_MENUBAR, PaintMenuBar},
        {ROLE_SYSTEM_MENUITEM, PaintMenuItem},
    };
    return painters;
}

// Parents first, so that items are drawn over their containers.
void PaintTree(HDC dc, HWND window, const Element& e)
{
    // Hides the whole subtree, not just this element.
    if (Has(e, STATE_SYSTEM_INVISIBLE)) return;
    // A combo box draws its parts itself.
    if (e.Parent() && e.Parent()->role == ROLE_SYSTEM_COMBOBOX) return;
    const auto painter = Painters().find(e.role);
    if (painter != Painters().end() && e.location) {
        // The system menu shares the menu bar's role, but its rectangle ends at client y = 0,
        // above the visible client area.
        POINT topLeft = {e.location->left, e.location->top};
        ScreenToClient(window, &topLeft);
        painter->second(dc, e, RECT{topLeft.x, topLeft.y, topLeft.x + e.location->width, topLeft.y + e.location->height});
    }
    for (const zpFixtures::ElementPtr& child : e.Children()) PaintTree(dc, window, *child);
}

void PaintClient(HWND window, HDC dc)
{
    RECT client = {};
    GetClientRect(window, &client);
    // Covers the entire client area, which is why PainterProc can skip WM_ERASEBKGND. Without a
    // root, this background is all that is drawn.
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    if (const auto* root = static_cast<const Element*>(GetPropW(window, kRootProperty))) PaintTree(dc, window, *root);
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK PainterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read first, because the WM_NCDESTROY branch removes the property and the final call still
    // needs the procedure.
    const auto oldProc = reinterpret_cast<WNDPROC>(GetPropW(window, kOldProcProperty));
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without it, Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(window, &ps);
        PaintClient(window, dc);
        EndPaint(window, &ps);
        return 0;
    }
    // The caller supplies the device context, so there is no BeginPaint or EndPaint. This is how
    // the window can be drawn into a picture.
    if (message == WM_PRINTCLIENT) {
        PaintClient(window, reinterpret_cast<HDC>(wParam));
        return 0;
    }
    // Reports the background as erased, which avoids a flash before PaintClient fills it.
    if (message == WM_ERASEBKGND) return 1;
    // The window's last message: properties have to be removed before the window is gone. The
    // message still goes on to the old procedure for its own clean-up.
    if (message == WM_NCDESTROY) {
        RemovePropW(window, kRootProperty);
        RemovePropW(window, kOldProcProperty);
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
    }
    return CallWindowProcW(oldProc, window, message, wParam, lParam);
}

}  // namespace

// Call once per window, on its GUI thread. A second call would record PainterProc as its own
// predecessor and forwarding would not end; on another thread, a message could arrive after the
// procedure is replaced but before the old one is stored.
void AttachDemoPainter(HWND window, const zpFixtures::ElementPtr& root)
{
    SetPropW(window, kRootProperty, root.get());
    const LONG_PTR oldProc = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PainterProc));
    SetPropW(window, kOldProcProperty, reinterpret_cast<HANDLE>(oldProc));
}

}  // namespace zpInspect
