/*
 * Describes two windows as element trees and then runs them as real windows. MakeDemoDescription
 * lays out elements relative to each client area; DemoApplication creates the windows in order,
 * and on each one shifts the tree to screen coordinates, attaches the painter and forces a
 * repaint. The shift changes the shared trees in place, so it may happen once per description, and
 * the dialog has to be placed before the drop-down, whose position is read from the dialog's combo
 * box. The painter keeps a plain pointer to each tree, so the description must outlive the
 * windows.
 */
#include "tools/demo_dialog.h"

#include <oleacc.h>

#include "tools/demo_painter.h"

namespace zpInspect {
namespace {

using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Location;

// The styles serve twice, for creating the window and for computing its outer size in WindowSize;
// both uses must agree or the client area misses its planned size.
constexpr DWORD kDialogStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kDropDownStyle = WS_POPUP | WS_BORDER;
constexpr LONG kClientWidth = 560;
constexpr LONG kClientHeight = 420;
// The menu bar is part of the painted client area, not a Win32 menu, so the controls below start
// at y = 32 to leave this strip free.
constexpr LONG kMenuBarHeight = 22;

constexpr LONG kFocusable = STATE_SYSTEM_FOCUSABLE;
constexpr LONG kSelectable = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;

// One control of the layout: its element, placed relative to the client area.
struct Control {
    LONG role;
    // No value means a nameless element, which the painter treats differently from one with a
    // name.
    std::optional<std::wstring> name;
    Location at;
    LONG state = 0;
    // Chooses Element::Simple over Element::Object. This layout uses it for list items, tabs and
    // menu items, none of which gets children.
    bool simple = false;
};

// Hands the new element to its parent and returns a plain pointer for further changes, valid while
// the tree lives.
Element* Add(Element* parent, const Control& c)
{
    ElementPtr e = c.simple ? Element::Simple(c.role, c.name) : Element::Object(c.role, c.name);
    e->location = c.at;
    e->state = c.state;
    return parent->Add(std::move(e));
}

// List items are named as list boxes name them: "text, i of n".
void AddListItems(Element* list, const std::vector<std::wstring>& texts, size_t selected, Location first)
{
    const size_t n = texts.size();
    for (size_t i = 0; i < n; ++i) {
        const std::wstring name = texts[i] + L", " + std::to_wstring(i + 1) + L" of " + std::to_wstring(n);
        // Rows stack downwards by the height of the first: with first.top 126 and height 20, the
        // item at index 3 starts at 126 + 3 * 20 = 186.
        Location at = first;
        at.top += static_cast<LONG>(i) * first.height;
        LONG state = kSelectable;
        if (i == selected) state |= STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSED;
        Add(list, {ROLE_SYSTEM_LISTITEM, name, at, state, true});
    }
}

// Besides the tree, hands back its combo box through the parameter. That pointer does not own the
// element and is good only while the returned tree exists.
ElementPtr MakeDialogClient(const Element*& combo)
{
    ElementPtr client = Element::Object(ROLE_SYSTEM_CLIENT, std::wstring(L"Order options"));
    client->location = Location{0, 0, kClientWidth, kClientHeight};
    Element* c = client.get();

    Add(c, {ROLE_SYSTEM_STATICTEXT, L"Customer:", {12, 36, 80, 18}});
    Element* customer = Add(c, {ROLE_SYSTEM_TEXT, L"Customer", {96, 32, 220, 24}, kFocusable | STATE_SYSTEM_FOCUSED});
    customer->value = L"Ada Lovelace";

    Add(c, {ROLE_SYSTEM_STATICTEXT, L"Country:", {12, 70, 80, 18}});
    // Expanded, with a button that says "Close", because the drop-down list is shown as the second
    // window all along.
    Element* country = Add(c, {ROLE_SYSTEM_COMBOBOX, L"Country", {96, 66, 220, 24}, kFocusable | STATE_SYSTEM_EXPANDED});
    country->value = L"Norway";
    Element* countryText = Add(country, {ROLE_SYSTEM_TEXT, L"Country", {98, 68, 196, 20}, kFocusable});
    countryText->value = L"Norway";
    Element* open = Add(country, {ROLE_SYSTEM_PUSHBUTTON, L"Close", {296, 68, 18, 20}});
    open->defaultAction = L"Close";
    combo = country;

    // The three tabs fill the strip exactly: 70 + 70 + 68 = 208.
    Element* tabs = Add(c, {ROLE_SYSTEM_PAGETABLIST, L"Sections", {340, 32, 208, 24}});
    Add(tabs, {ROLE_SYSTEM_PAGETAB, L"General", {340, 32, 70, 24}, kSelectable | STATE_SYSTEM_SELECTED, true});
    Add(tabs, {ROLE_SYSTEM_PAGETAB, L"Shipping", {410, 32, 70, 24}, kSelectable, true});
    Add(tabs, {ROLE_SYSTEM_PAGETAB, L"Payment", {480, 32, 68, 24}, kSelectable, true});

    // The three check boxes cover the checked, mixed and unchecked states.
    Add(c, {ROLE_SYSTEM_CHECKBUTTON, L"Gift wrap", {352, 66, 180, 20}, kFocusable | STATE_SYSTEM_CHECKED});
    Add(c, {ROLE_SYSTEM_CHECKBUTTON, L"Express delivery", {352, 90, 180, 20}, kFocusable | STATE_SYSTEM_MIXED});
    Add(c, {ROLE_SYSTEM_CHECKBUTTON, L"Newsletter", {352, 114, 180, 20}, kFocusable});
    Add(c, {ROLE_SYSTEM_RADIOBUTTON, L"Standard", {352, 142, 180, 20}, kFocusable | STATE_SYSTEM_CHECKED});
    Add(c, {ROLE_SYSTEM_RADIOBUTTON, L"Priority", {352, 166, 180, 20}, kFocusable});

    Add(c, {ROLE_SYSTEM_STATICTEXT, L"Items:", {12, 104, 80, 18}});
    Element* items = Add(c, {ROLE_SYSTEM_LIST, L"Items", {12, 124, 150, 110}, kFocusable | STATE_SYSTEM_MULTISELECTABLE});
    AddListItems(items, {L"Apple", L"Banana", L"Cherry", L"Dates"}, 1, {14, 126, 130, 20});
    // A second selection beside "Banana", without the focus, which the multi-select list allows.
    // The index counts list items, so it relies on running before or after the scroll bar is
    // appended at the end, not put in front.
    items->Children()[3]->state |= STATE_SYSTEM_SELECTED;
    Add(items, {ROLE_SYSTEM_SCROLLBAR, L"Vertical", {146, 124, 16, 110}, STATE_SYSTEM_INVISIBLE});
    // Move-up and move-down arrows: buttons without names.
    Add(c, {ROLE_SYSTEM_PUSHBUTTON, std::nullopt, {166, 150, 24, 24}, kFocusable})->description = L"Move up";
    Add(c, {ROLE_SYSTEM_PUSHBUTTON, std::nullopt, {166, 180, 24, 24}, kFocusable})->description = L"Move down";

    Add(c, {ROLE_SYSTEM_STATICTEXT, L"Categories:", {196, 104, 100, 18}});
    Element* outline = Add(c, {ROLE_SYSTEM_OUTLINE, L"Categories", {196, 124, 130, 110}, kFocusable});
    // Nesting is by parent, indentation by coordinates: the children of "Fruit" sit 16 pixels
    // further right, and "Vegetables" continues at 186, where "Berries" ends.
    Element* fruit = Add(outline, {ROLE_SYSTEM_OUTLINEITEM, L"Fruit", {200, 126, 120, 20}, kSelectable | STATE_SYSTEM_EXPANDED});
    Add(fruit, {ROLE_SYSTEM_OUTLINEITEM, L"Citrus", {216, 146, 104, 20}, kSelectable});
    Add(fruit, {ROLE_SYSTEM_OUTLINEITEM, L"Berries", {216, 166, 104, 20}, kSelectable | STATE_SYSTEM_SELECTED});
    Add(outline, {ROLE_SYSTEM_OUTLINEITEM, L"Vegetables", {200, 186, 120, 20}, kSelectable | STATE_SYSTEM_COLLAPSED});

    Add(c, {ROLE_SYSTEM_STATICTEXT, L"Coupon:", {12, 254, 80, 18}});
    Element* coupon = Add(c, {ROLE_SYSTEM_TEXT, L"Coupon", {96, 250, 140, 24}, kFocusable});
    // Present but empty, which differs from an element that has no value at all.
    coupon->value = L"";
    // Shares role and name with the dialog's default button further down; position and state tell
    // them apart.
    Add(c, {ROLE_SYSTEM_PUSHBUTTON, L"OK", {242, 250, 50, 24}, kFocusable});
    Add(c, {ROLE_SYSTEM_STATICTEXT, L"Total: 42.00 EUR", {12, 296, 200, 18}});

    Add(c, {ROLE_SYSTEM_PUSHBUTTON, L"OK", {296, 380, 80, 26}, kFocusable | STATE_SYSTEM_DEFAULT});
    Add(c, {ROLE_SYSTEM_PUSHBUTTON, L"Cancel", {384, 380, 80, 26}, kFocusable});
    Add(c, {ROLE_SYSTEM_PUSHBUTTON, L"Help", {472, 380, 76, 26}, kFocusable | STATE_SYSTEM_UNAVAILABLE});
    return client;
}

// Looks at direct children only and returns the first match, or null. The name is needed as well
// as the role because the system menu is a menu bar too; a nameless child does not match.
ElementPtr FindChild(const ElementPtr& parent, LONG role, const wchar_t* name)
{
    for (const ElementPtr& child : parent->Children())
        if (child->role == role && child->name == name) return child;
    return nullptr;
}

// AdjustWindowRectEx grows the client rectangle outwards, leaving left and top at or below zero,
// so the size is taken from differences. The position comes back as 0, 0 for the caller to fill
// in. FALSE means no Win32 menu is counted.
Location WindowSize(DWORD style, LONG clientWidth, LONG clientHeight)
{
    RECT r = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    return {0, 0, r.right - r.left, r.bottom - r.top};
}

// Adds to the stored locations, so a second run would move the tree twice. An element without a
// location is passed over, but its children still move.
void Offset(Element& e, LONG dx, LONG dy)
{
    if (e.location) {
        e.location->left += dx;
        e.location->top += dy;
    }
    for (const ElementPtr& child : e.Children()) Offset(*child, dx, dy);
}

Location FromRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// Moves the description's client-relative layout to the screen and lays the frame parts over
// the window (GUI thread).
void PlaceOnScreen(HWND window, const DemoWindowDescription& d)
{
    RECT windowRect = {};
    GetWindowRect(window, &windowRect);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    Element& frame = *d.layout.window;
    frame.location = FromRect(windowRect);
    for (const ElementPtr& part : frame.Children()) {
        // These two hold client-relative layouts and are shifted below. Skipping the menu bar here
        // also keeps it from being taken for the system menu, which has the same role.
        if (part == d.layout.client || part == d.menuBar) continue;
        if (part->role == ROLE_SYSTEM_TITLEBAR)
            part->location = Location{windowRect.left, windowRect.top, windowRect.right - windowRect.left,
                                      origin.y - windowRect.top};
        else if (part->role == ROLE_SYSTEM_MENUBAR)  // the system menu, at the title bar's left end
            part->location = Location{windowRect.left, windowRect.top, origin.y - windowRect.top, origin.y - windowRect.top};
    }
    // The menu bar hangs under the frame, not under the client, so the two shifts do not touch the
    // same element.
    Offset(*d.layout.client, origin.x, origin.y);
    if (d.menuBar) Offset(*d.menuBar, origin.x, origin.y);
}

}  // namespace

DemoDescription MakeDemoDescription()
{
    DemoDescription demo;

    DemoWindowDescription dialog;
    const Element* combo = nullptr;
    ElementPtr client = MakeDialogClient(combo);
    zpFixtures::FrameParts parts;
    parts.menuBar = true;
    dialog.layout.window = zpFixtures::MakeWindowObject(L"Order options", parts, client);
    dialog.layout.client = client;
    // Found again by name because MakeWindowObject creates the bar itself when parts.menuBar is
    // set.
    dialog.menuBar = FindChild(dialog.layout.window, ROLE_SYSTEM_MENUBAR, L"Application");
    dialog.menuBar->location = Location{0, 0, kClientWidth, kMenuBarHeight};
    Element* bar = dialog.menuBar.get();
    Add(bar, {ROLE_SYSTEM_MENUITEM, L"File", {4, 2, 40, 18}, kFocusable, true});
    Add(bar, {ROLE_SYSTEM_MENUITEM, L"Edit", {46, 2, 40, 18}, kFocusable, true});
    Add(bar, {ROLE_SYSTEM_MENUITEM, L"View", {88, 2, 44, 18}, kFocusable | STATE_SYSTEM_CHECKED, true});
    Add(bar, {ROLE_SYSTEM_MENUITEM, L"Help", {134, 2, 40, 18}, kFocusable, true});
    dialog.layout.className = L"zpDemoDialog";
    dialog.layout.title = L"Order options";
    dialog.layout.style = kDialogStyle;
    dialog.layout.bounds = WindowSize(kDialogStyle, kClientWidth, kClientHeight);
    dialog.layout.bounds.left = 120;
    dialog.layout.bounds.top = 80;
    demo.windows.push_back(std::move(dialog));

    DemoWindowDescription dropDown;
    ElementPtr list = Element::Object(ROLE_SYSTEM_LIST, std::wstring(L"Country"));
    // Height 62 is three rows of 20 plus one pixel above and below; width 220 equals the combo
    // box's, with rows of 218 inside.
    list->location = Location{0, 0, 220, 62};
    list->state = kFocusable;
    AddListItems(list.get(), {L"Denmark", L"Norway", L"Sweden"}, 1, {1, 1, 218, 20});
    zpFixtures::FrameParts none;
    none.titleBar = false;
    none.systemMenu = false;
    dropDown.layout.window = zpFixtures::MakeWindowObject(L"", none, list);
    dropDown.layout.client = list;
    dropDown.layout.className = L"zpDemoDropDown";
    dropDown.layout.title = L"";
    dropDown.layout.style = kDropDownStyle;
    dropDown.layout.bounds = WindowSize(kDropDownStyle, 220, 62);
    // Still valid although the dialog's description was moved into the vector: the move hands over
    // the tree's pointers and leaves the elements where they are.
    dropDown.anchor = combo;
    demo.windows.push_back(std::move(dropDown));
    return demo;
}

DemoApplication::DemoApplication(DemoDescription description) : description_(std::move(description))
{
    for (DemoWindowDescription& d : description_.windows) {
        if (d.anchor && d.anchor->location) {
            // Still relative to the dialog's client area: the dialog was placed already, so
            // its client element carries the screen offset.
            const Location& combo = *d.anchor->location;
            // The position must be set before the window is created from d.layout. If the combo
            // box, 24 high, now lies at 224, 177 on the screen, the list opens at 224, 201.
            d.layout.bounds.left = combo.left;
            d.layout.bounds.top = combo.top + combo.height;
        }
        auto window = std::make_unique<zpFixtures::FixtureWindow>(d.layout);
        const HWND hwnd = window->Hwnd();
        // Placement comes before painting, since the painter expects screen coordinates. It must
        // also be complete before the loop goes on, because the next window reads its anchor from
        // this tree. The reference to d stays valid as the vector is not resized.
        window->Run([hwnd, &d] {
            PlaceOnScreen(hwnd, d);
            AttachDemoPainter(hwnd, d.layout.window);
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        });
        windows_.push_back(std::move(window));
    }
}

// Pops from the back because a vector does not promise an order when it destroys its elements.
// description_ is a member that goes after this body, so the trees are still there while the
// windows close.
DemoApplication::~DemoApplication()
{
    // The drop-down goes first, as a pop-up goes before its owner.
    while (!windows_.empty()) windows_.pop_back();
}

// Same order as the description: the dialog, then the drop-down.
std::vector<HWND> DemoApplication::Windows() const
{
    std::vector<HWND> result;
    for (const auto& w : windows_) result.push_back(w->Hwnd());
    return result;
}

}  // namespace zpInspect
