// The generic list, combo box and tab list drivers end to end: the property objects that a
// list's, a combo box's and a tab list's script object lends (asked for by the engine through
// QueryInterface on the script object), and the drivers of the tree items, called through the
// engine's interfaces from the engine's thread on kit windows that run on their own GUI threads:
// a form with a list of simple items named "x of n" beside a scroll bar, a combo box whose
// drop-down is a pop-up window of its own, and a tab list with a client child.

#include "tests/roles_e2e/roles_form.h"

#include "zpOpenAppServices.h"

using namespace zpTest;
using zpFixtures::Location;

namespace {

// The location is left, top, width and height, while the drivers answer with edges: {62, 122, 130,
// 20} comes back as 62, 122, 192, 142.
ElementPtr SimpleItem(LONG role, const wchar_t* name, Location at, LONG state = 0)
{
    ElementPtr item = Element::Simple(role, std::wstring(name));
    item->location = at;
    item->state = state;
    return item;
}

// The same setup for an element made by Element::Object, used here for containers, buttons, tabs
// and the items of the pop-up.
ElementPtr FullItem(LONG role, const wchar_t* name, Location at, LONG state = 0)
{
    ElementPtr item = Element::Object(role, std::wstring(name));
    item->location = at;
    item->state = state;
    return item;
}

// Focus moves to the target among its siblings; an item below the list scrolls into view when
// it takes the focus; selection flags change the target's selection.
HRESULT ScrollingSelect(Element& target, LONG flags)
{
    // The siblings lose the focus before the target gets it, so one item of the list has it
    // afterwards. The loop covers the target too, which is why its own bit is set after it.
    if (flags & SELFLAG_TAKEFOCUS) {
        for (const ElementPtr& sibling : target.Parent()->Children()) sibling->state &= ~STATE_SYSTEM_FOCUSED;
        target.state |= STATE_SYSTEM_FOCUSED;
        // The form spans 50 to 550 vertically. Elder starts at 700, so taking the focus moves it
        // to 200, where a second look at its location finds it inside the window. Items that start
        // at 400 or above stay where they are.
        if (target.location && target.location->top > 400) target.location->top = 200;
    }
    // Adds to the selection without clearing the siblings, so several items can be selected at
    // once. If both flags are given, the removal comes last and wins.
    if (flags & SELFLAG_TAKESELECTION) target.state |= STATE_SYSTEM_SELECTED;
    if (flags & SELFLAG_REMOVESELECTION) target.state &= ~STATE_SYSTEM_SELECTED;
    return S_OK;
}

// Left edge of the fruit list; its items start 2 further right, at 62.
constexpr LONG kListLeft = 60;

// Holds the element trees and the two windows that show them. The form window serves the tree
// under client; the pop-up serves dropDownList, which is a tree of its own and no child of client.
// The tests change states and locations through the Run of the window concerned.
struct ListsForm {
    ElementPtr client;
    // The raw pointers lead into the tree under client. The tree keeps the elements alive, so they
    // are valid as long as client is and nobody removes the element.
    Element* fruits = nullptr;
    Element* scrollBar = nullptr;
    Element* country = nullptr;
    Element* open = nullptr;
    Element* spare = nullptr;
    Element* plain = nullptr;
    Element* sections = nullptr;
    Element* direct = nullptr;  // a selected list item of the tab list, and one of its client
    Element* stray = nullptr;
    Element* checks = nullptr;
    Element* picker = nullptr;
    Element* clear = nullptr;  // the picker's push button, before its drop-down button
    Element* drop = nullptr;
    std::unique_ptr<zpFixtures::FixtureWindow> window;
    std::unique_ptr<zpFixtures::FixtureWindow> dropDown;  // hidden until the combo box opens it
    ElementPtr dropDownList;

    ListsForm()
    {
        client = Element::Object(ROLE_SYSTEM_CLIENT, L"Lists");
        client->location = Location{50, 50, 600, 500};

        ElementPtr list = FullItem(ROLE_SYSTEM_LIST, L"Fruits", {kListLeft, 60, 150, 120},
                                   STATE_SYSTEM_MULTISELECTABLE | STATE_SYSTEM_FOCUSABLE);
        // Set on the list because its items are simple elements, which have no object of their own
        // and are reached through their parent; the target passed in is the item.
        list->select = ScrollingSelect;
        // The names say "of 5" although four are listed: the fifth, Elder, is added after the loop
        // with a location of its own.
        const wchar_t* names[] = {L"Apple, 1 of 5", L"Banana, 2 of 5", L"Cherry, 3 of 5", L"Dates, 4 of 5"};
        for (int i = 0; i < 4; ++i) {
            // Apple is selected and Banana has the focus. The property tests rely on these two
            // being items 0 and 1.
            const LONG state = i == 0 ? STATE_SYSTEM_SELECTED : i == 1 ? STATE_SYSTEM_FOCUSED : 0;
            // The tops are 62, 82, 102 and 122.
            list->Add(SimpleItem(ROLE_SYSTEM_LISTITEM, names[i], {kListLeft + 2, 62 + 20 * i, 130, 20}, state));
            // Added right after Banana, so the scroll bar is child 2 and the numbers of items and
            // children part from there: Cherry is item 2 but Children()[3], and Elder is item 4
            // but Children()[5].
            if (i == 1) scrollBar = list->Add(SimpleItem(ROLE_SYSTEM_SCROLLBAR, L"Vertical", {192, 60, 18, 120}));
        }
        // Below the window until it takes the focus.
        list->Add(SimpleItem(ROLE_SYSTEM_LISTITEM, L"Elder, 5 of 5", {kListLeft + 2, 700, 130, 20}));
        fruits = client->Add(list);

        ElementPtr combo = FullItem(ROLE_SYSTEM_COMBOBOX, L"Country", {300, 60, 200, 24});
        combo->Add(FullItem(ROLE_SYSTEM_TEXT, L"Country", {300, 60, 180, 24}));
        open = combo->Add(FullItem(ROLE_SYSTEM_PUSHBUTTON, L"Open", {480, 60, 20, 24}));
        // This list stays hidden and its items have no location. It answers the property calls
        // (count, text, selection), while the rectangles come from the separate pop-up window.
        ElementPtr countries = FullItem(ROLE_SYSTEM_LIST, L"Countries", {300, 84, 200, 60}, STATE_SYSTEM_INVISIBLE);
        for (const wchar_t* name : {L"Denmark", L"Norway", L"Sweden"}) countries->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, std::wstring(name)));
        // Sweden, so the selected index is 2.
        countries->Children()[2]->state = STATE_SYSTEM_SELECTED;
        combo->Add(countries);
        country = client->Add(combo);

