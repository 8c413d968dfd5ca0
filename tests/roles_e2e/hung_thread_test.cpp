// A window whose GUI thread stops pumping, as the engine meets it through the real plug-in's
// tree module: every engine-facing call (listing, Exists, identification, geometry, the script
// object's members, the list, combo box and tab list properties and drivers) gives its failure
// within the start-wait time-out plus a margin, no withdrawn step reaches the provider later,
// and the same call works again once the thread pumps. And a provider that blocks inside a
// call: the engine thread that called it waits until it returns, while other engine threads
// and other windows go on.
// Not tested here: what the members read (roles and drivers tests), the thread call itself
// (threads tests).

#include "tests/roles_e2e/roles_form.h"
#include "tests/support/hung_rows.h"

#include "zpOpenAppServices.h"

using namespace zpTest;
using zpFixtures::Location;

namespace {

// Sets position and state on an element and hands the same pointer on, so it can wrap a factory
// call inside Add. The location holds left, top, width and height: with top 60 the element covers
// x 60 to 260 and y 60 to 80, which is why the point (100, 70) used below falls on the OK button,
// and why the width read in the blocking test is 200.
ElementPtr Placed(ElementPtr element, LONG top, LONG state = 0)
{
    element->location = Location{60, top, 200, 20};
    element->state = state;
    return element;
}

// One element of every kind whose members reach the element: the script object's parts and
// the three drivers.
struct HungForm {
    // The client is both the window layout's client and the child of the window object, so the
    // window and the tests share one element tree. Tests change elements through it while the
    // window is serving them.
    ElementPtr client;
    ElementPtr windowObject;
    std::unique_ptr<zpFixtures::FixtureWindow> window;

    // Builds the whole element tree first and creates the window last, since the layout takes the
    // finished client, window object and native object. The class name is a parameter because the
    // blocking test has two of these forms alive at once.
    explicit HungForm(const wchar_t* className)
    {
        client = Element::Object(ROLE_SYSTEM_CLIENT, L"Hung");
        client->location = Location{50, 50, 600, 500};
        LONG top = 60;
        // Appends one element to the client and moves the running top down by 24, leaving a gap of
        // 4 under each element's height of 20. By the time it returns, top already belongs to the
        // next row, which the code for nested elements has to allow for. The returned raw pointer
        // is for finishing the element in place.
        auto add = [&](LONG role, const wchar_t* name, LONG state = 0) {
            Element* added = client->Add(Placed(Element::Object(role, std::wstring(name)), top, state));
            top += 24;
            return added;
        };
        // OK must stay the first element added: the blocking test takes the first child of the
        // client as this button, on the provider's side as well as through the engine. Its action
        // does nothing but succeed, so DoDefaultAction has a success to return to once the thread
        // pumps.
        add(ROLE_SYSTEM_PUSHBUTTON, L"OK", STATE_SYSTEM_DEFAULT | STATE_SYSTEM_FOCUSABLE)->doDefaultAction =
            [](Element&) { return S_OK; };
        add(ROLE_SYSTEM_CHECKBUTTON, L"Two", STATE_SYSTEM_CHECKED);
        add(ROLE_SYSTEM_TEXT, L"Name", STATE_SYSTEM_FOCUSABLE)->value = L"Ann";
        add(ROLE_SYSTEM_OUTLINEITEM, L"Fruit", STATE_SYSTEM_EXPANDED);
        add(ROLE_SYSTEM_MENUITEM, L"Bold", STATE_SYSTEM_CHECKED);
        add(ROLE_SYSTEM_LISTITEM, L"Pick", STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED);
        Element* fruits = add(ROLE_SYSTEM_LIST, L"Fruits", STATE_SYSTEM_MULTISELECTABLE);
        // Replaces the standard height of 20 by 60 to make room for the items. The add above left
        // top at 228, so the list spans 228 to 288, with Apple at 228 and Banana at 248. Adding 64
        // afterwards puts Country at 292, clear of the list.
        fruits->location = Location{60, top, 200, 60};
        for (LONG i = 0; i < 2; ++i)
            fruits->Add(Placed(Element::Simple(ROLE_SYSTEM_LISTITEM, i ? L"Banana" : L"Apple"), top + 20 * i));
        top += 64;
        Element* country = add(ROLE_SYSTEM_COMBOBOX, L"Country");
        Element* countries = country->Add(Element::Object(ROLE_SYSTEM_LIST, L"Countries"));
        for (const wchar_t* name : {L"Denmark", L"Norway"})
            countries->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, std::wstring(name)));
        country->doDefaultAction = [](Element&) { return S_OK; };
        Element* sections = add(ROLE_SYSTEM_PAGETABLIST, L"Sections");
        // Subtracting 24 takes back the step add has just made, so the page tab lies on the same
        // row as its tab list: both have top 316, and Options follows at 340. This tab is a child
        // of the list, while Options hangs directly under the client.
        sections->Add(Placed(Element::Object(ROLE_SYSTEM_PAGETAB, L"General"), top - 24, STATE_SYSTEM_SELECTED));
        add(ROLE_SYSTEM_PAGETAB, L"Options");

