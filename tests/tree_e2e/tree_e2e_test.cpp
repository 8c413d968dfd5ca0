// The tree model end to end, as the engine drives it: the real plug-in DLL loaded from the
// product directory, started with a host object, its tree module found in the module registry
// and called only through the engine's interfaces (module interfaces through their tables of
// functions; item properties by name through IDispatch and through their tables of functions).
// The windows are kit windows and a dialog of standard windows on their own GUI threads in this
// process, which the DLL serves as the plug-in serves the application it lives in.
// Not tested here: the role behaviour objects behind Instance and the generic drivers (roles_e2e).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/module_lock.h"
#include "fixtures/fixture_window.h"
#include "fixtures/gui_thread.h"
#include "fixtures/standard_dialog.h"
#include "tests/support/engine_harness.h"
#include "tests/support/query_cases.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;

namespace {

using namespace zpTest;

// What the engine records of an item to find it again.
struct ItemView {
    // The type name alone comes from GetObjectTypeName; the other three fields are read by name as
    // properties. For the form window it is "Form", while the item's TypeName property is
    // "NativeMSAA", so the two must not be swapped.
    std::wstring typeName;
    std::wstring identifier;
    // Tells items of the same type and identifier apart, counted from 1 and kept as text: the two
    // "OK" buttons of the order form have "1" and "2".
    std::wstring groupIndex;
    std::wstring moniker;