        // A combo box without a list or a button: its own children are its items, and it opens itself.
        ElementPtr plainCombo = FullItem(ROLE_SYSTEM_COMBOBOX, L"Plain", {300, 150, 200, 24});
        for (const wchar_t* name : {L"A, 1 of 3", L"B, 2 of 3", L"C, 3 of 3"})
            plainCombo->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, std::wstring(name)));
        // Reports success and shows nothing, so a driver that opens this combo box finds no list
        // afterwards.
        plainCombo->doDefaultAction = [](Element&) { return S_OK; };
        plain = client->Add(plainCombo);

        // A list of the client itself, hidden until a test shows it.
        ElementPtr spareList = FullItem(ROLE_SYSTEM_LIST, L"Spare", {300, 300, 200, 60}, STATE_SYSTEM_INVISIBLE);
        for (int i = 0; i < 3; ++i)
            spareList->Add(SimpleItem(ROLE_SYSTEM_LISTITEM, L"Spare item", {301, 301 + 20 * i, 198, 20}));
        spare = client->Add(spareList);

        ElementPtr tabs = FullItem(ROLE_SYSTEM_PAGETABLIST, L"Sections", {300, 200, 300, 24});
        tabs->Add(FullItem(ROLE_SYSTEM_PAGETAB, L"General Tab", {300, 200, 90, 24}));
        // Sits between the two tabs as child 1, so "Tab 2" is tab 1 but Children()[2].
        tabs->Add(FullItem(ROLE_SYSTEM_SEPARATOR, L"", {390, 200, 4, 24}));
        tabs->Add(FullItem(ROLE_SYSTEM_PAGETAB, L"Tab 2", {394, 200, 90, 24}, STATE_SYSTEM_SELECTED));
        // A client child with a tab inside: the tab list is expected to count it after its own two
        // tabs, as number 2.
        ElementPtr tabClient = FullItem(ROLE_SYSTEM_CLIENT, L"Sections client", {300, 200, 300, 24});
        tabClient->Add(FullItem(ROLE_SYSTEM_PAGETAB, L"My Table", {484, 200, 90, 24}));
        // Together with "Direct" below, this shows how deep ClearSelection goes: both are selected
        // list items, but this one is a grandchild of the tab list.
        stray = tabClient->Add(FullItem(ROLE_SYSTEM_LISTITEM, L"Stray", {580, 200, 10, 24}, STATE_SYSTEM_SELECTED));
        // Becomes child 3 of the tab list; a test reaches "My Table" as
        // Children()[3]->Children()[0].
        tabs->Add(tabClient);
        direct = tabs->Add(FullItem(ROLE_SYSTEM_LISTITEM, L"Direct", {590, 200, 10, 24}, STATE_SYSTEM_SELECTED));
        sections = client->Add(tabs);

        // A list of items of each kind that counts, between them one that does not; two have the focus.
        ElementPtr checkList = FullItem(ROLE_SYSTEM_LIST, L"Checks", {60, 400, 150, 100},
                                        STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_EXTSELECTABLE);
        // Counted as items are Header 0, Opt A 1, Row 2 and Other 3. The static text between them
        // shifts the child numbers of the last two by one.
        checkList->Add(Element::Simple(ROLE_SYSTEM_COLUMNHEADER, std::wstring(L"Header")));
        checkList->Add(Element::Simple(ROLE_SYSTEM_CHECKBUTTON, std::wstring(L"Opt A, 1 of 2")));
        checkList->Add(Element::Simple(ROLE_SYSTEM_STATICTEXT, std::wstring(L"Note")));
        checkList->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, std::wstring(L"Row")))->state = STATE_SYSTEM_FOCUSED;
        checkList->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, std::wstring(L"Other")))->state = STATE_SYSTEM_FOCUSED;
        checks = client->Add(checkList);

        // A combo box with a push button before its drop-down button, and a list of two items
        // and a separator.
        ElementPtr pickerCombo = FullItem(ROLE_SYSTEM_COMBOBOX, L"Picker", {300, 400, 200, 24});
        // Comes first on purpose of the test: a driver that took the first button it met would
        // press this one, and the call counts would show it.
        clear = pickerCombo->Add(FullItem(ROLE_SYSTEM_PUSHBUTTON, L"Clear", {460, 400, 20, 24}));
        drop = pickerCombo->Add(FullItem(ROLE_SYSTEM_BUTTONDROPDOWN, L"Drop", {480, 400, 20, 24}));
        // Both succeed without showing a list, so only the number of calls tells which one was
        // pressed.
        for (Element* button : {clear, drop}) button->doDefaultAction = [](Element&) { return S_OK; };
        ElementPtr choices = FullItem(ROLE_SYSTEM_LIST, L"Choices", {300, 424, 200, 60}, STATE_SYSTEM_INVISIBLE);
        choices->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, std::wstring(L"One")));
        // Makes the two ways of counting differ: the list has two list items but three children.
        choices->Add(Element::Simple(ROLE_SYSTEM_SEPARATOR, std::wstring(L"")));
        choices->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, std::wstring(L"Two")));
        pickerCombo->Add(choices);
        picker = client->Add(pickerCombo);

        zpFixtures::WindowLayout layout;
        layout.className = L"ZpListsForm";
        layout.title = L"Lists form";
        layout.bounds = {50, 50, 600, 500};
        layout.client = client;
        zpFixtures::FrameParts parts;
        parts.titleBar = false;
        parts.systemMenu = false;
        layout.window = zpFixtures::MakeWindowObject(L"Lists form", parts, client);
        // The tree under client is complete at this point; the window is created last so that it
        // starts with finished elements.
        window = std::make_unique<zpFixtures::FixtureWindow>(layout);

        // The drop-down: a pop-up window whose window object is the list of the countries.
        dropDownList = FullItem(ROLE_SYSTEM_LIST, L"Country", {300, 84, 200, 60});
        // Unlike the items of the hidden list, these have locations: their tops are 85, 105 and
        // 125.
        for (int i = 0; i < 3; ++i) {
            const wchar_t* name = i == 0 ? L"Denmark" : i == 1 ? L"Norway" : L"Sweden";
            dropDownList->Add(FullItem(ROLE_SYSTEM_LISTITEM, name, {301, 85 + 20 * i, 198, 20}));
        }
        zpFixtures::WindowLayout popup;
        popup.className = L"ZpDropDown";
        popup.title = L"";
        // Starts hidden, so a test can tell that the driver really opened it: the default action
        // of the Open button is what shows it.
        popup.visible = false;
        popup.bounds = {300, 84, 200, 60};
        popup.window = dropDownList;
        dropDown = std::make_unique<zpFixtures::FixtureWindow>(popup);
        // The button's action needs the handle of the pop-up, so it can be set only after that
        // window exists. The lambda copies the handle and does not depend on this object.
        const HWND shown = dropDown->Hwnd();
        open->doDefaultAction = [shown](Element&) {
            // Shows the pop-up without activating it, so the active window stays the same.
            ShowWindow(shown, SW_SHOWNOACTIVATE);
            return S_OK;
        };
    }

    ~ListsForm()
    {
        // The windows go before the elements they serve. Left to the implicit order, which is the
        // reverse of the declarations, dropDownList would be released before its window. Resetting
        // a window that a test has already ended does nothing.
        dropDown.reset();
        window.reset();
    }
};