        zpFixtures::FrameParts parts;
        parts.titleBar = false;
        parts.systemMenu = false;
        zpFixtures::WindowLayout layout;
        layout.className = className;
        layout.title = L"Hung form";
        layout.bounds = {50, 50, 600, 500};
        layout.client = client;
        // The window object is kept as a member because RunHungRows is given it together with the
        // window. It is the root above the client, so one pointer reaches every element of the
        // form.
        windowObject = zpFixtures::MakeWindowObject(L"Hung form", parts, client);
        layout.window = windowObject;
        layout.nativeObject = Element::Object(ROLE_SYSTEM_DOCUMENT, L"Native model");
        window = std::make_unique<zpFixtures::FixtureWindow>(layout);
    }
};

// Turns the answer of a member that returns VARIANT_BOOL instead of an HRESULT into a row result.
// Only VARIANT_TRUE, which is -1, counts as found; a plain 1 would not.
HRESULT FromBool(VARIANT_BOOL answer) { return Found(answer == VARIANT_TRUE); }

class HungThreadEndToEnd : public FormEndToEnd {
protected:
    // The time-out is set last, so the base set-up, the making of the window and UseForm all run
    // before the hung-thread value applies. The pattern ZpHung* fits the class names of both forms
    // used here, ZpHungForm and ZpHungOther.
    void SetUp() override
    {
        FormEndToEnd::SetUp();
        form_ = std::make_unique<HungForm>(L"ZpHungForm");
        UseForm(form_->window->Hwnd(), L"ZpHung*", L"Hung");
        engine_.SetOption(kCallTimeoutOption, ScopedVariant::OfI4(kHungTimeoutMs));
    }
    // The time-out goes back to 3000 ms before anything is taken down, so the base's clean-up does
    // not run under the hung-thread value. The forms go last: their windows and threads must still
    // exist while the base tears down what was built on them.
    void TearDown() override
    {
        engine_.SetOption(kCallTimeoutOption, ScopedVariant::OfI4(3000));
        FormEndToEnd::TearDown();
        other_.reset();
        form_.reset();
    }