    // All four fields have to agree, so a listing that swaps the two "OK" buttons fails on the
    // group index and the moniker even though type and identifier match.
    bool operator==(const ItemView& other) const
    {
        return typeName == other.typeName && identifier == other.identifier && groupIndex == other.groupIndex &&
               moniker == other.moniker;
    }
};

// GoogleTest finds this by its name and argument type and uses it for failed comparisons and for
// PrintToString. Without it a failed listing would be printed as raw bytes. Each field is quoted,
// so empty strings and spaces can be seen.
void PrintTo(const ItemView& v, std::ostream* os)
{
    *os << testing::PrintToString(v.typeName) << " " << testing::PrintToString(v.identifier) << " "
        << testing::PrintToString(v.groupIndex) << " " << testing::PrintToString(v.moniker);
}

// Reads an item in both ways the engine does: the type name through a table of functions, the rest
// by name through IDispatch. The checks are EXPECT, as a function that returns a value cannot use
// ASSERT; without the interface the type name stays empty and the comparison in the caller fails
// too.
ItemView ViewOf(IDispatch* item)
{
    ItemView view;
    const auto call = ComPtr<IDispatch>(item).As<IzpMethodCallInformation2>();
    UniqueBstr typeName;
    EXPECT_TRUE(call);
    if (call) {
        EXPECT_EQ(call->GetObjectTypeName(typeName.Put()), S_OK);
    }
    view.typeName = typeName.Str();
    view.identifier = Text(Property(item, L"ObjectIdentifier"));
    view.groupIndex = Text(Property(item, L"ObjectGroupIndex"));
    view.moniker = Text(Property(item, L"Moniker"));
    return view;
}

bool Exists(IDispatch* item)
{
    const ScopedVariant exists = Property(item, L"Exists");
    // The type is checked because the next line reads boolVal straight from the union, which has a
    // meaning only for VT_BOOL.
    EXPECT_EQ(exists.Type(), VT_BOOL);
    return exists.Get().boolVal == VARIANT_TRUE;
}

// The moniker of a window whose window object has a name: the handle in decimal between "MSAA" and
// "W,". A handle of 0x1234 gives "MSAA4660W,". Items inside the window append their own part, such
// as "!Button,OK,".
std::wstring WindowBase(HWND window) { return L"MSAA" + std::to_wstring(reinterpret_cast<LONG_PTR>(window)) + L"W,"; }

// ---- Windows ---------------------------------------------------------------------------------

// A window of its own class that serves a kit tree for its client and window objects, made on
// a GUI thread; for parents and children whose classes the test chooses.
class ServingWindow {
public:
    // The lambda uses the arguments by reference and callers read Hwnd() straight afterwards, so
    // this relies on Run returning after the window is made. Either element may be null; the
    // window then gives the system's default answer for that object.
    ServingWindow(zpFixtures::GuiThread& thread, const wchar_t* className, const wchar_t* title,
                  zpFixtures::Location bounds, HWND parent, ElementPtr window, ElementPtr client)
        : thread_(thread), window_(std::move(window)), client_(std::move(client))
    {
        thread_.Run([&] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = Procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = className;
            // The result is ignored on purpose of reuse: when a test makes a second window of the
            // same class, registration fails, the first registration stays, and it has the same
            // procedure. A name such as "ScrollBar" is registered for this module and is found
            // before the system's class of that name.
            RegisterClassW(&wc);
            // For a child window the bounds count from the parent's client area, for a top-level
            // window from the screen. Tests that need screen positions therefore ask
            // GetWindowRect.
            const DWORD style = (parent ? WS_CHILD : WS_OVERLAPPED) | WS_VISIBLE;
            hwnd_ = CreateWindowW(className, title, style, bounds.left, bounds.top, bounds.width, bounds.height,
                                  parent, nullptr, GetModuleHandleW(nullptr), this);
        });
    }
    // DestroyWindow works only on the thread that made the window, hence Run. The window goes
    // first, so that no further WM_GETOBJECT can reach the elements while their objects are
    // released. A child has to be declared after its parent in a test, so that it is destroyed
    // before the parent takes it down.
    ~ServingWindow()
    {
        thread_.Run([&] {
            DestroyWindow(hwnd_);
            if (window_) window_->ReleaseObjects();
            if (client_) client_->ReleaseObjects();
        });
    }
    HWND Hwnd() const { return hwnd_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The first message that carries the pointer given to CreateWindowW. The code then goes on
        // to DefWindowProcW, whose answer lets the creation continue; returning 0 here would
        // cancel the window.
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<ServingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Messages sent before WM_NCCREATE find no pointer stored yet, so self may be null.
        if (message == WM_GETOBJECT && self) {
            // Object ids are negative 32-bit numbers, and on 64-bit systems the upper half of
            // lParam may or may not carry the sign. The cast makes both forms equal: 0xFFFFFFFC
            // becomes -4, which is OBJID_CLIENT.
            const LONG id = static_cast<LONG>(lParam);
            // Other object ids, and elements the test left null, give an empty pointer and fall
            // through to DefWindowProcW.
            const ElementPtr& served = id == OBJID_CLIENT ? self->client_ : id == OBJID_WINDOW ? self->window_ : nullptr;
            if (served) return LresultFromObject(IID_IAccessible, wParam, served->Accessible().Get());
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    // Held by reference and used again in the destructor, so the thread has to be declared before
    // the window and outlive it.
    zpFixtures::GuiThread& thread_;
    ElementPtr window_;
    ElementPtr client_;
    HWND hwnd_ = nullptr;
};

// The location is left, top, width and height in screen coordinates, not relative to the window.
ElementPtr Button(const wchar_t* name, zpFixtures::Location at)
{
    ElementPtr button = Element::Object(ROLE_SYSTEM_PUSHBUTTON, std::wstring(name));
    button->location = at;
    return button;
}

// The order form: a framed window whose client holds two "OK" buttons, a "Cancel" button, a
// check box and a static text; its vertical scroll bar starts hidden.
struct OrderForm {
    ElementPtr client;
    // Borrowed from the children of the window element, which the layout holds; it must not be
    // used after the form is gone. It stays null if the frame has no scroll bar.
    Element* scrollBar = nullptr;
    std::unique_ptr<zpFixtures::FixtureWindow> window;

    OrderForm()
    {
        client = Element::Object(ROLE_SYSTEM_CLIENT, L"Order form");
        // The window covers 100 to 500 across and 100 to 400 down. The client leaves 4 at the
        // left, right and bottom (104 + 392 = 496, 130 + 266 = 396) and 30 at the top.
        client->location = zpFixtures::Location{104, 130, 392, 266};
        // Tests depend on the order of these children: "Cancel" is index 2 of the client, and the
        // second "OK", at screen left 200, is index 5 of the engine's listing. Add new children at
        // the end, and extend the expected listing with them.
        client->Add(Button(L"OK", {110, 140, 80, 25}));
        client->Add(Button(L"OK", {200, 140, 80, 25}));
        client->Add(Button(L"Cancel", {290, 140, 80, 25}));
        ElementPtr check = Element::Object(ROLE_SYSTEM_CHECKBUTTON, L"Gift wrap");
        check->location = zpFixtures::Location{110, 180, 120, 20};
        client->Add(check);
        // A simple element, which the listing test uses as the item that has no children.
        client->Add(Element::Simple(ROLE_SYSTEM_STATICTEXT, L"Total"));
        zpFixtures::FrameParts parts;
        ElementPtr frame = zpFixtures::MakeWindowObject(L"Order form", parts, client);
        // Takes the first scroll bar among the frame's parts. The test that shows it expects the
        // identifier "Vertical", so the order of the parts matters here.
        for (const ElementPtr& part : frame->Children()) {
            if (part->role == ROLE_SYSTEM_SCROLLBAR) {
                scrollBar = part.get();
                break;
            }
        }
        zpFixtures::WindowLayout layout;
        layout.className = L"ZpOrderForm";
        layout.style = WS_OVERLAPPEDWINDOW;
        layout.title = L"Order form";
        layout.bounds = {100, 100, 400, 300};
        layout.client = client;
        layout.window = frame;
        window = std::make_unique<zpFixtures::FixtureWindow>(layout);
    }
};

class TreeEndToEnd : public ::testing::Test {
protected:
    // Runs before engine_ is destroyed, so the module can still be called, and also after a failed
    // ASSERT. It clears the patterns, sets the enable option to the value under which windows are
    // served, and ends any recording, so that a test leaves none of these behind.
    void TearDown() override
    {
        engine_.SetOption(kClassPatternOption, ScopedVariant());
        engine_.SetOption(kEnableOption, ScopedVariant::OfBool(false));
        engine_.TreeAs<IzpScriptRecorderEventSource>()->RecordingStopped();
    }

    // GoogleTest builds a new fixture for each test, so each test starts with an engine of its
    // own.
    Engine engine_;
};

TEST_F(TreeEndToEnd, TheTreeModuleIsRegisteredFirstAndAnswersTheModuleInterfaces)
{
    ASSERT_TRUE(engine_.Tree());
    const auto calls = engine_.Registry()->Calls();
    // The size must hold before calls[0] is read. Two modules are registered, and the first one
    // has to carry the key the tree module reports itself.
    ASSERT_EQ(calls.size(), 2u);
    GUID key = GUID_NULL;
    engine_.Tree()->GetKey(&key);
    EXPECT_TRUE(IsEqualGUID(calls[0].key, key));
    // Asks for every interface by which the engine drives the tree module, and last for one the
    // module has to refuse.
    const zpTest::QueryCase cases[] = {
        {"IzpModuleObjects", __uuidof(IzpModuleObjects), S_OK, nullptr},
        {"IzpModuleWindows", __uuidof(IzpModuleWindows), S_OK, nullptr},
        {"IzpModuleControls", __uuidof(IzpModuleControls), S_OK, nullptr},
        {"IzpModuleOptions", __uuidof(IzpModuleOptions), S_OK, nullptr},
        {"IzpModuleHidden", __uuidof(IzpModuleHidden), S_OK, nullptr},
        {"IzpModuleSyncInvoker", __uuidof(IzpModuleSyncInvoker), S_OK, nullptr},
        {"IzpScriptRecorderEventSource", __uuidof(IzpScriptRecorderEventSource), S_OK, nullptr},
        {"IkfDisposable", __uuidof(IkfDisposable), E_NOINTERFACE, nullptr},
    };
    zpTest::ExpectQueries(engine_.Tree(), cases);
}

TEST_F(TreeEndToEnd, TheEngineWalksAKitWindow)
{
    ASSERT_TRUE(engine_.Tree());
    OrderForm form;
    const HWND hwnd = form.window->Hwnd();
    EXPECT_FALSE(engine_.WindowObject(hwnd)) << "no patterns, no tree objects";

    // One pattern per line, separated by CR LF. The first does not match the class "ZpOrderForm";
    // the second does through its trailing star, so one match in the list is enough.
    engine_.SetPatterns(L"Edit\r\nZpOrder*");
    const ComPtr<IDispatch> root = engine_.WindowObject(hwnd);
    ASSERT_TRUE(root);

    LONG_PTR handle = 0;
    EXPECT_EQ(engine_.TreeAs<IzpModuleWindows>()->IsWindowObject(root.Get(), &handle), VARIANT_TRUE);
    EXPECT_EQ(handle, reinterpret_cast<LONG_PTR>(hwnd));
    // Window objects and control objects exclude each other here: the root is the first kind, and
    // the button checked below is the second.
    EXPECT_EQ(engine_.TreeAs<IzpModuleControls>()->IsControlObject(root.Get()), VARIANT_FALSE);
    EXPECT_EQ(Text(Property(root.Get(), L"TypeName")), L"NativeMSAA");
    EXPECT_EQ(Text(Property(root.Get(), L"Id")), L"0");
    EXPECT_TRUE(Exists(root.Get()));

    const std::wstring base = WindowBase(hwnd);
    EXPECT_EQ(ViewOf(root.Get()), (ItemView{L"Form", L"Order form", L"1", base}));

    // The window object's parts and the client's children come together; the hidden scroll
    // bars and grip stay out.
    const auto children = engine_.Children(root.Get());
    std::vector<ItemView> views;
    for (const auto& child : children) views.push_back(ViewOf(child.Get()));
    // The client stands beside its own children, not above them, so all nine items are direct
    // children of the window item. The second "OK" shows how a duplicate is named: its group index
    // is 2 and its moniker gains "2,", while the first has group index 1 and no number in its
    // moniker.
    const std::vector<ItemView> expected = {
        {L"MenuBar", L"System", L"1", base + L"!MenuBar,System,"},
        {L"TitleBar", L"0", L"1", base + L"!TitleBar,0,"},
        {L"MenuBar", L"Application", L"1", base + L"!MenuBar,Application,"},
        {L"Client", L"Order form", L"1", base + L"!Client,Order form,"},
        {L"Button", L"OK", L"1", base + L"!Button,OK,"},
        {L"Button", L"OK", L"2", base + L"!Button,OK,2,"},
        {L"Button", L"Cancel", L"1", base + L"!Button,Cancel,"},
        {L"CheckBox", L"Gift wrap", L"1", base + L"!CheckBox,Gift wrap,"},
        {L"Text", L"Total", L"1", base + L"!Text,Total,"},
    };
    EXPECT_EQ(views, expected);
    // Stops the test here on a short listing, because the items at index 5 and 8 are used below.
    ASSERT_EQ(children.size(), expected.size());

    // An item through its tables of functions, as the engine reads geometry and naming.
    IDispatch* second = children[5].Get();
    const auto object2 = ComPtr<IDispatch>(second).As<IzpObject2>();
    ASSERT_TRUE(object2);
    // Starts at a value that is not expected, so the check also proves that the call wrote its
    // result. The item at index 5 answers 5.
    LONG id = -1;
    EXPECT_EQ(object2->get_Id(&id), S_OK);
    EXPECT_EQ(id, 5);
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(object2->get_Exists(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // Nothing in the form has changed since the listing, so the flag, set to true by the call
    // before, has to come back false.
    EXPECT_EQ(object2->ChildrenChanged(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);

    const auto control = ComPtr<IDispatch>(second).As<IzpObjectControl>();
    ASSERT_TRUE(control);
    LONG left = 0, screenLeft = 0;
    ULONG width = 0, height = 0;
    EXPECT_EQ(control->get_ScreenLeft(&screenLeft), S_OK);
    EXPECT_EQ(control->get_Width(&width), S_OK);
    EXPECT_EQ(control->get_Height(&height), S_OK);
    EXPECT_EQ(control->get_Left(&left), S_OK);
    // The button's own screen position as set in OrderForm, passed through unchanged.
    EXPECT_EQ(screenLeft, 200);
    EXPECT_EQ(width, 80u);
    EXPECT_EQ(height, 25u);
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    // Left counts from the window's outer edge, not from the client area: with the window at 100
    // the result is 200 - 100 = 100. The edge is read from the system, so the check holds wherever
    // the window was placed.
    EXPECT_EQ(left, 200 - rect.left);
    // The same geometry read by name through IDispatch; it has to agree with the 80 from the table
    // of functions.
    EXPECT_EQ(Text(Property(second, L"Width")), L"80");
    EXPECT_EQ(Property(second, L"Visible").Get().boolVal, VARIANT_TRUE);
    EXPECT_EQ(Property(second, L"Enabled").Get().boolVal, VARIANT_TRUE);

    const auto call = ComPtr<IDispatch>(second).As<IzpMethodCallInformation>();
    ASSERT_TRUE(call);
    LONG parameters = 0;
    EXPECT_EQ(call->GetParameterCount(&parameters), S_OK);
    EXPECT_EQ(parameters, 2);
    const auto call2 = ComPtr<IDispatch>(second).As<IzpMethodCallInformation2>();
    UniqueBstr method;
    EXPECT_EQ(call2->GetMethodName(method.Put()), S_OK);
    // The method name joins the type "Button" and the identifier "OK" and changes the case to
    // "buttonOk". The group index does not show in it, although this is the second "OK".
    EXPECT_EQ(method.Str(), L"buttonOk");
    const auto naming = ComPtr<IDispatch>(second).As<IzpObjectNaming>();
    ASSERT_TRUE(naming);
    EXPECT_EQ(naming->HasIdentifier(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    const auto mapping = ComPtr<IDispatch>(second).As<IzpNameMappingPropertyInformation>();
    ASSERT_TRUE(mapping);
    LONG properties = 0;
    EXPECT_EQ(mapping->GetPropertyCount(&properties), S_OK);
    EXPECT_GT(properties, 0);

    // The engine reaches the module again from any item.
    const auto internal = ComPtr<IDispatch>(second).As<IzpObjectInternal>();
    ComPtr<IUnknown> module;
    EXPECT_EQ(internal->GetInternalObject(module.Put()), S_OK);
    EXPECT_TRUE(BaseKF::SameObject(module.Get(), engine_.Tree()));

    // A simple element has no children; a window item is no child.
    EXPECT_TRUE(engine_.Children(children[8].Get()).empty());
    EXPECT_EQ(engine_.TreeAs<IzpModuleControls>()->IsControlObject(second), VARIANT_TRUE);

    // A second listing hands out new items in the same order, and the first ones still exist.
    const auto again = engine_.Children(root.Get());
    ASSERT_EQ(again.size(), children.size());
    for (size_t i = 0; i < again.size(); ++i) {
        // Items are compared by object identity and then by content: each listing makes new
        // objects, but they describe the same elements in the same order.
        EXPECT_FALSE(BaseKF::SameObject(again[i].Get(), children[i].Get()));
        EXPECT_EQ(ViewOf(again[i].Get()), views[i]);
    }
    // Listing again without a change does not make older items stale. The next test shows the
    // opposite case, where a new child does.
    EXPECT_TRUE(Exists(children[4].Get()));
}

TEST_F(TreeEndToEnd, AHiddenScrollBarAppearsAfterTheKnownChildren)
{
    ASSERT_TRUE(engine_.Tree());
    OrderForm form;
    // Written in capitals although the class is "ZpOrderForm": patterns ignore case.
    engine_.SetPatterns(L"ZPORDERFORM");
    const ComPtr<IDispatch> root = engine_.WindowObject(form.window->Hwnd());
    ASSERT_TRUE(root);
    const auto before = engine_.Children(root.Get());
    ASSERT_FALSE(before.empty());

    // Changed on the window's own thread, where the elements are served, so that the change cannot
    // run at the same time as a request.
    form.window->Run([&] { form.scrollBar->SetHidden(false); });
    const auto after = engine_.Children(root.Get());
    ASSERT_EQ(after.size(), before.size() + 1);
    const ItemView last = ViewOf(after.back().Get());
    EXPECT_EQ(last.typeName, L"ScrollBar");
    EXPECT_EQ(last.identifier, L"Vertical");
    // The scroll bar comes last, even behind the client's children, so every known child keeps its
    // index and its names. The earlier items are stale by now, but their names can still be read.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(ViewOf(after[i].Get()), ViewOf(before[i].Get()));
    EXPECT_FALSE(Exists(before.front().Get())) << "new children make the earlier listing stale";
    EXPECT_TRUE(Exists(after.front().Get()));
}

TEST_F(TreeEndToEnd, TheWindowIdentifierFollowsTheCaptionAndTheMonikerStays)
{
    ASSERT_TRUE(engine_.Tree());
    OrderForm form;
    engine_.SetPatterns(L"ZPORDERFORM");
    const ComPtr<IDispatch> root = engine_.WindowObject(form.window->Hwnd());
    ASSERT_TRUE(root);
    const std::wstring moniker = Text(Property(root.Get(), L"Moniker"));

    // Changes the name of the served window element, not the caption of the real window; the
    // identifier follows the element. The moniker is built from the handle, which does not change.
    form.window->Run([&] { form.window->Layout().window->name = L"Order form (2)"; });
    EXPECT_EQ(Text(Property(root.Get(), L"ObjectIdentifier")), L"Order form (2)");
    EXPECT_EQ(Text(Property(root.Get(), L"Moniker")), moniker);
    EXPECT_TRUE(Exists(root.Get()));
}

TEST_F(TreeEndToEnd, PatternReplacementsAndTheEnableOption)
{
    ASSERT_TRUE(engine_.Tree());
    OrderForm form;
    const HWND hwnd = form.window->Hwnd();
    engine_.SetPatterns(L"*FORM");
    const ComPtr<IDispatch> root = engine_.WindowObject(hwnd);
    ASSERT_TRUE(root);
    const auto children = engine_.Children(root.Get());
    ASSERT_FALSE(children.empty());
    EXPECT_TRUE(Exists(children.front().Get()));

    // Any replacement of the patterns, even one that is no text, ends every item made before.
    engine_.SetOption(kClassPatternOption, ScopedVariant::OfI4(5));
    EXPECT_FALSE(Exists(root.Get()));
    EXPECT_FALSE(Exists(children.front().Get()));
    // The number leaves no usable pattern behind, so the window that was served a moment ago no
    // longer gets an object.
    EXPECT_FALSE(engine_.WindowObject(hwnd));

    engine_.SetPatterns(L"ZPORDER*");
    engine_.SetOption(kEnableOption, ScopedVariant::OfBool(true));
    // Set twice so that the single false below proves the option is a state and not a count. Note
    // the direction: with true no window is served, although the pattern matches, and with false
    // it is served again.
    engine_.SetOption(kEnableOption, ScopedVariant::OfBool(true));
    EXPECT_FALSE(engine_.WindowObject(hwnd));
    engine_.SetOption(kEnableOption, ScopedVariant::OfBool(false));
    EXPECT_TRUE(engine_.WindowObject(hwnd));
}

TEST_F(TreeEndToEnd, ADestroyedWindowHasNoInstanceAndNoThreadToRunOn)
{
    ASSERT_TRUE(engine_.Tree());
    // Held by pointer so that the window can be destroyed in the middle of the test while the
    // items made from it live on.
    auto form = std::make_unique<OrderForm>();
    const HWND hwnd = form->window->Hwnd();
    engine_.SetPatterns(L"ZPORDERFORM");
    const ComPtr<IDispatch> root = engine_.WindowObject(hwnd);
    ASSERT_TRUE(root);
    const auto children = engine_.Children(root.Get());
    ASSERT_FALSE(children.empty());
    form.reset();
    ASSERT_FALSE(IsWindow(hwnd));

    const auto object = root.As<IzpObject>();
    // A non-null start value, so that the null check below proves the call cleared the result
    // instead of leaving it alone.
    IDispatch* instance = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(object->get_Instance(&instance), S_FALSE);
    EXPECT_EQ(instance, nullptr);
    VARIANT_BOOL exists = VARIANT_TRUE;
    // A vanished window is a normal answer here, S_OK with false, while get_Instance reports it as
    // S_FALSE with null.
    EXPECT_EQ(object->get_Exists(&exists), S_OK);
    EXPECT_EQ(exists, VARIANT_FALSE);
    EXPECT_FALSE(Exists(children.front().Get()));

    struct Calls {
        // Passed on as a plain void pointer, so the compiler does not check its signature: it has
        // to take one void pointer and return nothing. The argument is the counter below.
        static void Count(void* argument) { ++*static_cast<LONG*>(argument); }
    };
    LONG calls = 0;
    EXPECT_EQ(engine_.TreeAs<IzpModuleSyncInvoker>()->RunOnObjectThread(
                  children.front().Get(), reinterpret_cast<void*>(&Calls::Count), &calls),
              S_FALSE);
    // The function must not run at all, not even on the calling thread as a fallback.
    EXPECT_EQ(calls, 0);
}

TEST_F(TreeEndToEnd, TheSyncInvokerRunsOnTheItemsThread)
{
    ASSERT_TRUE(engine_.Tree());
    OrderForm form;
    engine_.SetPatterns(L"ZPORDERFORM");
    const ComPtr<IDispatch> root = engine_.WindowObject(form.window->Hwnd());
    ASSERT_TRUE(root);
    // The thread starts at 0, which is no valid thread id, so a call that never ran could not
    // pass. The record lives on the stack and is read straight after the call, which therefore has
    // to finish the function before it returns.
    struct Record {
        DWORD thread = 0;
        static void Note(void* argument) { static_cast<Record*>(argument)->thread = GetCurrentThreadId(); }
    } record;
    EXPECT_EQ(engine_.TreeAs<IzpModuleSyncInvoker>()->RunOnObjectThread(
                  root.Get(), reinterpret_cast<void*>(&Record::Note), &record),
              S_OK);
    EXPECT_EQ(record.thread, form.window->ThreadId());
}

TEST_F(TreeEndToEnd, TheClassPatternExamples)
{
    ASSERT_TRUE(engine_.Tree());
    // Declared before the map, so it is destroyed after the windows, whose destructors still run
    // work on it.
    zpFixtures::GuiThread thread;
    std::map<std::wstring, std::unique_ptr<ServingWindow>> windows;
    for (const wchar_t* name : {L"RichEdit20W", L"RichEdit", L"A*B", L"AB"}) {
        ElementPtr client = Element::Object(ROLE_SYSTEM_CLIENT, std::wstring(name));
        windows[name] = std::make_unique<ServingWindow>(thread, name, name, zpFixtures::Location{50, 50, 200, 100},
                                                        nullptr, nullptr, client);
    }
    zpFixtures::StandardDialog dialog;
    struct Case {
        const wchar_t* patterns;
        HWND window;
        bool served;
    };
    // A pattern has to match the whole class name: "*EDIT" takes "RichEdit" but not "RichEdit20W",
    // which goes on after the match. A doubled star stands for a star in the name, so "A**B" takes
    // "A*B" and not "AB". Empty lines are skipped and match nothing: "\r\nAB" still serves "AB",
    // and "\r\n" alone serves no window.
    const Case cases[] = {
        {L"EDIT", dialog.Edit(), true},
        {L"BUTTON", dialog.Edit(), false},
        {L"RICHEDIT*", windows[L"RichEdit20W"]->Hwnd(), true},
        {L"*EDIT", windows[L"RichEdit"]->Hwnd(), true},
        {L"*EDIT", windows[L"RichEdit20W"]->Hwnd(), false},
        {L"A**B", windows[L"A*B"]->Hwnd(), true},
        {L"A**B", windows[L"AB"]->Hwnd(), false},
        {L"\r\nAB", windows[L"AB"]->Hwnd(), true},
        {L"\r\n", windows[L"AB"]->Hwnd(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patterns);
        engine_.SetPatterns(c.patterns);
        EXPECT_EQ(static_cast<bool>(engine_.WindowObject(c.window)), c.served);
    }
}

TEST_F(TreeEndToEnd, AChildOfAServedGridIsServedAsItself)
{
    ASSERT_TRUE(engine_.Tree());
    zpFixtures::GuiThread thread;
    ServingWindow grid(thread, L"OGrid", L"Grid", {50, 50, 300, 200}, nullptr, nullptr,
                       Element::Object(ROLE_SYSTEM_CLIENT, L"Grid"));
    ServingWindow cell(thread, L"ZpCell", L"Cell", {10, 10, 50, 20}, grid.Hwnd(), nullptr,
                       Element::Object(ROLE_SYSTEM_CLIENT, L"Cell"));
    // Names the parent's class alone, yet the cell is served, with its own handle and not the
    // grid's. This is particular to the grid: at the end of the dialog test, an edit field inside
    // a served dialog is not served.
    engine_.SetPatterns(L"OGRID");
    const ComPtr<IDispatch> cellObject = engine_.WindowObject(cell.Hwnd());
    ASSERT_TRUE(cellObject);
    LONG_PTR handle = 0;
    EXPECT_EQ(engine_.TreeAs<IzpModuleWindows>()->IsWindowObject(cellObject.Get(), &handle), VARIANT_TRUE);
    EXPECT_EQ(handle, reinterpret_cast<LONG_PTR>(cell.Hwnd()));
    // Matches neither "OGrid" nor "ZpCell", since the class name lacks the final 2. The cell's
    // object above therefore came from the grid's pattern.
    engine_.SetPatterns(L"ZPCELL2");
    EXPECT_FALSE(engine_.WindowObject(cell.Hwnd()));
}

TEST_F(TreeEndToEnd, APointSearchFallsBackToTheParentOnlyForASmallerObject)
{
    ASSERT_TRUE(engine_.Tree());
    const auto controls = engine_.TreeAs<IzpModuleControls>();
    struct Case {
        const char* label;
        zpFixtures::Location parentHit;  // relative to the child window
        bool found;
    };
    // Both rectangles contain the searched point at (20, 20) of the child, so only the size
    // decides. The child window is 100 by 60; the first object, 200 by 150, is larger and is
    // refused, and the second, 30 by 20, is smaller and is found.
    const Case cases[] = {
        {"the parent's object is larger than the child", {-10, -10, 200, 150}, false},
        {"the parent's object is smaller than the child", {10, 10, 30, 20}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr parentClient = Element::Object(ROLE_SYSTEM_CLIENT, L"Parent");
        // Turns off all five optional parts of the frame, so that none of them can be hit in place
        // of the button.
        zpFixtures::FrameParts none{false, false, false, false, false};
        zpFixtures::GuiThread thread;
        ServingWindow parent(thread, L"ZpPointParent", L"Parent", {100, 100, 400, 300}, nullptr,
                             zpFixtures::MakeWindowObject(L"Parent", none, parentClient), parentClient);
        ElementPtr childClient = Element::Object(ROLE_SYSTEM_CLIENT, L"Child");
        ServingWindow child(thread, L"ZpPointChild", L"Child", {50, 50, 100, 60}, parent.Hwnd(),
                            zpFixtures::MakeWindowObject(L"Child", none, childClient), childClient);
        RECT p = {};
        RECT r = {};
        GetWindowRect(parent.Hwnd(), &p);
        GetWindowRect(child.Hwnd(), &r);
        // The locations are screen coordinates, known only once the windows exist, so they are
        // filled in afterwards and on the GUI thread. The button is added to the parent's client
        // although it lies over the child; the child's client has nothing to find, which makes the
        // search turn to the parent.
        thread.Run([&] {
            parentClient->location = zpFixtures::Location{p.left, p.top, p.right - p.left, p.bottom - p.top};
            childClient->location = zpFixtures::Location{r.left, r.top, r.right - r.left, r.bottom - r.top};
            parentClient->Add(Button(L"Hit", {r.left + c.parentHit.left, r.top + c.parentHit.top, c.parentHit.width,
                                              c.parentHit.height}));
        });

        engine_.SetPatterns(L"ZPPOINT*");
        const ComPtr<IDispatch> childObject = engine_.WindowObject(child.Hwnd());
        ASSERT_TRUE(childObject);
        LONG_PTR window = 7;
        IDispatch* found = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(controls->GetObjectFromPoint(childObject.Get(), r.left + 20, r.top + 20, &window, &found),
                  c.found ? VARIANT_TRUE : VARIANT_FALSE);
        // Attach takes over the reference the call returned. On a miss this relies on the call
        // having replaced the start value 1 with null, as that value must not be released.
        const ComPtr<IDispatch> hit = ComPtr<IDispatch>::Attach(found);
        EXPECT_EQ(static_cast<bool>(hit), c.found);
        if (hit) {
            EXPECT_EQ(Text(Property(hit.Get(), L"ObjectIdentifier")), L"Hit");
            // The object belongs to another window than the one searched, so the call reports the
            // parent's handle.
            EXPECT_EQ(window, reinterpret_cast<LONG_PTR>(parent.Hwnd()));
        }
    }
}

TEST_F(TreeEndToEnd, WhileRecordingAScrollBarWindowIsNotSearched)
{
    ASSERT_TRUE(engine_.Tree());
    zpFixtures::GuiThread thread;
    ElementPtr client = Element::Object(ROLE_SYSTEM_CLIENT, L"Bar");
    // Not a system scroll bar: a window of the test's own class with that name, so that it can
    // serve a button for the search to find.
    ServingWindow bar(thread, L"ScrollBar", L"Bar", {300, 300, 200, 40}, nullptr, nullptr, client);
    RECT r = {};
    GetWindowRect(bar.Hwnd(), &r);
    thread.Run([&] {
        client->location = zpFixtures::Location{r.left, r.top, r.right - r.left, r.bottom - r.top};
        // Covers 10 to 40 across and 5 to 25 down within the bar, so the point at (15, 10) used
        // below lies inside it.
        client->Add(Button(L"Thumb", {r.left + 10, r.top + 5, 30, 20}));
    });
    engine_.SetPatterns(L"SCROLLBAR");
    const ComPtr<IDispatch> barObject = engine_.WindowObject(bar.Hwnd());
    ASSERT_TRUE(barObject);

    const auto controls = engine_.TreeAs<IzpModuleControls>();
    const auto recorder = engine_.TreeAs<IzpScriptRecorderEventSource>();
    // The same search at the same point runs twice, and only the recording state differs. The
    // second pass also shows that stopping the recording takes effect on an item made before it.
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recording" : "not recording");
        if (recording) {
            recorder->RecordingStarted(nullptr);
        } else {
            recorder->RecordingStopped();
        }
        LONG_PTR window = 7;
        IDispatch* found = reinterpret_cast<IDispatch*>(1);
        const VARIANT_BOOL answer = controls->GetObjectFromPoint(barObject.Get(), r.left + 15, r.top + 10, &window, &found);
        const ComPtr<IDispatch> hit = ComPtr<IDispatch>::Attach(found);
        EXPECT_EQ(answer, recording ? VARIANT_FALSE : VARIANT_TRUE);
        if (!recording) {
            ASSERT_TRUE(hit);
            EXPECT_EQ(Text(Property(hit.Get(), L"ObjectIdentifier")), L"Thumb");
            // Zero means the hit lies in the searched window itself; a hit found through the
            // parent reports the parent's handle instead.
            EXPECT_EQ(window, 0);
        }
    }
}

TEST_F(TreeEndToEnd, TheFocusedObjectIsFoundBelowTheWindow)
{
    ASSERT_TRUE(engine_.Tree());
    OrderForm form;
    // Index 2 of the client is "Cancel". The focus is set only in the state of the served element,
    // so the real keyboard focus plays no part.
    form.window->Run([&] { form.client->Children()[2]->state |= STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE; });
    engine_.SetPatterns(L"ZPORDERFORM");
    const ComPtr<IDispatch> root = engine_.WindowObject(form.window->Hwnd());
    ASSERT_TRUE(root);
    LONG_PTR window = 7;
    IUnknown* focused = nullptr;
    EXPECT_EQ(engine_.TreeAs<IzpModuleControls>()->GetFocusedObject(root.Get(), &window, &focused), VARIANT_TRUE);
    // The call hands over a reference as IUnknown; Attach takes it without adding another, and As
    // asks for IDispatch to read the name.
    const ComPtr<IUnknown> hit = ComPtr<IUnknown>::Attach(focused);
    ASSERT_TRUE(hit);
    EXPECT_EQ(Text(Property(hit.As<IDispatch>().Get(), L"ObjectIdentifier")), L"Cancel");
    EXPECT_EQ(window, 0);
}

// Wine's proxies are thin: a window object answers no name, role or location, so the window
// items of standard windows have role 0 (type "Panel" before refinement, a moniker with the
// type part) and are named by index, and the existence check, which reads the role again, finds
// nothing to compare. What the engine relies on still holds: every served window gets its tree object,
// on its own thread, with a window moniker, and child windows are never window items inside it.
TEST_F(TreeEndToEnd, TheEngineWalksADialogOfStandardWindows)
{
    ASSERT_TRUE(engine_.Tree());
    zpFixtures::StandardDialog dialog;
    engine_.SetPatterns(L"ZPFIXTUREDIALOG\r\nEDIT\r\nBUTTON\r\nLISTBOX");
    const ComPtr<IDispatch> root = engine_.WindowObject(dialog.Hwnd());
    ASSERT_TRUE(root);
    // Without the "W," that WindowBase adds, because for these windows the type part comes between
    // the handle and the "W,".
    const std::wstring base = L"MSAA" + std::to_wstring(reinterpret_cast<LONG_PTR>(dialog.Hwnd()));
    EXPECT_EQ(ViewOf(root.Get()), (ItemView{L"Dialog", L"0", L"1", base + L"!Panel,0,W,"}));
    for (const auto& child : engine_.Children(root.Get())) {
        EXPECT_EQ(engine_.TreeAs<IzpModuleWindows>()->IsWindowObject(child.Get(), nullptr), VARIANT_FALSE);
        const std::wstring moniker = ViewOf(child.Get()).moniker;
        // 11 is the length of "!Panel,0,W,", so this compares only the start of the moniker: every
        // child has to carry the moniker of the dialog's window in front of its own part.
        EXPECT_EQ(moniker.compare(0, base.size() + 11, base + L"!Panel,0,W,"), 0) << testing::PrintToString(moniker);
    }
    for (const HWND control : {dialog.OkButton(), dialog.CancelButton(), dialog.Edit(), dialog.ListBox()}) {
        const ComPtr<IDispatch> item = engine_.WindowObject(control);
        ASSERT_TRUE(item);
        const ItemView view = ViewOf(item.Get());
        SCOPED_TRACE(testing::PrintToString(view));
        // The control's item keeps the type "Panel", while the dialog's own item above reports
        // "Dialog"; both have "Panel" in the moniker.
        EXPECT_EQ(view.typeName, L"Panel");
        EXPECT_EQ(view.moniker, L"MSAA" + std::to_wstring(reinterpret_cast<LONG_PTR>(control)) + L"!Panel,0,W,");
        LONG_PTR handle = 0;
        EXPECT_EQ(engine_.TreeAs<IzpModuleWindows>()->IsWindowObject(item.Get(), &handle), VARIANT_TRUE);
        EXPECT_EQ(handle, reinterpret_cast<LONG_PTR>(control));
        // The listing is requested but not compared with anything; the step is there to walk into
        // each control.
        engine_.Children(item.Get());
    }
    // With the dialog's class alone, the edit field inside it is not served: a control needs a
    // pattern for its own class.
    engine_.SetPatterns(L"ZPFIXTUREDIALOG");
    EXPECT_FALSE(engine_.WindowObject(dialog.Edit()));
}

}  // namespace