// Gives each test a fresh ListsForm and short ways to ask for properties and rectangles. The
// property interfaces are asked of an item's script object, the driver interfaces of the tree item
// itself.
class DriversEndToEnd : public FormEndToEnd {
protected:
    void SetUp() override
    {
        // The base class is set up first; the form has to exist before UseForm, which takes its
        // window handle.
        FormEndToEnd::SetUp();
        form_ = std::make_unique<ListsForm>();
        UseForm(form_->window->Hwnd(), L"ZpListsForm", L"Lists");
    }
    void TearDown() override
    {
        // The base class is torn down while the form's windows still exist; only then do they go.
        FormEndToEnd::TearDown();
        form_.reset();
    }

    // What the engine gets when it asks the script object of an item for a property interface.
    template <class T>
    ComPtr<T> PropertiesOf(const wchar_t* item)
    {
        // Null comes back both when there is no script object and when it does not lend the
        // interface, so a test can also check that an interface is missing.
        const ComPtr<IDispatch> script = ScriptOf(item);
        return script ? script.As<T>() : nullptr;
    }

    // The engine's view of a rectangle answer.
    struct RectAnswer {
        // Start values that a proper answer does not contain: 7 is neither VARIANT_TRUE (-1) nor
        // VARIANT_FALSE (0), and no window has the handle -1. An out value that the driver did not
        // write therefore stands out.
        HRESULT hr = E_UNEXPECTED;
        RECT rect{-1, -1, -1, -1};
        LONG_PTR window = -1;
        VARIANT_BOOL found = 7;
    };
    // Shared by the three drivers, whose rectangle methods take the same arguments; the method is
    // passed as a member pointer. If the item lacks the interface, the check fails and the answer
    // keeps E_UNEXPECTED, so the call goes on without using a null pointer.
    template <class Driver, class Method>
    static RectAnswer AskRect(IDispatch* item, Method method, LONG index)
    {
        RectAnswer a;
        const auto driver = ComPtr<IDispatch>(item).As<Driver>();
        EXPECT_TRUE(driver);
        if (driver)
            a.hr = (driver.Get()->*method)(index, &a.rect.left, &a.rect.top, &a.rect.right, &a.rect.bottom, &a.window,
                                           &a.found);
        return a;
    }
    RectAnswer ListItemRect(LONG index)
    {
        return AskRect<IzpGenericListDriver>(Item(L"Fruits").Get(), &IzpGenericListDriver::GetItemRect, index);
    }
    RectAnswer ComboItemRect(LONG index)
    {
        return AskRect<IzpGenericComboboxDriver>(Item(L"Country").Get(), &IzpGenericComboboxDriver::GetItemRect, index);
    }
    RectAnswer TabRect(LONG index)
    {
        return AskRect<IzpGenericTabListDriver>(Item(L"Sections").Get(), &IzpGenericTabListDriver::GetTabRect, index);
    }