    // Looks an item up by its identifier and asks it for one interface. The result is null both
    // when the item is not found and when it lacks the interface, so callers assert it before use.
    template <class T>
    ComPtr<T> ItemAs(const wchar_t* identifier)
    {
        const ComPtr<IDispatch> item = Item(identifier);
        return item ? item.As<T>() : nullptr;
    }
    // Like ItemAs, but asks the item's script object instead of the item. The list, combo box and
    // tab list properties are reached this way, whereas their drivers come from the item itself.
    template <class T>
    ComPtr<T> PropertiesOf(const wchar_t* identifier)
    {
        const ComPtr<IDispatch> script = ScriptOf(identifier);
        return script ? script.As<T>() : nullptr;
    }
    // A member of an item's script object by name, as scripts call it.
    std::function<HRESULT()> ScriptMember(const wchar_t* identifier, const wchar_t* name,
                                          WORD flags = DISPATCH_PROPERTYGET,
                                          std::optional<ScopedVariant> argument = std::nullopt)
    {
        // The script object is fetched when the row is built, not when it runs. Looking it up
        // needs a thread that pumps, so doing it inside the returned function would measure the
        // lookup instead of the member.
        const ComPtr<IDispatch> script = ScriptOf(identifier);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
        // cannot stand in a function that returns one.
        EXPECT_TRUE(script) << testing::PrintToString(std::wstring(identifier));
        // Everything is captured by value: the copied pointer keeps the script object alive as
        // long as the row, and the argument outlives this call. Only the name stays a bare
        // pointer, so it must be a literal or live as long as the row.
        return [script, name, flags, argument] {
            return CallByName(script.Get(), name, flags, argument ? &argument->Get() : nullptr);
        };
    }

    std::unique_ptr<HungForm> form_;
    std::unique_ptr<HungForm> other_;
};

// Collects every interface while the window still answers, then describes each call as a row and
// lets RunHungRows drive them. A new engine-facing member needs its interface fetched up here and
// a row below with the result it gives while the thread hangs.
TEST_F(HungThreadEndToEnd, EveryEngineFacingCallGivesItsFailureInTimeAndWorksAgainLater)
{
    const auto ok = ItemAs<IzpObjectControl>(L"OK");
    const auto okObject = ItemAs<IzpObject2>(L"OK");
    const auto okControl = ItemAs<IzpCustomControl>(L"OK");
    const auto tab = ItemAs<IzpObjectControlTransparent>(L"Options");
    const auto floating = ItemAs<IzpObjectControlFloating>(L"OK");
    const auto identifier = ItemAs<IzpMSAATreeItemIdentifier>(L"OK");
    const auto listDriver = ItemAs<IzpGenericListDriver>(L"Fruits");
    const auto comboDriver = ItemAs<IzpGenericComboboxDriver>(L"Country");
    const auto tabDriver = ItemAs<IzpGenericTabListDriver>(L"Sections");
    const auto list = PropertiesOf<IzpGenericListProperties>(L"Fruits");
    const auto combo = PropertiesOf<IzpGenericComboboxProperties>(L"Country");
    const auto tabs = PropertiesOf<IzpGenericTabListProperties>(L"Sections");
    // The rows use these pointers without checking them, so a missing interface has to end the
    // test here.
    ASSERT_TRUE(ok && okObject && okControl && tab && floating && identifier && listDriver && comboDriver &&
                tabDriver && list && combo && tabs);
    const ComPtr<IDispatch> root = Root();
    const auto rootIdentifier = root.As<IzpMSAATreeItemIdentifier>();
    const ComPtr<IDispatch> rootScript = Script(root);
    const auto client = ItemAs<IzpObject2>(L"Hung");
    // Made by a listing of its own and never asked for its script object.
    const auto fresh = engine_.Children(Item(L"Hung").Get());
    ASSERT_FALSE(fresh.empty());
    // The first item of the separate listing is kept as IzpObject, so its script object is first
    // asked for by the Instance row, on the hung thread. An item found through ScriptOf would
    // already have one, and the row could then succeed without the thread.
    const auto freshScript = fresh.front().As<IzpObject>();
    const HWND hwnd = form_->window->Hwnd();
    const auto windows = engine_.TreeAs<IzpModuleWindows>();
    const auto objects = engine_.TreeAs<IzpModuleObjects>();
    const auto controls = engine_.TreeAs<IzpModuleControls>();
    const auto invoker = engine_.TreeAs<IzpModuleSyncInvoker>();
    const auto recorder = engine_.TreeAs<IzpScriptRecorderEventSource>();
    const auto call = ItemAs<IzpMethodCallInformation>(L"OK");
    const auto callNames = ItemAs<IzpMethodCallInformation2>(L"OK");
    const auto naming = ItemAs<IzpObjectNaming>(L"OK");
    const auto rootCall = root.As<IzpMethodCallInformation>();
    const auto rootCallNames = root.As<IzpMethodCallInformation2>();
    ASSERT_TRUE(controls && invoker && recorder && call && callNames && naming && rootCall && rootCallNames);
    // An engine step as the window-thread call runs it.
    void (*const nothing)(void*) = [](void*) {};

    // Builds a row call for any driver whose rectangle member has this signature, so the list,
    // combo box and tab list share it. The driver is copied into the inner function and keeps its
    // reference. The coordinates are dropped: only the HRESULT is judged.
    auto rect = [](auto driver, auto method, LONG index) {
        return [driver, method, index] {
            LONG left, top, right, bottom;
            LONG_PTR window;
            VARIANT_BOOL found;
            return (driver.Get()->*method)(index, &left, &top, &right, &bottom, &window, &found);
        };
    };
    // The third value is the result while the thread hangs; a fourth, where given, is the result
    // once it pumps. Typed getters that need the element give RPC_E_TIMEOUT, while script members
    // called by name, driver actions and hit tests give E_FAIL. Tree module calls answering with a
    // boolean turn into S_FALSE. S_OK marks what is answered without the thread. Many calls
    // capture the test's locals by reference, so the rows must not outlive the test body.
    const std::vector<HungRow> rows = {
        // The tree module.
        {"window object", [&] { ComPtr<IUnknown> o; return FromBool(windows->GetWindowObject(LONG_PTR(hwnd), o.Put())); }, S_FALSE},
        {"listing", [&] { ScopedVariant c; return FromBool(objects->GetChildren(root.Get(), c.Ptr())); }, S_FALSE},
        // A listing that cannot run says nothing about the children: no change, no stale child.
        {"object at a point", [&] { LONG_PTR w = 0; ComPtr<IDispatch> f; return FromBool(controls->GetObjectFromPoint(root.Get(), 100, 70, &w, f.Put())); }, S_FALSE},
        // The kit's form has no focused element: the walk finds none either way, in time.
        {"focused object", [&] { LONG_PTR w = 0; ComPtr<IUnknown> f; return FromBool(controls->GetFocusedObject(root.Get(), &w, f.Put())); }, S_FALSE, S_FALSE},
        {"engine step on the item's thread", [&] { return invoker->RunOnObjectThread(ok.Get(), reinterpret_cast<void*>(nothing), nullptr); }, RPC_E_TIMEOUT},
        {"children changed", [&] { VARIANT_BOOL c = VARIANT_TRUE; return client->ChildrenChanged(&c) == S_OK && c == VARIANT_FALSE ? S_OK : S_FALSE; }, S_OK},
        {"Exists", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return okObject->get_Exists(v); }), RPC_E_TIMEOUT},
        {"Instance", [&] { ComPtr<IDispatch> s; return freshScript->get_Instance(s.Put()); }, S_FALSE},
        // Identification is the item's own.
        {"TypeName", WithText([&](BSTR* v) { return okObject->get_TypeName(v); }), S_OK},
        {"Moniker", WithText([&](BSTR* v) { return okObject->get_Moniker(v); }), S_OK},
        {"Id", WithOut<LONG>([&](LONG* v) { return okObject->get_Id(v); }), S_OK},
        {"ObjectIdentifier", WithVariant([&](VARIANT* v) { return identifier->get_ObjectIdentifier(v); }), S_OK},
        {"window's ObjectIdentifier", WithVariant([&](VARIANT* v) { return rootIdentifier->get_ObjectIdentifier(v); }), S_OK},
        {"GenericKey", WithText([&](BSTR* v) { return okControl->GetGenericKey(v); }), S_OK},
        {"GenericValue", WithVariant([&](VARIANT* v) { return okControl->GetGenericValue(v); }), S_FALSE},
        // Geometry and state.
        {"Visible", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return ok->get_Visible(v); }), RPC_E_TIMEOUT},
        {"Enabled", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return ok->get_Enabled(v); }), RPC_E_TIMEOUT},
        {"Focused", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return ok->get_Focused(v); }), RPC_E_TIMEOUT},
        {"Focused put", [&] { return ok->put_Focused(VARIANT_TRUE); }, RPC_E_TIMEOUT},
        {"Left", WithOut<LONG>([&](LONG* v) { return ok->get_Left(v); }), RPC_E_TIMEOUT},
        {"Top", WithOut<LONG>([&](LONG* v) { return ok->get_Top(v); }), RPC_E_TIMEOUT},
        {"Width", WithOut<ULONG>([&](ULONG* v) { return ok->get_Width(v); }), RPC_E_TIMEOUT},
        {"Height", WithOut<ULONG>([&](ULONG* v) { return ok->get_Height(v); }), RPC_E_TIMEOUT},
        {"ScreenLeft", WithOut<LONG>([&](LONG* v) { return ok->get_ScreenLeft(v); }), RPC_E_TIMEOUT},
        {"ScreenTop", WithOut<LONG>([&](LONG* v) { return ok->get_ScreenTop(v); }), RPC_E_TIMEOUT},
        {"MakeVisible", [&] { return ok->MakeVisible(-1, -1); }, E_FAIL},
        {"IsTransparent", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return tab->IsTransparent(1, 1, v); }), E_FAIL},
        {"IsFloating", WithOut<LONG>([&](LONG* v) { return floating->IsFloating(v); }), S_OK},
        {"window's NativeObject", [&] {
            // A successful call is not enough here: the property could come back empty or hold a
            // null pointer. Success therefore also needs a VT_DISPATCH with an object in it, and a
            // failing HRESULT is passed on unchanged so that the hung result can be compared.
            ScopedVariant native;
            const HRESULT hr = CallByName(rootScript.Get(), L"NativeObject", DISPATCH_PROPERTYGET, nullptr, &native);
            return FAILED(hr) ? hr : Found(native.Type() == VT_DISPATCH && native.Get().pdispVal);
        }, E_FAIL},
        // The script object's members.
        {"Caption", ScriptMember(L"OK", L"Caption"), E_FAIL},
        {"Description", ScriptMember(L"OK", L"Description"), E_FAIL},
        {"Value", ScriptMember(L"Name", L"Value"), E_FAIL},
        {"Value put", ScriptMember(L"Name", L"Value", DISPATCH_PROPERTYPUT, ScopedVariant::OfString(L"Bo")), E_FAIL},
        {"ReadOnly", ScriptMember(L"OK", L"ReadOnly"), E_FAIL},
        {"DoDefaultAction", ScriptMember(L"OK", L"DoDefaultAction", DISPATCH_METHOD), E_FAIL},
        {"ControlIndex", ScriptMember(L"OK", L"ControlIndex"), E_FAIL},
        {"ControlIndexInGroup", ScriptMember(L"OK", L"ControlIndexInGroup"), E_FAIL},
        {"Default", ScriptMember(L"OK", L"Default"), E_FAIL},
        {"Pressed", ScriptMember(L"OK", L"Pressed"), E_FAIL},
        {"button Focused", ScriptMember(L"OK", L"Focused"), E_FAIL},
        {"SetFocus", ScriptMember(L"OK", L"SetFocus", DISPATCH_METHOD), E_FAIL},
        {"State", ScriptMember(L"Two", L"State"), E_FAIL},
        {"State put", ScriptMember(L"Two", L"State", DISPATCH_PROPERTYPUT, ScopedVariant::OfI4(1)), E_FAIL},
        {"Text", ScriptMember(L"Name", L"Text"), E_FAIL},
        {"Text put", ScriptMember(L"Name", L"Text", DISPATCH_PROPERTYPUT, ScopedVariant::OfString(L"Ann")), E_FAIL},
        {"Expanded", ScriptMember(L"Fruit", L"Expanded"), E_FAIL},
        {"Expanded put", ScriptMember(L"Fruit", L"Expanded", DISPATCH_PROPERTYPUT, ScopedVariant::OfBool(true)), E_FAIL},
        {"Checked", ScriptMember(L"Bold", L"Checked"), E_FAIL},
        {"Selected", ScriptMember(L"Pick", L"Selected"), E_FAIL},
        {"Selected put", ScriptMember(L"Pick", L"Selected", DISPATCH_PROPERTYPUT, ScopedVariant::OfBool(true)), E_FAIL},
        // The properties and drivers.
        {"list ItemCount", WithOut<LONG>([&](LONG* v) { return list->GetItemCount(v); }), RPC_E_TIMEOUT},
        {"list ItemText", WithText([&](BSTR* v) { return list->GetItemText(0, v); }), RPC_E_TIMEOUT},
        {"list ItemSelected", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return list->GetItemSelected(ScopedVariant::OfI4(0).Get(), v); }), RPC_E_TIMEOUT},
        {"list FocusedIndex", WithOut<LONG>([&](LONG* v) { return list->GetFocusedIndex(v); }), RPC_E_TIMEOUT},
        {"list MultiSelect", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return list->GetMultiSelect(v); }), RPC_E_TIMEOUT},
        {"combo ItemCount", WithOut<LONG>([&](LONG* v) { return combo->GetItemCount(v); }), RPC_E_TIMEOUT},
        {"combo ItemText", WithText([&](BSTR* v) { return combo->GetItemText(0, v); }), RPC_E_TIMEOUT},
        {"combo SelectedIndex", WithOut<LONG>([&](LONG* v) { return combo->GetSelectedIndex(v); }), RPC_E_TIMEOUT},
        {"tab count", WithOut<LONG>([&](LONG* v) { return tabs->GetTabCount(v); }), RPC_E_TIMEOUT},
        {"selected tab", WithOut<LONG>([&](LONG* v) { return tabs->GetSelectedTab(v); }), RPC_E_TIMEOUT},
        {"tab text", WithText([&](BSTR* v) { return tabs->GetTabText(0, v); }), RPC_E_TIMEOUT},
        {"list item rectangle", rect(listDriver, &IzpGenericListDriver::GetItemRect, 0), E_FAIL},
        {"clear selection", [&] { return listDriver->ClearSelection(); }, E_FAIL},
        {"combo item rectangle", rect(comboDriver, &IzpGenericComboboxDriver::GetItemRect, 0), E_FAIL},
        {"tab rectangle", rect(tabDriver, &IzpGenericTabListDriver::GetTabRect, 0), E_FAIL},
        // What only a recorder asks: which objects are windows and controls, the object under
        // the mouse while recording, and how a recorded call to an object is written (from
        // what the item knows).
        {"IsWindowObject", [&] { LONG_PTR w = 0; return windows->IsWindowObject(root.Get(), &w) == VARIANT_TRUE ? (w == LONG_PTR(hwnd) ? S_OK : E_UNEXPECTED) : S_FALSE; }, S_OK, S_OK},
        {"IsControlObject", [&] { return FromBool(controls->IsControlObject(okObject.Get())); }, S_OK, S_OK},
        {"object at a point while recording", [&] {
            // Recording is switched on for this one hit test and off again before the result is
            // returned, so the rows after it, and the next run of the same rows, do not work in
            // recording mode. The point lies on OK, as in the plain hit test above.
            recorder->RecordingStarted(nullptr);
            LONG_PTR w = 0;
            ComPtr<IDispatch> f;
            const VARIANT_BOOL hit = controls->GetObjectFromPoint(root.Get(), 100, 70, &w, f.Put());
            recorder->RecordingStopped();
            return FromBool(hit);
        }, S_FALSE},
        {"HasIdentifier", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return call->HasIdentifier(v); }), S_OK},
        {"GetCallTypeName", WithText([&](BSTR* v) { return call->GetCallTypeName(v); }), S_OK},
        {"GetCallFlag", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return call->GetCallFlag(v); }), S_OK},
        {"GetParameterCount", WithOut<LONG>([&](LONG* v) { return call->GetParameterCount(v); }), S_OK},
        {"GetParameterName", WithText([&](BSTR* v) { return call->GetParameterName(0, v); }), S_OK},
        {"GetMethodName", WithText([&](BSTR* v) { return callNames->GetMethodName(v); }), S_OK},
        {"GetObjectTypeName", WithText([&](BSTR* v) { return callNames->GetObjectTypeName(v); }), S_OK},
        {"GetNamingSchemas", WithVariant([&](VARIANT* v) { return naming->GetNamingSchemas(v); }), S_OK},
        {"window's HasIdentifier", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return rootCall->HasIdentifier(v); }), S_OK},
        {"window's GetMethodName", WithText([&](BSTR* v) { return rootCallNames->GetMethodName(v); }), S_OK},
    };
    // The form's window object holds its client and every element.
    RunHungRows(rows, *form_->window, *form_->windowObject);
    // The item whose Instance could not be built meanwhile has not been given up.
    VARIANT_BOOL exists = VARIANT_FALSE;
    // The variable starts as VARIANT_FALSE, so a call that returned S_OK without writing an answer
    // would still fail the check that follows.
    EXPECT_EQ(freshScript->get_Exists(&exists), S_OK);
    EXPECT_EQ(exists, VARIANT_TRUE);
}