    // Reads the handle from the window, so it must not be called once a test has reset that
    // window.
    LONG_PTR FormWindow() const { return reinterpret_cast<LONG_PTR>(form_->window->Hwnd()); }

    std::unique_ptr<ListsForm> form_;
};

// Rectangles are compared as text, so a failed check prints both with their four edges.
std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

ScopedVariant Index(LONG i) { return ScopedVariant::OfI4(i); }

// ---- List properties -----------------------------------------------------------------------------

TEST_F(DriversEndToEnd, ListPropertiesCountReadAndFindItems)
{
    const auto list = PropertiesOf<IzpGenericListProperties>(L"Fruits");
    ASSERT_TRUE(list) << "a list's script object lends the list properties";
    LONG count = -1;
    EXPECT_EQ(list->GetItemCount(&count), S_OK);
    EXPECT_EQ(count, 5) << "the scroll bar is no item";

    BaseKF::UniqueBstr text;
    // The name is "Apple, 1 of 5"; the position suffix is cut from the text.
    EXPECT_EQ(list->GetItemText(0, text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"Apple");
    EXPECT_EQ(list->GetItemText(2, text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"Cherry") << "numbered among the items only";
    // The first index outside the range 0 to 4 on either side.
    for (LONG index : {-1L, 5L}) EXPECT_EQ(list->GetItemText(index, text.Put()), E_INVALIDARG) << index;

    // Item 2 is Cherry, which is not selected, so a reference that is followed properly gives S_OK
    // and VARIANT_FALSE. The references hold the addresses of two and reference, so these locals
    // have to live until the calls below are done.
    ScopedVariant two = Index(2);
    ScopedVariant reference;
    reference.Ptr()->vt = VT_BYREF | VT_VARIANT;
    reference.Ptr()->pvarVal = two.Ptr();
    ScopedVariant referenceToReference;
    referenceToReference.Ptr()->vt = VT_BYREF | VT_VARIANT;
    referenceToReference.Ptr()->pvarVal = reference.Ptr();
    ScopedVariant unsignedZero;
    unsignedZero.Ptr()->vt = VT_UI4;
    unsignedZero.Ptr()->ulVal = 0;
    ScopedVariant unsignedHuge;
    unsignedHuge.Ptr()->vt = VT_UI4;
    // Read as a signed 32-bit number this would be negative, read as unsigned it is far past the
    // end; it has to be refused either way.
    unsignedHuge.Ptr()->ulVal = 0x80000000u;
    struct Case {
        const char* label;
        ScopedVariant item;
        HRESULT hr;
        VARIANT_BOOL selected;
    };
    // An item that is not found leaves the caller's value as it was.
    constexpr VARIANT_BOOL kUntouched = 7;
    // The text cases pin down the lookup by name: it compares with the shortened name, exactly and
    // with regard to case. "Apple" is found, while "apple" and the full "Apple, 1 of 5" are not.
    const Case cases[] = {
        {"text", ScopedVariant::OfString(L"Apple"), S_OK, VARIANT_TRUE},
        {"text of an unselected item", ScopedVariant::OfString(L"Banana"), S_OK, VARIANT_FALSE},
        {"text in another case", ScopedVariant::OfString(L"apple"), E_INVALIDARG, kUntouched},
        {"text with the suffix", ScopedVariant::OfString(L"Apple, 1 of 5"), E_INVALIDARG, kUntouched},
        {"index", Index(0), S_OK, VARIANT_TRUE},
        {"unsigned index", unsignedZero, S_OK, VARIANT_TRUE},
        {"reference to an index", reference, S_OK, VARIANT_FALSE},
        {"reference to a reference", referenceToReference, S_OK, VARIANT_FALSE},
        {"negative index", Index(-1), E_INVALIDARG, kUntouched},
        {"index past the end", Index(5), E_INVALIDARG, kUntouched},
        {"unsigned index of 2^31", unsignedHuge, E_INVALIDARG, kUntouched},
        {"empty", ScopedVariant(), E_INVALIDARG, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Set anew for each case, so that a value left by the case before cannot pass for an
        // answer.
        VARIANT_BOOL selected = 7;
        EXPECT_EQ(list->GetItemSelected(c.item.Get(), &selected), c.hr);
        EXPECT_EQ(selected, c.selected);
    }

    // Starts at -7 because -1 is a real answer, the one for a list without a focused item.
    LONG focused = -7;
    EXPECT_EQ(list->GetFocusedIndex(&focused), S_OK);
    EXPECT_EQ(focused, 1);
    VARIANT_BOOL multi = VARIANT_FALSE;
    EXPECT_EQ(list->GetMultiSelect(&multi), S_OK);
    EXPECT_EQ(multi, VARIANT_TRUE);
    // Banana is the one item with the focus, so clearing its state leaves none. The same
    // properties object is asked again and has to see the change.
    form_->window->Run([&] { form_->fruits->Children()[1]->state = 0; });
    EXPECT_EQ(list->GetFocusedIndex(&focused), S_OK);
    EXPECT_EQ(focused, -1) << "no focused item";
    EXPECT_EQ(list->GetItemCount(nullptr), E_POINTER);
}

TEST_F(DriversEndToEnd, ComboboxPropertiesReadTheListBelowIt)
{
    const auto combo = PropertiesOf<IzpGenericComboboxProperties>(L"Country");
    ASSERT_TRUE(combo);
    LONG count = -1;
    // The combo box itself also has three children (text, button and list), so the count alone
    // does not show which element was read; the text "Norway" and the selected index do.
    EXPECT_EQ(combo->GetItemCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    BaseKF::UniqueBstr text;
    EXPECT_EQ(combo->GetItemText(1, text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"Norway");
    LONG selected = -7;
    EXPECT_EQ(combo->GetSelectedIndex(&selected), S_OK);
    EXPECT_EQ(selected, 2);
    // The list below the combo box does not make it lend the list interface.
    EXPECT_FALSE(PropertiesOf<IzpGenericListProperties>(L"Country")) << "a combo box is no list";
}

TEST_F(DriversEndToEnd, AComboboxWithoutAListIsItsOwnList)
{
    const auto combo = PropertiesOf<IzpGenericComboboxProperties>(L"Plain");
    ASSERT_TRUE(combo);
    LONG count = -1;
    EXPECT_EQ(combo->GetItemCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    BaseKF::UniqueBstr text;
    EXPECT_EQ(combo->GetItemText(1, text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"B");
    LONG selected = -7;
    EXPECT_EQ(combo->GetSelectedIndex(&selected), S_OK);
    EXPECT_EQ(selected, -1) << "no selected item";

    // Without a button the combo box is opened itself; nothing shows a list of three.
    const RectAnswer a = AskRect<IzpGenericComboboxDriver>(Item(L"Plain").Get(), &IzpGenericComboboxDriver::GetItemRect, 0);
    // S_FALSE is a success code, so a caller has to look at found to learn that there is no
    // rectangle.
    EXPECT_EQ(a.hr, S_FALSE);
    EXPECT_EQ(a.found, VARIANT_FALSE);
    EXPECT_EQ(form_->plain->Calls(Member::DoDefaultAction), 1);
}

TEST_F(DriversEndToEnd, ListItemsAreListItemsCheckButtonsAndColumnHeaders)
{
    const auto list = PropertiesOf<IzpGenericListProperties>(L"Checks");
    ASSERT_TRUE(list);
    LONG count = -1;
    EXPECT_EQ(list->GetItemCount(&count), S_OK);
    EXPECT_EQ(count, 4) << "the static text is no item";
    // "Opt A, 1 of 2" loses its suffix, just as a list item does.
    const wchar_t* texts[] = {L"Header", L"Opt A", L"Row", L"Other"};
    for (LONG i = 0; i < 4; ++i) {
        BaseKF::UniqueBstr text;
        EXPECT_EQ(list->GetItemText(i, text.Put()), S_OK);
        EXPECT_EQ(text.Str(), texts[i]) << i;
    }
    LONG focused = -7;
    EXPECT_EQ(list->GetFocusedIndex(&focused), S_OK);
    // Row is child 3 but item 2, because the static text is passed over. Other has the focus as
    // well and must not be reported.
    EXPECT_EQ(focused, 2) << "the first focused item";
    VARIANT_BOOL multi = VARIANT_TRUE;
    EXPECT_EQ(list->GetMultiSelect(&multi), S_OK);
    EXPECT_EQ(multi, VARIANT_FALSE) << "selectable one at a time, or a range";
}

TEST_F(DriversEndToEnd, TheFirstSelectedItemAndTheFirstSelectedTabAreReported)
{
    // B and C are both selected now. In the tab list "Tab 2" is selected from the start, so with
    // these two changes all three tabs are, and the lowest number has to win.
    form_->window->Run([&] {
        form_->plain->Children()[1]->state = STATE_SYSTEM_SELECTED;
        form_->plain->Children()[2]->state = STATE_SYSTEM_SELECTED;
        form_->sections->Children()[0]->state = STATE_SYSTEM_SELECTED;
        form_->sections->Children()[3]->Children()[0]->state = STATE_SYSTEM_SELECTED;
    });
    LONG selected = -7;
    EXPECT_EQ(PropertiesOf<IzpGenericComboboxProperties>(L"Plain")->GetSelectedIndex(&selected), S_OK);
    EXPECT_EQ(selected, 1);
    selected = -7;
    EXPECT_EQ(PropertiesOf<IzpGenericTabListProperties>(L"Sections")->GetSelectedTab(&selected), S_OK);
    EXPECT_EQ(selected, 0);
}

// ---- List driver ---------------------------------------------------------------------------------

TEST_F(DriversEndToEnd, ListItemRectangles)
{
    RectAnswer a = ListItemRect(3);
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.found, VARIANT_TRUE);
    EXPECT_EQ(Show(a.rect), Show(RECT{62, 122, 192, 142})) << "the fourth list item; the scroll bar does not count";
    EXPECT_EQ(a.window, FormWindow());
    EXPECT_EQ(form_->fruits->Calls(Member::Select), 0) << "inside the window: no focus";

    // Elder reaches down to 720, below the form, so the driver gives it the focus. ScrollingSelect
    // then moves it to 200, and the answer shows the new place instead of 700.
    a = ListItemRect(4);
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(Show(a.rect), Show(RECT{62, 200, 192, 220})) << "focused, then measured again";
    // Child 5 is item 4, since the scroll bar takes a child number. The call is counted on the
    // item, not on the list.
    EXPECT_EQ(form_->fruits->Children()[5]->Calls(Member::Select), 1);

    for (LONG index : {-1L, 5L}) {
        a = ListItemRect(index);
        EXPECT_EQ(a.hr, E_INVALIDARG) << index;
        EXPECT_EQ(a.found, VARIANT_FALSE);
        EXPECT_EQ(a.window, FormWindow()) << "the window out value is set first";
    }

    // A location that cannot be read counts as all zeros.
    form_->fruits->Children()[0]->Inject(Member::Location, Fault::FailCode);
    // Makes reading Apple's location fail. The answer is still S_OK with a rectangle of zeros,
    // which differs from the -1 start values and so was written by the driver.
    a = ListItemRect(0);
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.found, VARIANT_TRUE);
    EXPECT_EQ(Show(a.rect), Show(RECT{}));

    const auto driver = Item(L"Fruits").As<IzpGenericListDriver>();
    // The edges and the window may be null, so a caller can ask just whether the item has a
    // rectangle.
    VARIANT_BOOL found = 7;
    EXPECT_EQ(driver->GetItemRect(0, nullptr, nullptr, nullptr, nullptr, nullptr, &found), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE) << "only found is required";
    EXPECT_EQ(driver->GetItemRect(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

TEST_F(DriversEndToEnd, AnItemOnTheWindowsEdgeIsInsideIt)
{
    // The edges are taken from the real window, since the items below have to touch them exactly.
    RECT bounds{};
    ASSERT_TRUE(GetWindowRect(form_->window->Hwnd(), &bounds));
    form_->window->Run([&] {
        // Apple ends exactly at the right and bottom edges, and Banana starts exactly at the left
        // and top ones. One unit further out would make the driver scroll by giving the focus,
        // which the last check rules out.
        form_->fruits->Children()[0]->location = Location{bounds.right - 130, bounds.bottom - 20, 130, 20};
        form_->fruits->Children()[1]->location = Location{bounds.left, bounds.top, 130, 20};
    });
    for (LONG index : {0L, 1L}) {
        const RectAnswer a = ListItemRect(index);
        EXPECT_EQ(a.hr, S_OK) << index;
        EXPECT_EQ(a.found, VARIANT_TRUE) << index;
    }
    EXPECT_EQ(Show(ListItemRect(0).rect), Show(RECT{bounds.right - 130, bounds.bottom - 20, bounds.right, bounds.bottom}));
    EXPECT_EQ(form_->fruits->Calls(Member::Select), 0) << "each bound is inclusive: no focus";
}

TEST_F(DriversEndToEnd, ClearSelectionDeselectsTheListItems)
{
    // Cherry joins Apple, so there are two selections to remove, with the scroll bar lying between
    // them.
    form_->window->Run([&] { form_->fruits->Children()[3]->state |= STATE_SYSTEM_SELECTED; });
    EXPECT_EQ(Item(L"Fruits").As<IzpGenericListDriver>()->ClearSelection(), S_OK);
    const auto list = PropertiesOf<IzpGenericListProperties>(L"Fruits");
    // The result is read back through the properties, so the removal has to have reached the
    // elements and not just returned S_OK.
    for (LONG i = 0; i < 5; ++i) {
        VARIANT_BOOL selected = 7;
        EXPECT_EQ(list->GetItemSelected(Index(i).Get(), &selected), S_OK);
        EXPECT_EQ(selected, VARIANT_FALSE) << i;
    }
    EXPECT_EQ(form_->scrollBar->Calls(Member::Select), 0) << "only list items are deselected";

    // The element's own children only, not those of its client child.
    EXPECT_EQ(Item(L"Sections").As<IzpGenericListDriver>()->ClearSelection(), S_OK);
    // The tab list is asked for the list driver here. Direct is its own child and is deselected;
    // Stray lies one level deeper, below the client child, and is left alone.
    EXPECT_EQ(form_->direct->Calls(Member::Select), 1);
    EXPECT_EQ(form_->stray->Calls(Member::Select), 0);
}

// ---- Combo box driver ----------------------------------------------------------------------------

TEST_F(DriversEndToEnd, ComboboxOpensItsDropDownAndReportsTheItem)
{
    // Norway starts at 301, 105 and is 198 by 20, so its edges are 301, 105, 499 and 125. The path
    // is the Open button, the pop-up it shows, the focus on the item and then its location.
    const RectAnswer a = ComboItemRect(1);
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.found, VARIANT_TRUE);
    EXPECT_EQ(Show(a.rect), Show(RECT{301, 105, 499, 125}));
    EXPECT_EQ(a.window, reinterpret_cast<LONG_PTR>(form_->dropDown->Hwnd())) << "the pop-up that shows the list";
    EXPECT_EQ(form_->open->Calls(Member::DoDefaultAction), 1);
    EXPECT_EQ(form_->dropDownList->Children()[1]->Calls(Member::Select), 1) << "the item took the focus";
}

TEST_F(DriversEndToEnd, ComboboxWaitsUntilTheItemStopsMoving)
{
    // The driver is expected to read the location until two reads in a row agree. The range of
    // reads is exact where the item settles and wide where time ends the wait, because the number
    // that fits into a second depends on the machine.
    struct Case {
        const char* label;
        long moves;  // reads after which the item stays where it is
        long minReads, maxReads;
        bool grows = false;  // it grows in height instead of moving down
    } cases[] = {
        {"settles after three moves", 3, 4, 4},  // the fourth read agrees with the third
        {"keeps moving: about a second of reads, 100 ms apart", 1000, 5, 12},
        {"settles after growing three times", 3, 4, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Stays valid over the loop, as dropDownList keeps the item.
        Element* norway = form_->dropDownList->Children()[1].get();
        long reads = 0;
        form_->dropDown->Run([&] {
            // The case before has moved or stretched the item, so it starts from the same place
            // again.
            norway->location = Location{301, 105, 198, 20};
            // Runs as part of the read, so the first read already sees the change. With three
            // moves the reads give 106, 107, 108 and 108, and the fourth ends the wait.
            norway->onLocationRead = [&reads, &c](Element& e) {
                if (reads++ < c.moves) (c.grows ? e.location->height : e.location->top) += 1;
            };
        });
        const RectAnswer a = ComboItemRect(1);
        // The hook refers to reads and c, which end with this round, so it has to be taken off
        // before they do.
        form_->dropDown->Run([&] { norway->onLocationRead = nullptr; });
        EXPECT_EQ(a.hr, S_OK);
        EXPECT_GE(reads, c.minReads);
        EXPECT_LE(reads, c.maxReads);
        // The item changes on each read until the moves are used up. With 4 reads and 3 moves that
        // is 3: the top goes from 105 to 108, or in the growing case the height from 20 to 23.
        const LONG change = static_cast<LONG>(std::min(reads, c.moves));
        const LONG top = c.grows ? 105 : 105 + change;
        const LONG height = c.grows ? 20 + change : 20;
        EXPECT_EQ(Show(a.rect), Show(RECT{301, top, 499, top + height})) << "the last location read";
    }
}

TEST_F(DriversEndToEnd, ComboboxChecksTheIndexOnlyOnceOpen)
{
    for (LONG index : {3L, -1L}) {
        const RectAnswer a = ComboItemRect(index);
        EXPECT_EQ(a.hr, E_INVALIDARG) << index;
        EXPECT_EQ(a.found, VARIANT_FALSE);
    }
    // Two refused indexes and two openings: the refusal comes after the button was pressed, not
    // before.
    EXPECT_EQ(form_->open->Calls(Member::DoDefaultAction), 2);
}

TEST_F(DriversEndToEnd, ComboboxPassesOverAPopupOfAnotherCountAndFallsBackToItsClient)
{
    // The button opens nothing; a shown pop-up holds a list of four.
    form_->window->Run([&] { form_->open->doDefaultAction = [](Element&) { return S_OK; }; });
    // Four items against the three of the combo box's own list: the difference in number is what
    // makes the driver pass over this window.
    ElementPtr other = FullItem(ROLE_SYSTEM_LIST, L"Other", {10, 10, 50, 50});
    for (int i = 0; i < 4; ++i) other->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"x"));
    zpFixtures::WindowLayout layout;
    layout.className = L"ZpOtherPopup";
    layout.bounds = {10, 10, 50, 50};
    layout.window = other;
    // Declared after the layout and the list, so at the end of the test the window goes before
    // them.
    zpFixtures::FixtureWindow otherPopup(layout);

    RectAnswer a = ComboItemRect(0);
    // At this point the spare list is still hidden, and a hidden list does not count as a place to
    // find the item.
    EXPECT_EQ(a.hr, S_FALSE) << "no shown list of three";
    EXPECT_EQ(a.found, VARIANT_FALSE);
    EXPECT_EQ(a.window, FormWindow());

    // Spare has three items, as many as the combo box's list, so once visible it is accepted. It
    // lies in the form, which is why the form's window is reported.
    form_->window->Run([&] { form_->spare->state &= ~STATE_SYSTEM_INVISIBLE; });
    a = ComboItemRect(2);
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.found, VARIANT_TRUE);
    // The third spare item starts at 301 + 40 = 341 and is 20 high.
    EXPECT_EQ(Show(a.rect), Show(RECT{301, 341, 499, 361})) << "the visible list of the combo box's client";
    EXPECT_EQ(a.window, FormWindow());
}

TEST_F(DriversEndToEnd, ComboboxReadsNoEntryPastTheEndOfTheDropDown)
{
    // The drop-down claims three children but lists two.
    form_->dropDown->Run([&] {
        // Takes Sweden out, then adds one to the claimed number: 2 + 1 = 3 still matches the combo
        // box's list, so the pop-up is accepted. Index 2 passes the claimed count but has no entry
        // behind it, and the driver has to refuse it.
        form_->dropDownList->Children()[2]->Remove();
        form_->dropDownList->extraChildCount = 1;
        form_->dropDownList->childrenVia = zpFixtures::ChildrenVia::Enumerator;
    });
    const RectAnswer a = ComboItemRect(2);
    EXPECT_EQ(a.hr, E_INVALIDARG);
    EXPECT_EQ(a.found, VARIANT_FALSE);
}

TEST_F(DriversEndToEnd, ComboboxOpensByItsDropDownButtonAndCountsEveryChildOfItsList)
{
    LONG count = -1;
    EXPECT_EQ(PropertiesOf<IzpGenericComboboxProperties>(L"Picker")->GetItemCount(&count), S_OK);
    EXPECT_EQ(count, 2) << "the properties count list items";

    // Nothing shows the list; the separator counts for the driver, so the index 2 is in range.
    const RectAnswer a = AskRect<IzpGenericComboboxDriver>(Item(L"Picker").Get(), &IzpGenericComboboxDriver::GetItemRect, 2);
    EXPECT_EQ(a.hr, S_FALSE);
    EXPECT_EQ(a.found, VARIANT_FALSE);
    EXPECT_EQ(form_->drop->Calls(Member::DoDefaultAction), 1) << "the drop-down button opens it";
    EXPECT_EQ(form_->clear->Calls(Member::DoDefaultAction), 0);
    EXPECT_EQ(form_->picker->Calls(Member::DoDefaultAction), 0);
    // Asked last because a refused index opens the combo box too, which would change the number of
    // calls checked above.
    EXPECT_EQ(AskRect<IzpGenericComboboxDriver>(Item(L"Picker").Get(), &IzpGenericComboboxDriver::GetItemRect, 3).hr,
              E_INVALIDARG);
}

// ---- A window without a native object model ------------------------------------------------------

TEST_F(DriversEndToEnd, AWindowWithoutANativeObjectModelHasNoNativeObject)
{
    const ComPtr<IDispatch> script = Script(Root());
    ASSERT_TRUE(script);
    ScopedVariant native;
    EXPECT_EQ(CallByName(script.Get(), L"NativeObject", DISPATCH_PROPERTYGET, nullptr, &native), S_OK);
    // The Show for rectangles in this file hides the one in zpTest from a plain call, so the name
    // is qualified.
    EXPECT_EQ(zpTest::Show(native), L"<nothing>");
}

// ---- Tab list ------------------------------------------------------------------------------------

TEST_F(DriversEndToEnd, TabListPropertiesCountTheTabsOfTheElementAndItsClient)
{
    const auto tabs = PropertiesOf<IzpGenericTabListProperties>(L"Sections");
    ASSERT_TRUE(tabs);
    LONG count = -1;
    EXPECT_EQ(tabs->GetTabCount(&count), S_OK);
    EXPECT_EQ(count, 3) << "the separator is no tab; the client child's tab is";
    LONG selected = -7;
    EXPECT_EQ(tabs->GetSelectedTab(&selected), S_OK);
    // "Tab 2" follows "General Tab"; the separator between them takes no number.
    EXPECT_EQ(selected, 1);
    struct Case {
        LONG index;
        HRESULT hr;
        const wchar_t* text;
    } cases[] = {
        {0, S_OK, L"General "}, {1, S_OK, L"Tab 2"}, {2, S_OK, L"My "}, {3, E_INVALIDARG, L""}, {-1, E_INVALIDARG, L""},
    };
    // The expected texts stop where "Tab" begins inside a name: "General Tab" gives "General "
    // with its space, and "My Table" gives "My ". A name that starts with "Tab" stays whole. A
    // refused index leaves an empty text.
    for (const Case& c : cases) {
        BaseKF::UniqueBstr text;
        EXPECT_EQ(tabs->GetTabText(c.index, text.Put()), c.hr) << c.index;
        EXPECT_EQ(text.Str(), c.text) << c.index;
    }
    // Child 2 is "Tab 2", the one tab that is selected.
    form_->window->Run([&] { form_->sections->Children()[2]->state = 0; });
    EXPECT_EQ(tabs->GetSelectedTab(&selected), S_OK);
    EXPECT_EQ(selected, -1) << "no selected tab";
}

TEST_F(DriversEndToEnd, TabTextNeedsTheWindowsThread)
{
    // Taken while the window still exists, so it is the later calls, not this one, that meet the
    // missing thread.
    const auto tabs = PropertiesOf<IzpGenericTabListProperties>(L"Sections");
    ASSERT_TRUE(tabs);
    form_->window.reset();
    BaseKF::UniqueBstr text;
    EXPECT_EQ(tabs->GetTabText(0, text.Put()), RPC_E_TIMEOUT) << "no thread to run on";
    // Index 0 is valid and gets as far as the thread; -1 is turned down without needing one, so
    // the two errors differ although the window is gone for both.
    EXPECT_EQ(tabs->GetTabText(-1, text.Put()), E_INVALIDARG) << "refused before the thread is chosen";
    EXPECT_EQ(tabs->GetTabText(0, nullptr), E_POINTER);
}

TEST_F(DriversEndToEnd, TabRectangles)
{
    // "My Table" starts at 484 and is 90 wide, so it ends at 574. With three tabs in all, index 3
    // below is the first one out of range.
    RectAnswer a = TabRect(2);
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.found, VARIANT_TRUE);
    EXPECT_EQ(Show(a.rect), Show(RECT{484, 200, 574, 224})) << "the client child's tab";
    EXPECT_EQ(a.window, FormWindow());
    a = TabRect(3);
    EXPECT_EQ(a.hr, E_INVALIDARG);
}

}  // namespace