// ---- A provider that blocks inside a call -----------------------------------------------------

struct BlockedRow {
    // One way of getting stuck in the provider: the member that blocks and an engine call that has
    // to read that member. If the call did not reach it, the test would wait in vain for a held
    // call.
    const char* name;
    zpFixtures::Member member;  // blocked on the OK button
    std::function<HRESULT()> call;
};

// Three engine threads take part in each round: one is held inside the provider, one calls the
// other window and one calls a different element of the same window. The round then releases the
// provider and checks how each of them ended.
TEST_F(HungThreadEndToEnd, ABlockingProviderHoldsOnlyItsCallerAndItsWindow)
{
    // Held by the fixture and not by the test, so that TearDown destroys this window after the
    // base has let go of its objects, even when an assertion ends the test early.
    other_ = std::make_unique<HungForm>(L"ZpHungOther");
    const ComPtr<IDispatch> okScript = ScriptOf(L"OK");
    const auto ok = ItemAs<IzpObjectControl>(L"OK");
    const auto okObject = ItemAs<IzpObject>(L"OK");
    const auto name = ItemAs<IzpObjectControl>(L"Name");
    ASSERT_TRUE(okScript && ok && okObject && name);
    // The other window's OK button, below its client.
    const ComPtr<IDispatch> otherRoot = engine_.WindowObject(other_->window->Hwnd());
    ASSERT_TRUE(otherRoot);
    ComPtr<IDispatch> otherButton;
    // Finds the client among the window's children by its identifier instead of its position, then
    // takes that client's first child, the OK button that HungForm adds first. If either step
    // finds nothing, otherButton stays null and the assertion below stops the test.
    for (const auto& child : engine_.Children(otherRoot.Get())) {
        if (Text(Property(child.Get(), L"ObjectIdentifier")) != L"Hung") continue;
        const auto buttons = engine_.Children(child.Get());
        if (!buttons.empty()) otherButton = buttons.front();
    }
    ASSERT_TRUE(otherButton);
    const auto otherControl = otherButton.As<IzpObjectControl>();
    const auto otherObject = otherButton.As<IzpObject>();
    // The provider's own element behind the same OK button the engine calls go to. Faults are
    // injected here, past the engine.
    Element* button = form_->client->Children().front().get();

    // Each call is paired with the element member it depends on: the caption reads the name,
    // visibility the state, width the location, and Exists the role. All are reads, so a round
    // leaves the button as it was.
    const std::vector<BlockedRow> rows = {
        {"Caption", zpFixtures::Member::Name, [&] { return CallByName(okScript.Get(), L"Caption", DISPATCH_PROPERTYGET); }},
        {"Visible", zpFixtures::Member::State, [&] { VARIANT_BOOL v; return ok->get_Visible(&v); }},
        {"Width", zpFixtures::Member::Location, [&] { ULONG v; return ok->get_Width(&v); }},
        {"Exists", zpFixtures::Member::Role, [&] { VARIANT_BOOL v; return okObject->get_Exists(&v); }},
    };
    for (const BlockedRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Arms blocking anew, because the round before ended with UnblockCalls. Without this, the
        // second round's call could pass straight through and never be held.
        zpFixtures::BlockCallsAgain();
        button->Inject(row.member, zpFixtures::Fault::Block);
        EngineCall blocked(row.call);
        // Waits up to 500 times 10 ms, about 5 seconds, until the provider really holds the call.
        // Starting the other calls earlier would prove nothing, since the window's thread might
        // still be free to answer them.
        for (int i = 0; i < 500 && zpFixtures::BlockedCalls() == 0; ++i) Sleep(10);
        ASSERT_EQ(zpFixtures::BlockedCalls(), 1) << "the provider holds the call";

        // Another engine thread: the other window answers, the blocked one gives up in time.
        EngineCall other([&] {
            VARIANT_BOOL exists = VARIANT_FALSE;
            ULONG width = 0;
            const bool answers = otherObject->get_Exists(&exists) == S_OK && exists == VARIANT_TRUE &&
                                 otherControl->get_Width(&width) == S_OK && width == 200;
            return answers ? S_OK : E_FAIL;
        });
        EXPECT_TRUE(other.Wait(kHungTimeoutMs + kHungMarginMs));
        // The Name element has no fault of its own. Its call fails only because its window's
        // thread is still inside the OK button's provider, so it can never start there and is
        // withdrawn with RPC_E_TIMEOUT.
        EngineCall sameWindow([&] {
            ULONG width = 0;
            return name->get_Width(&width);
        });
        EXPECT_TRUE(sameWindow.Wait(kHungTimeoutMs + kHungMarginMs)) << "a call to the busy thread is withdrawn in time";
        // A wait of 0 only looks whether the call has ended. It comes after the same-window call
        // has used up its time-out, so the held call has by then been waiting longer than that:
        // the time-out covers the start of a step, not one already running.
        EXPECT_FALSE(blocked.Wait(0)) << "the caller of the blocking provider waits for it";

        // The fault is taken off before the thread is let go, so that the next call to reach the
        // button meets an ordinary member.
        button->ClearFaults();
        zpFixtures::UnblockCalls();
        EXPECT_TRUE(blocked.Wait(kHungTimeoutMs + kHungMarginMs)) << "returns when the provider does";
        // The timed waits above only record a failure and go on, so a late call may still be
        // running here. Waiting without a limit makes sure each call has ended before its result
        // is read and before its EngineCall goes out of scope.
        other.Wait(INFINITE);
        sameWindow.Wait(INFINITE);
        EXPECT_EQ(other.Result(), S_OK);
        EXPECT_EQ(sameWindow.Result(), RPC_E_TIMEOUT);
        blocked.Wait(INFINITE);
        // Although it was held for longer than the time-out, the call ends with the provider's
        // answer and not with RPC_E_TIMEOUT.
        EXPECT_TRUE(SUCCEEDED(blocked.Result()));
    }
}

}  // namespace
