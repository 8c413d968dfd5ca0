// Bad input from the engine to the tree model, through the real DLL (the accounting product)
// loaded and started as the engine does: a table per interface the engine reaches (the tree
// module's, every interface of a tree item, the naming schema, the script object's role
// members and property objects, the drivers), a row per member and input: null out pointers,
// null and foreign objects, handles that are not windows, VARIANTs of unexpected types,
// negative and huge indexes, pattern texts with over-long lines, empty and huge pattern lists,
// calls after Finalize, and items whose element or window is gone. Each row gives the member's
// documented answer; the served tree sees no action it was not asked for, and the plug-in
// holds nothing more after a second pass (bad_input_rows.h).
// Not here: providers that fault (provider_fault_table_test) and normal answers (tree_e2e,
// roles_e2e).

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fixture_window.h"
#include "fixtures/gui_thread.h"
#include "host/engine_objects.h"
#include "tests/bad_input/bad_input_rows.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Location;
using zpFixtures::Member;

namespace {

using namespace zpTest;

// Window class of the form. SetUp serves it through the wildcard pattern "ZpBadInput*", and the
// pattern rows also spell the name out in full as "ZpBadInputForm", so a new name has to be
// followed in both places or the control rows turn to "not served".
constexpr wchar_t kFormClass[] = L"ZpBadInputForm";

// Sets the place and state on the element it was given and hands the same pointer back, so that a
// call can sit inside Add. The state is assigned, not merged: leaving it out sets 0. The location
// reads left, top, width, height, which is why the tab at {300, 220, 100, 24} is later expected as
// the rectangle 300,220,400,244.
ElementPtr Located(ElementPtr e, Location at, LONG state = 0)
{
    e->location = at;
    e->state = state;
    return e;
}

// One element of each role whose members or drivers the engine reaches; the window lives on
// a GUI thread of its own that outlives it, so that a test can destroy the window alone.
struct Form {
    // Declared first and so destroyed last: the window below is built on this thread and has to go
    // before it. The thread also has a window of its own, which the module table uses as a real
    // window that no pattern serves.
    zpFixtures::GuiThread thread;
    // Root of the element tree. The destroyed-window test resets it after the window, so code that
    // reads it, Actions included, must not run after that point.
    ElementPtr client;
    Element* list = nullptr;
    // A raw pointer into the tree under client that keeps nothing alive. The "Selected put 1" row
    // reads its state on the window's thread, where the application side of the form lives.
    Element* general = nullptr;
    std::unique_ptr<zpFixtures::FixtureWindow> window;

    // Builds the tree first and the window last. The shape matters to the tests: Item finds the
    // children of the window item, of the client and of the tab list, so an element placed deeper,
    // such as a list entry, cannot be asked for by its identifier.
    Form()
    {
        client = Located(Element::Object(ROLE_SYSTEM_CLIENT, L"Bad input"), {50, 50, 600, 400});
        // Covers x 60 to 140 and y 60 to 80 on the screen, so the points 65,65 and 70,70 in the
        // hit-test rows fall on this button. Moving it would break the row that expects an object
        // at 65,65.
        client->Add(Located(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"), {60, 60, 80, 20}, STATE_SYSTEM_FOCUSABLE));
        client->Add(Located(Element::Object(ROLE_SYSTEM_CHECKBUTTON, L"Gift"), {60, 84, 80, 20}));
        client->Add(Located(Element::Object(ROLE_SYSTEM_OUTLINEITEM, L"Fruit"), {60, 108, 80, 20}, STATE_SYSTEM_COLLAPSED));
        client->Add(Located(Element::Object(ROLE_SYSTEM_MENUITEM, L"Bold"), {60, 132, 80, 20}));
        ElementPtr edit = Located(Element::Object(ROLE_SYSTEM_TEXT, L"Name"), {60, 156, 80, 20}, STATE_SYSTEM_FOCUSABLE);
        edit->value = L"Ann";
        client->Add(edit);
        // Made with Simple, not Object. It gives the module table an item for which GetChildren
        // has to answer VARIANT_FALSE with an empty value.
        client->Add(Element::Simple(ROLE_SYSTEM_STATICTEXT, L"Total"));

        ElementPtr fruits = Located(Element::Object(ROLE_SYSTEM_LIST, L"Fruits"), {200, 60, 150, 60});
        // The first of two entries, and the selected one: index 0 therefore answers true in the
        // control row of GetItemSelected, and index 2 is the first one past the end.
        fruits->Add(Located(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Apple"), {201, 61, 148, 20}, STATE_SYSTEM_SELECTED));
        fruits->Add(Located(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Pear"), {201, 81, 148, 20}));
        list = client->Add(fruits);

        // The entries hang one level down, under a list of their own, as in a combo box with a
        // drop-down. Two entries make index 2 the first bad one in the driver rows.
        ElementPtr combo = Located(Element::Object(ROLE_SYSTEM_COMBOBOX, L"Country"), {200, 140, 150, 24});
        ElementPtr countries = Located(Element::Object(ROLE_SYSTEM_LIST, L"Countries"), {200, 164, 150, 40});
        countries->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Denmark"));
        countries->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Norway"));
        combo->Add(countries);
        client->Add(combo);

        ElementPtr tabs = Located(Element::Object(ROLE_SYSTEM_PAGETABLIST, L"Sections"), {200, 220, 200, 24});
        // Starts out selected so that the "Selected put 1" row can show the selection being taken
        // away. The pointer Add returns is kept for reading that state back.
        general = tabs->Add(Located(Element::Object(ROLE_SYSTEM_PAGETAB, L"General"), {200, 220, 100, 24},
                          STATE_SYSTEM_SELECTED | STATE_SYSTEM_SELECTABLE));
        tabs->Add(Located(Element::Object(ROLE_SYSTEM_PAGETAB, L"Shipping"), {300, 220, 100, 24}));
        client->Add(tabs);

        // The window takes the same bounds as the client element, 50,50 with a size of 600 by 400,
        // so the places given to the elements above lie inside the window.
        zpFixtures::WindowLayout layout;
        layout.className = kFormClass;
        layout.title = L"Bad input";
        layout.bounds = {50, 50, 600, 400};
        layout.client = client;
        layout.window = zpFixtures::MakeWindowObject(L"Bad input", zpFixtures::FrameParts{}, client);
        // Comes last because the layout has to hold the finished tree and the window object made
        // from it.
        window = std::make_unique<zpFixtures::FixtureWindow>(layout, thread);
    }

    // What the application was asked to do: none of it may come from a refused input.
    long Actions() const
    {
        // Adds up four kinds of calls over the client and everything below it. The sum is no
        // expected value in itself: Expect takes it before and after a table and compares, so
        // calls made while the items were being fetched do not count.
        return client->SubtreeCalls(Member::Select) + client->SubtreeCalls(Member::DoDefaultAction) +
               client->SubtreeCalls(Member::PutValue) + client->SubtreeCalls(Member::PutName);
    }
};

// An application step for the sync invoker: counts its runs.
LONG g_stepRuns = 0;
// Runs on the thread of the object while the test's own thread reads the counter, hence the
// interlocked increment. The argument is the address the test handed to RunOnObjectThread, which
// is &g_stepRuns.
void CountRun(void* runs) { InterlockedIncrement(static_cast<LONG*>(runs)); }

// Shared setup for the tables. Members are destroyed in reverse order of declaration: the cached
// items first, then the form, and the engine with the loaded module last, so that no COM pointer
// outlives the code that implements it.
class TreeBadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so the tables never run without a tree module.
        // TearDown still runs, which is why it checks the tree again.
        ASSERT_TRUE(engine_.Tree());
        // The module serves windows whose class matches the pattern list; without this step the
        // form would have no window object and Root would stay null.
        engine_.SetPatterns(L"ZpBadInput*");
        g_stepRuns = 0;
    }
    void TearDown() override
    {
        // The items and the window item are let go while the module is still there, and the
        // pattern option is then set to VT_EMPTY, which leaves no class served (the VT_EMPTY row
        // of the pattern table shows this).
        items_.clear();
        root_ = nullptr;
        if (engine_.Tree()) engine_.SetOption(kClassPatternOption, ScopedVariant());
    }

    // Reads the handle from the window object, so it needs a window that still exists. The
    // destroyed-window test copies the handle before it resets the window.
    HWND FormWindow() const { return form_.window->Hwnd(); }

    ComPtr<IDispatch> Root()
    {
        // Asked for on first use and kept, so the rows of a test work on one and the same window
        // item. A null answer is not remembered: the next call asks again.
        if (!root_) root_ = engine_.WindowObject(FormWindow());
        return root_;
    }

    // The form's items by ObjectIdentifier: the window item's children, the client's, the tab list's.
    ComPtr<IDispatch> Item(const std::wstring& identifier)
    {
        // The map is filled once, on the first call. The order of the three steps matters: the
        // client's item has to come from the window item's children before its own children can be
        // read, and the tab list's item from the client's.
        if (items_.empty()) {
            auto add = [&](IUnknown* parent) {
                // The key is the ObjectIdentifier read through IDispatch, as a script would read
                // it. Two children with the same identifier would share one entry and the later
                // one would win, so the names in the form have to differ.
                for (const auto& child : engine_.Children(parent))
                    items_[Text(Property(child.Get(), L"ObjectIdentifier"))] = child;
            };
            add(Root().Get());
            add(items_[L"Bad input"].Get());
            add(items_[L"Sections"].Get());
        }
        const auto found = items_.find(identifier);
        if (found == items_.end()) {
            // Reports the failure without ending the test, since a function that returns a value
            // cannot use the fatal assertions. The caller gets null and has to check it before its
            // rows use the pointer.
            ADD_FAILURE() << "no item " << Narrow(identifier);
            return nullptr;
        }
        return found->second;
    }

    // Asks the item for one of its interfaces. A missing item or interface gives null and a
    // failure naming the identifier, and the test goes on; the tests therefore assert the pointers
    // before building rows, whose lambdas use them unchecked.
    template <class T>
    ComPtr<T> ItemAs(const std::wstring& identifier)
    {
        const ComPtr<IDispatch> item = Item(identifier);
        ComPtr<T> face = item ? item.As<T>() : nullptr;
        EXPECT_TRUE(face) << Narrow(identifier);
        return face;
    }

    // Fetches the script object through get_Instance of the item. It stays null when the item is
    // missing or the call fails, and ScriptAs passes that null on.
    ComPtr<IDispatch> Script(const std::wstring& identifier)
    {
        ComPtr<IDispatch> script;
        if (const auto item = ItemAs<IzpObject>(identifier)) {
            EXPECT_EQ(item->get_Instance(script.Put()), S_OK);
        }
        return script;
    }

    // The same as ItemAs, but for the interfaces of the script object. Which of them exist depends
    // on the role of the element, so the identifier has to name an element of a fitting role.
    template <class T>
    ComPtr<T> ScriptAs(const std::wstring& identifier)
    {
        const ComPtr<IDispatch> script = Script(identifier);
        ComPtr<T> face = script ? script.As<T>() : nullptr;
        EXPECT_TRUE(face) << Narrow(identifier);
        return face;
    }

    // Whether the module serves the form's window now.
    std::string Served()
    {
        // Asks the module afresh each time, so the answer reflects the options as they are at that
        // moment. Both the VARIANT_TRUE and an object are needed for "served"; one without the
        // other counts as not served.
        ComPtr<IUnknown> object;
        const VARIANT_BOOL answer =
            engine_.TreeAs<IzpModuleWindows>()->GetWindowObject(reinterpret_cast<LONG_PTR>(FormWindow()), object.Put());
        return answer == VARIANT_TRUE && object ? "served" : "not served";
    }

    // Runs a table and then checks that the application was asked for nothing. Tables with rows
    // that do act, or that run once the client is gone, call ExpectRows directly. Rows may run
    // more than once, so a row must give the same answer when repeated.
    void Expect(const char* table, const std::vector<Row>& rows)
    {
        const long actions = form_.Actions();
        ExpectRows(engine_.Library(), table, rows);
        EXPECT_EQ(form_.Actions(), actions) << table << ": a refused input acted on the application";
    }

    // Declared before the form and the cached pointers so that it is destroyed after them.
    Engine engine_{ZP_ACCOUNTING_PRODUCT_DIR};
    Form form_;

private:
    ComPtr<IDispatch> root_;
    // Holds the items from the first Item call on. They stay referenced when an element goes away,
    // which the tests on dead objects rely on.
    std::map<std::wstring, ComPtr<IDispatch>> items_;
};

// ---- The tree module ----------------------------------------------------------------------

TEST_F(TreeBadInput, TheModuleInterfaces)
{
    // The six interfaces are asked of one tree module. They are asserted together with the items
    // below because the row lambdas use them without a check.
    const auto module = engine_.TreeAs<IzpModule>();
    const auto objects = engine_.TreeAs<IzpModuleObjects>();
    const auto windows = engine_.TreeAs<IzpModuleWindows>();
    const auto controls = engine_.TreeAs<IzpModuleControls>();
    const auto invoker = engine_.TreeAs<IzpModuleSyncInvoker>();
    const auto recorder = engine_.TreeAs<IzpScriptRecorderEventSource>();
    ASSERT_TRUE(module && objects && windows && controls && invoker && recorder);
    const ComPtr<IDispatch> root = Root();
    const ComPtr<IDispatch> button = Item(L"OK");
    const ComPtr<IDispatch> simple = Item(L"Total");
    ASSERT_TRUE(root && button && simple);
    // Foreign objects: an element of the application, and an object of another module.
    const ComPtr<IAccessible> element = [&] {
        ComPtr<IAccessible> e;
        // The accessible object of an element is fetched on the window's own thread; the pointer
        // is written through the captured reference and handed back to the test's thread.
        form_.window->Run([&] { e = form_.client->Accessible(); });
        return e;
    }();
    // An object that belongs to an engine module made here, not to the tree module. It has the
    // interfaces of an engine object, so the module has to tell it from its own items by more than
    // the interfaces it offers.
    const auto engineModule = BaseKF::MakeObject<zpHost::CEngineModule>();
    const auto engineObject = engineModule->Add(L"engine object", zpHost::EngineObjectTraits{});
    IUnknown* const foreign = element.Get();
    // An object with several COM interfaces has several IUnknown bases, so the cast names one
    // interface first; from there the step to IUnknown is unambiguous.
    IUnknown* const other = static_cast<IzpObjectControl*>(engineObject.Get());
    // Handles that are not windows of this process's tree model.
    const BaseKF::UniqueHandle event = EventNamingNoWindow();
    const LONG_PTR notAWindow = reinterpret_cast<LONG_PTR>(event.Get());
    // A handle that did name a window once, made and destroyed on the form's thread, as opposed to
    // values such as 0 and -1.
    const LONG_PTR gone = DestroyedWindow(form_.thread);
    // A live window of this process whose class is not among the patterns. It shows that being a
    // real window is not enough to be served.
    const LONG_PTR unserved = reinterpret_cast<LONG_PTR>(form_.thread.Window());

    // Puts the module's calls and the wording of their answers in one place; the short lambdas
    // below only fix the argument that varies from row to row.
    const ModuleAnswers answers(engine_.Tree());
    auto children = [&](IUnknown* object) { return answers.Children(object); };
    auto windowObject = [&](LONG_PTR window) { return answers.WindowObject(window); };
    auto isWindow = [&](IUnknown* object) { return answers.IsWindowObject(object); };
    auto atPoint = [&](IUnknown* object, LONG x, LONG y) { return answers.ObjectAt(object, x, y); };
    auto focused = [&](IUnknown* start) {
        // Both out values start as markers, so the text of the answer tells apart an out value set
        // to null or 0 and one that was not touched.
        LONG_PTR window = kMarkerHandle;
        IUnknown* found = kMarkerObject;
        const VARIANT_BOOL answer = controls->GetFocusedObject(start, &window, &found);
        const std::string said = Answer(answer) + " " + Handle(window) + " " + Object(found);
        // The marker is no object, so it must not be released. Anything else that is not null was
        // handed out with a reference that belongs to this call, and keeping it would show up as
        // something the module still holds.
        if (found && found != kMarkerObject) found->Release();
        return said;
    };
    auto invoke = [&](IUnknown* object, void* function) {
        const LONG before = g_stepRuns;
        // The counter is read directly after the call, so the rows also show that a step which was
        // accepted has already run when RunOnObjectThread returns.
        const HRESULT hr = invoker->RunOnObjectThread(object, function, &g_stepRuns);
        return Hr(hr) + (g_stepRuns != before ? " ran" : " did not run");
    };
    // The interface takes the function as a plain pointer, so the compiler does not check its
    // form: CountRun has to keep the signature the module calls.
    void* const step = reinterpret_cast<void*>(&CountRun);
    const LONG_PTR form = reinterpret_cast<LONG_PTR>(FormWindow());

    // The rule in these rows is that a refused object or handle answers VARIANT_FALSE and clears
    // the out value, to null for objects and to empty for children. IsWindowObject differs: it
    // leaves its out value as it was, which shows as "marker", and it accepts a null out pointer.
    Expect("IzpModule, IzpModuleObjects, IzpModuleWindows",
           {
               {"GetKey null", [&] { module->GetKey(nullptr); return std::string("returns"); }, "returns"},
               {"GetRootObject null", [&] { return Answer(objects->GetRootObject(nullptr)); }, "VARIANT_FALSE"},
               {"GetRootObject", [&] {
                    // The marker proves that the call writes null even though the module has no
                    // root object to give. A caller can therefore rely on the out value as well as
                    // on the answer.
                    IUnknown* out = kMarkerObject;
                    const VARIANT_BOOL answer = objects->GetRootObject(&out);
                    return Answer(answer) + " " + Object(out);
                }, "VARIANT_FALSE null"},
               {"GetChildren null object", [&] { return children(nullptr); }, "VARIANT_FALSE empty"},
               {"GetChildren null out", [&] { return Answer(objects->GetChildren(root.Get(), nullptr)); }, "VARIANT_FALSE"},
               {"GetChildren foreign element", [&] { return children(foreign); }, "VARIANT_FALSE empty"},
               {"GetChildren other module's object", [&] { return children(other); }, "VARIANT_FALSE empty"},
               {"GetChildren simple element", [&] { return children(simple.Get()); }, "VARIANT_FALSE empty"},
               {"GetWindowObject null out", [&] { return Answer(windows->GetWindowObject(form, nullptr)); }, "VARIANT_FALSE"},
               {"GetWindowObject 0", [&] { return windowObject(0); }, "VARIANT_FALSE null"},
               {"GetWindowObject -1", [&] { return windowObject(-1); }, "VARIANT_FALSE null"},
               {"GetWindowObject huge", [&] { return windowObject(0x7FFFFFF0); }, "VARIANT_FALSE null"},
               {"GetWindowObject event handle", [&] { return windowObject(notAWindow); }, "VARIANT_FALSE null"},
               {"GetWindowObject destroyed window", [&] { return windowObject(gone); }, "VARIANT_FALSE null"},
               {"GetWindowObject unserved class", [&] { return windowObject(unserved); }, "VARIANT_FALSE null"},
               {"GetWindowObject served (control row)", [&] { return windowObject(form); }, "VARIANT_TRUE object"},
               {"IsWindowObject null", [&] { return isWindow(nullptr); }, "VARIANT_FALSE marker"},
               {"IsWindowObject foreign element", [&] { return isWindow(foreign); }, "VARIANT_FALSE marker"},
               {"IsWindowObject other module's object", [&] { return isWindow(other); }, "VARIANT_FALSE marker"},
               {"IsWindowObject a control item", [&] { return isWindow(button.Get()); }, "VARIANT_FALSE marker"},
               {"IsWindowObject window item, null out", [&] { return Answer(windows->IsWindowObject(root.Get(), nullptr)); }, "VARIANT_TRUE"},
           });

    // IsControlObject answers VARIANT_TRUE for null and for a foreign element and VARIANT_FALSE
    // for the window item: it is a test for "not a window item". The hit test works from a window
    // item, so a control item as the start finds nothing, even for 70,70, a point inside that
    // control.
    Expect("IzpModuleControls, IzpModuleSyncInvoker, IzpScriptRecorderEventSource",
           {
               {"IsControlObject null", [&] { return Answer(controls->IsControlObject(nullptr)); }, "VARIANT_TRUE"},
               {"IsControlObject foreign element", [&] { return Answer(controls->IsControlObject(foreign)); }, "VARIANT_TRUE"},
               {"IsControlObject window item", [&] { return Answer(controls->IsControlObject(root.Get())); }, "VARIANT_FALSE"},
               {"GetObjectFromPoint null object", [&] { return atPoint(nullptr, 70, 70); }, "VARIANT_FALSE 0 null"},
               {"GetObjectFromPoint foreign element", [&] { return atPoint(foreign, 70, 70); }, "VARIANT_FALSE 0 null"},
               {"GetObjectFromPoint control item", [&] { return atPoint(button.Get(), 70, 70); }, "VARIANT_FALSE 0 null"},
               {"GetObjectFromPoint null found", [&] {
                    // The window out pointer is good here, so the refusal can come from nothing
                    // but the missing pointer for the found object.
                    LONG_PTR window = kMarkerHandle;
                    return Answer(controls->GetObjectFromPoint(root.Get(), 70, 70, &window, nullptr));
                }, "VARIANT_FALSE"},
               {"GetObjectFromPoint INT_MIN", [&] { return atPoint(root.Get(), INT_MIN, INT_MIN); }, "VARIANT_FALSE 0 null"},
               {"GetObjectFromPoint INT_MAX", [&] { return atPoint(root.Get(), INT_MAX, INT_MAX); }, "VARIANT_FALSE 0 null"},
               {"GetObjectFromPoint null window out", [&] {
                    // The counterpart of the row on the null found pointer: the window may be left
                    // out. The point 65,65 lies in the OK button, which spans 60 to 140 across and
                    // 60 to 80 down, so there is something to find.
                    ComPtr<IDispatch> found;
                    const VARIANT_BOOL answer = controls->GetObjectFromPoint(root.Get(), 65, 65, nullptr, found.Put());
                    return Answer(answer) + " " + Object(found.Get());
                }, "VARIANT_TRUE object"},
               {"GetFocusedObject null start", [&] { return focused(nullptr); }, "VARIANT_FALSE 0 null"},
               {"GetFocusedObject foreign element", [&] { return focused(foreign); }, "VARIANT_FALSE 0 null"},
               {"GetFocusedObject null out", [&] {
                    LONG_PTR window = kMarkerHandle;
                    return Answer(controls->GetFocusedObject(root.Get(), &window, nullptr));
                }, "VARIANT_FALSE"},
               {"GetFocusedObject none focused", [&] { return focused(root.Get()); }, "VARIANT_FALSE 0 null"},
               {"RunOnObjectThread null object", [&] { return invoke(nullptr, step); }, "S_FALSE did not run"},
               {"RunOnObjectThread foreign element", [&] { return invoke(foreign, step); }, "S_FALSE did not run"},
               {"RunOnObjectThread other module's object", [&] { return invoke(other, step); }, "S_FALSE did not run"},
               {"RunOnObjectThread null function", [&] { return invoke(button.Get(), nullptr); }, "E_POINTER did not run"},
               {"RunOnObjectThread item (control row)", [&] { return invoke(button.Get(), step); }, "S_OK ran"},
               {"RecordingStarted null, RecordedEvent odd values", [&] {
                    // The recorder calls give no answer to compare, so the row passes odd values
                    // and a second stop without a start, and then asks whether the module still
                    // serves the form.
                    recorder->RecordingStarted(nullptr);
                    recorder->RecordedEvent(nullptr, VarOf(VT_ERROR, E_FAIL).Get());
                    recorder->RecordedEvent(foreign, VarOf(VT_BYREF | VT_VARIANT).Get());
                    recorder->RecordingStopped();
                    recorder->RecordingStopped();
                    return Served();
                }, "served"},
           });
}

TEST_F(TreeBadInput, TheClassPatternAndEnableOptions)
{
    const auto options = engine_.TreeAs<IzpModuleOptions>();
    ASSERT_TRUE(options);
    // Each call replaces the whole pattern list, so a row does not depend on the one before it.
    // The answer is read at once through the form's window.
    auto setPatterns = [&](const ScopedVariant& value) {
        options->SetOption(&kClassPatternOption, value.Get());
        return Served();
    };
    auto text = [&](const std::wstring& patterns) { return setPatterns(ScopedVariant::OfString(patterns)); };
    auto enable = [&](const ScopedVariant& value) {
        // Sets the value, reads the effect and then sets VT_BOOL false again, so that one row
        // cannot spoil the next. In the control row VARIANT_TRUE ends the serving of the form, so
        // a value that is ignored shows up as "served".
        options->SetOption(&kEnableOption, value.Get());
        const std::string served = Served();
        options->SetOption(&kEnableOption, ScopedVariant::OfBool(false).Get());
        return served;
    };
    // The greatest line length that the rows treat as an ordinary line. One more character makes
    // the line over-long, and then it is refused as a whole.
    const std::wstring longest(1023, L'X');
    std::wstring manyLines;
    // Gives 20,000 lines that match nothing. Each has 13 letters, the number and a line break of
    // two characters, which makes 388,890 characters in all. The class of the form follows at the
    // very end, so a limit on the count or the size of the list would show as "not served".
    for (int i = 0; i < 20000; ++i) manyLines += L"ZpNoSuchClass" + std::to_wstring(i) + L"\r\n";
    const UniqueBstr pattern = UniqueBstr::From(L"ZpBadInput*");
    // The reference needs a BSTR variable to point at. That variable borrows the string from
    // pattern, and both have to outlive the rows that use the value.
    BSTR referenced = pattern.Get();
    ScopedVariant byReference;
    // Filled in by hand as a reference to a BSTR. Clearing a by-reference VARIANT does not free
    // what it points at, so the string still has one owner.
    byReference.Ptr()->vt = VT_BYREF | VT_BSTR;
    byReference.Ptr()->pbstrVal = &referenced;
    // An identifier close to a known one. The row sends it with VT_EMPTY, the value that would
    // empty the pattern list if the module took it for the class pattern option.
    const GUID unknownOption = {0x113608F6, 0x48E7, 0x4F3E, {0x9C, 0x3D, 0xE5, 0x1E, 0x3D, 0x82, 0x72, 0x67}};

    // Lines may end in a carriage return alone; a line feed is skipped, even inside a name, so
    // "ZpBad\nInput*" reads as "ZpBadInput*". Types other than a plain VT_BSTR count as no
    // patterns at all. The NUL row passes a length of 24, 9 for the first name, 1 for the NUL and
    // 14 for the class, so that the class really is in the string but behind its end.
    Expect("IzpModuleOptions: class pattern option",
           {
               {"the form's class (control row)", [&] { return text(L"ZpBadInput*"); }, "served"},
               // The characters past the 1,023rd are neither cut off into a shorter pattern nor
               // carried into a line of their own: the whole line is refused.
               {"a line of 1,024 characters whose tail is the class", [&] { return text(L"X" + longest + L"ZpBadInputForm"); }, "not served"},
               {"a line of 1,023 characters, then the class", [&] { return text(longest + L"\rZpBadInputForm"); }, "served"},
               {"an over-long line, then the class", [&] { return text(longest + longest + L"\rZpBadInputForm"); }, "served"},
               {"a line of 100,000 characters", [&] { return text(std::wstring(100000, L'*')); }, "not served"},
               {"empty text", [&] { return text(L""); }, "not served"},
               {"only line breaks", [&] { return text(L"\r\n\r\n\r"); }, "not served"},
               {"20,000 other classes, then the class", [&] { return text(manyLines + L"ZpBadInputForm"); }, "served"},
               {"20,000 empty lines", [&] { return text(std::wstring(20000, L'\r')); }, "not served"},
               {"a NUL ends the text", [&] { return text(std::wstring(L"ZpNothing\0ZpBadInputForm", 24)); }, "not served"},
               {"null BSTR", [&] { return setPatterns(VarOf(VT_BSTR)); }, "not served"},
               {"VT_EMPTY", [&] { return setPatterns(ScopedVariant()); }, "not served"},
               {"VT_NULL", [&] { return setPatterns(VarOf(VT_NULL)); }, "not served"},
               {"VT_I4", [&] { return setPatterns(ScopedVariant::OfI4(1)); }, "not served"},
               {"VT_DISPATCH null", [&] { return setPatterns(VarOf(VT_DISPATCH)); }, "not served"},
               {"VT_BYREF | VT_BSTR of the class", [&] { return setPatterns(byReference); }, "not served"},
               {"a line feed inside the class is skipped", [&] { return text(L"ZpBad\nInput*"); }, "served"},
           });

    // Works with the pattern list that the last row of the table above left behind, which serves
    // the form. A row added at the end of that table has to leave the form served too, or the rows
    // here fail. VT_BOOL with 1 is ignored, as VARIANT_TRUE is -1.
    Expect("IzpModuleOptions: enable option and other identifiers",
           {
               {"enable VT_BOOL true (control row)", [&] { return enable(ScopedVariant::OfBool(true)); }, "not served"},
               {"enable VT_I4 -1", [&] { return enable(ScopedVariant::OfI4(-1)); }, "served"},
               {"enable VT_BSTR", [&] { return enable(ScopedVariant::OfString(L"true")); }, "served"},
               {"enable VT_BOOL 1", [&] { return enable(VarOf(VT_BOOL, 1)); }, "served"},
               {"enable VT_BYREF | VT_BOOL", [&] { return enable(VarOf(VT_BYREF | VT_BOOL)); }, "served"},
               {"null option identifier", [&] {
                    // Passes VT_EMPTY under no identifier. Had it been taken as the class pattern
                    // option, the form would no longer be served.
                    options->SetOption(nullptr, ScopedVariant().Get());
                    return Served();
                }, "served"},
               {"an identifier one bit off", [&] {
                    // The same check for an identifier that nearly fits: the comparison has to
                    // cover the whole GUID for the form to stay served.
                    options->SetOption(&unknownOption, ScopedVariant().Get());
                    return Served();
                }, "served"},
           });
}

// ---- Tree items ---------------------------------------------------------------------------

TEST_F(TreeBadInput, TheItemsIdentification)
{
    const auto object = ItemAs<IzpObject2>(L"OK");
    // Item looks among children, so this is the item of the client, which bears the same text as
    // the window. The item of the window itself comes from Root, as in the next lines that use it.
    const auto window = ItemAs<IzpObject2>(L"Bad input");
    const auto identifier = ItemAs<IzpMSAATreeItemIdentifier>(L"OK");
    const auto groupIndex = ItemAs<IzpMSAATreeItemIdentifier2>(L"OK");
    // The window item is asked separately because its answers can differ from those of a control
    // item: HasIdentifier with a null pointer gives S_OK there and E_POINTER on the button.
    const auto rootIdentifier = Root().As<IzpMSAATreeItemIdentifier>();
    const auto internal = ItemAs<IzpObjectInternal>(L"OK");
    const auto pivot = ItemAs<IzpObjectWithPivotWindow>(L"OK");
    const auto details = ItemAs<IzpObjectDetails>(L"OK");
    const auto call = ItemAs<IzpMethodCallInformation>(L"OK");
    const auto call2 = ItemAs<IzpMethodCallInformation2>(L"OK");
    const auto rootCall = Root().As<IzpMethodCallInformation>();
    const auto treeItem = ItemAs<IzpMSAATreeItem>(L"OK");
    const auto mapping = ItemAs<IzpNameMappingPropertyInformation>(L"OK");
    const auto custom = ItemAs<IzpCustomControl>(L"OK");
    const auto naming = ItemAs<IzpObjectNaming>(L"OK");
    const auto bogus = ItemAs<IzpBogusInstance>(L"OK");
    ASSERT_TRUE(object && window && identifier && groupIndex && rootIdentifier && internal && pivot && details &&
                call && call2 && rootCall && treeItem && mapping && custom && naming && bogus);
    ComPtr<IzpObjectNamingSchema> schema;
    UniqueBstr typeName;
    // The type name is taken from the item itself and then used to ask for its schema, so the rows
    // below start from a pair of name and count that is known to work. Both calls are fatal on
    // failure since the schema rows use the pointer directly.
    ASSERT_EQ(call2->GetObjectTypeName(typeName.Put()), S_OK);
    ASSERT_EQ(naming->GetNamingSchema(typeName.Get(), 1, schema.Put()), S_OK);

    auto parameterName = [&](LONG index) {
        // A BSTR that is no string, to see whether the call writes the out value. A refused index
        // has to turn it into null, not leave it.
        BSTR out = reinterpret_cast<BSTR>(kMarkerObject);
        const HRESULT hr = call->GetParameterName(index, &out);
        const std::string said = Says(hr, out == reinterpret_cast<BSTR>(kMarkerObject) ? "marker" : Str(out));
        // The text is freed after success alone: after a failure the out value may still be the
        // marker, which must never reach SysFreeString.
        if (SUCCEEDED(hr)) SysFreeString(out);
        return said;
    };
    // One helper for both name lists of the mapping interface. It needs no marker, since its rows
    // expect a text for each index, however far off.
    auto propertyName = [&](LONG index, bool mapped) {
        UniqueBstr out;
        const HRESULT hr = mapped ? mapping->GetMappedPropertyName(index, out.Put()) : mapping->GetPropertyName(index, out.Put());
        return Says(hr, Str(out.Get()));
    };
    auto namingSchema = [&](BSTR name, LONG count) {
        // As with the other out values, the marker tells a written null from an untouched pointer,
        // and the release below has to leave it out.
        IzpObjectNamingSchema* out = reinterpret_cast<IzpObjectNamingSchema*>(kMarkerObject);
        const HRESULT hr = naming->GetNamingSchema(name, count, &out);
        const std::string said = Says(hr, Object(out));
        if (out && out != reinterpret_cast<IzpObjectNamingSchema*>(kMarkerObject)) out->Release();
        return said;
    };
    // Differs from the item's own type name in case alone. The S_FALSE in its row shows that the
    // name is compared with regard to case.
    const UniqueBstr lowerTypeName = UniqueBstr::From(L"button");

    // The rows share one rule: a null out pointer gives E_POINTER. They cover the control item,
    // the client's item and the window item.
    Expect("IzpObject, IzpObject2, identifiers",
           {
               {"Name null", [&] { return Hr(object->get_Name(nullptr)); }, "E_POINTER"},
               {"Instance null", [&] { return Hr(object->get_Instance(nullptr)); }, "E_POINTER"},
               {"TypeName null", [&] { return Hr(object->get_TypeName(nullptr)); }, "E_POINTER"},
               {"Moniker null", [&] { return Hr(object->get_Moniker(nullptr)); }, "E_POINTER"},
               {"Id null", [&] { return Hr(object->get_Id(nullptr)); }, "E_POINTER"},
               {"ChildrenChanged null", [&] { return Hr(object->ChildrenChanged(nullptr)); }, "E_POINTER"},
               {"window item ChildrenChanged null", [&] { return Hr(window->ChildrenChanged(nullptr)); }, "E_POINTER"},
               {"ObjectIdentifier null", [&] { return Hr(identifier->get_ObjectIdentifier(nullptr)); }, "E_POINTER"},
               {"ObjectGroupIndex null", [&] { return Hr(groupIndex->get_ObjectGroupIndex(nullptr)); }, "E_POINTER"},
               {"window item ObjectIdentifier null", [&] { return Hr(rootIdentifier->get_ObjectIdentifier(nullptr)); }, "E_POINTER"},
               // A caller's bad pointer says nothing about the element: the item lives on.
               {"Exists null, then Exists", [&] {
                    const HRESULT refused = object->get_Exists(nullptr);
                    // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a value that the call did
                    // not write is shown as "bool 7" and cannot pass for an answer. The same
                    // number is used for the other flags in these tests.
                    VARIANT_BOOL exists = 7;
                    const HRESULT hr = object->get_Exists(&exists);
                    return Hr(refused) + ", " + Says(hr, Bool(exists));
                }, "E_POINTER, S_OK true"},
               {"Exists (control row)", [&] {
                    VARIANT_BOOL exists = 7;
                    const HRESULT hr = object->get_Exists(&exists);
                    return Says(hr, Bool(exists));
                }, "S_OK true"},
           });

    // Null does not get the same answer all over: GetInternalObject, GetShowProperties and
    // GetShowMethods return S_OK, the others E_POINTER. The table fixes these differences, so one
    // common check for null in the items would break it.
    Expect("IzpObjectInternal, IzpObjectWithPivotWindow, IzpObjectDetails, IzpMSAATreeItem",
           {
               {"GetInternalObject null", [&] { return Hr(internal->GetInternalObject(nullptr)); }, "S_OK"},
               {"GetPivotWindow null", [&] { return Hr(pivot->GetPivotWindow(nullptr)); }, "E_POINTER"},
               {"GetShowProperties null", [&] { return Hr(details->GetShowProperties(nullptr)); }, "S_OK"},
               {"GetShowMethods null", [&] { return Hr(details->GetShowMethods(nullptr)); }, "S_OK"},
               {"GetChildren null", [&] { return Hr(treeItem->GetChildren(nullptr)); }, "E_POINTER"},
               {"HasChildren null", [&] { return Hr(treeItem->HasChildren(nullptr)); }, "E_POINTER"},
               {"GetChildren of a leaf leaves the out value", [&] {
                    // S_FALSE comes with the out value left as it was, here the marked VT_I4. A
                    // caller of the item's GetChildren must initialize the VARIANT and look at the
                    // result, unlike with the module's GetChildren, which sets it to empty.
                    ScopedVariant out = MarkedVariant();
                    const HRESULT hr = treeItem->GetChildren(out.Ptr());
                    return Says(hr, Var(out.Get()));
                }, "S_FALSE i4 marker"},
           });

    // The call has two parameters, with the indexes 0 and 1. Index 1 gives the name
    // "ObjectGroupIndex", while -1, 2 and the two extremes give E_INVALIDARG and a null text.
    Expect("IzpMethodCallInformation, IzpMethodCallInformation2",
           {
               {"HasIdentifier null", [&] { return Hr(call->HasIdentifier(nullptr)); }, "E_POINTER"},
               {"window item HasIdentifier null", [&] { return Hr(rootCall->HasIdentifier(nullptr)); }, "S_OK"},
               {"GetCallTypeName null", [&] { return Hr(call->GetCallTypeName(nullptr)); }, "E_POINTER"},
               {"GetCallFlag null", [&] { return Hr(call->GetCallFlag(nullptr)); }, "E_POINTER"},
               {"GetParameterCount null", [&] { return Hr(call->GetParameterCount(nullptr)); }, "E_POINTER"},
               {"GetParameterName 0, null", [&] { return Hr(call->GetParameterName(0, nullptr)); }, "E_POINTER"},
               {"GetParameterName -1", [&] { return parameterName(-1); }, "E_INVALIDARG null"},
               {"GetParameterName 2", [&] { return parameterName(2); }, "E_INVALIDARG null"},
               {"GetParameterName INT_MAX", [&] { return parameterName(INT_MAX); }, "E_INVALIDARG null"},
               {"GetParameterName INT_MIN", [&] { return parameterName(INT_MIN); }, "E_INVALIDARG null"},
               {"GetParameterName 1 (control row)", [&] { return parameterName(1); }, "S_OK \"ObjectGroupIndex\""},
               {"GetMethodName null", [&] { return Hr(call2->GetMethodName(nullptr)); }, "E_POINTER"},
               {"GetObjectTypeName null", [&] { return Hr(call2->GetObjectTypeName(nullptr)); }, "E_POINTER"},
           });

    // The property index is not examined: -1, INT_MIN and INT_MAX all give S_OK and
    // "ObjectGroupIndex". SetGenericValue answers E_NOTIMPL whatever the type of the value, so it
    // has no reason to look into a null reference or a null object.
    Expect("IzpNameMappingPropertyInformation, IzpCustomControl, IzpBogusInstance",
           {
               {"GetPropertyCount null", [&] { return Hr(mapping->GetPropertyCount(nullptr)); }, "E_POINTER"},
               {"GetPropertyName 0, null", [&] { return Hr(mapping->GetPropertyName(0, nullptr)); }, "E_POINTER"},
               {"GetMappedPropertyName 0, null", [&] { return Hr(mapping->GetMappedPropertyName(0, nullptr)); }, "E_POINTER"},
               {"GetPropertyName -1", [&] { return propertyName(-1, false); }, "S_OK \"ObjectGroupIndex\""},
               {"GetPropertyName INT_MIN", [&] { return propertyName(INT_MIN, false); }, "S_OK \"ObjectGroupIndex\""},
               {"GetPropertyName INT_MAX", [&] { return propertyName(INT_MAX, false); }, "S_OK \"ObjectGroupIndex\""},
               {"GetMappedPropertyName -1", [&] { return propertyName(-1, true); }, "S_OK \"ObjectGroupIndex\""},
               {"GetGenericKey null", [&] { return Hr(custom->GetGenericKey(nullptr)); }, "E_POINTER"},
               {"GetGenericValue null", [&] { return Hr(custom->GetGenericValue(nullptr)); }, "E_POINTER"},
               {"GetActionKind null", [&] { return Hr(custom->GetActionKind(nullptr)); }, "E_POINTER"},
               {"SetGenericValue VT_EMPTY", [&] { return Hr(custom->SetGenericValue(ScopedVariant().Get())); }, "E_NOTIMPL"},
               {"SetGenericValue VT_BYREF | VT_VARIANT null", [&] { return Hr(custom->SetGenericValue(VarOf(VT_BYREF | VT_VARIANT).Get())); }, "E_NOTIMPL"},
               {"SetGenericValue VT_DISPATCH null", [&] { return Hr(custom->SetGenericValue(VarOf(VT_DISPATCH).Get())); }, "E_NOTIMPL"},
               {"GetBogusInstance null", [&] { return Hr(bogus->GetBogusInstance(nullptr)); }, "E_POINTER"},
           });

    // A schema is found by the exact type name together with the number of identifying values. For
    // this button the count 1 fits, while 0, -1, 2 and INT_MAX do not. A miss is S_FALSE with a
    // null pointer, and S_FALSE passes SUCCEEDED, so callers have to test the pointer.
    Expect("IzpObjectNaming, IzpObjectNamingSchema",
           {
               {"GetNamingSchemas null", [&] { return Hr(naming->GetNamingSchemas(nullptr)); }, "E_POINTER"},
               {"HasIdentifier null", [&] { return Hr(naming->HasIdentifier(nullptr)); }, "E_POINTER"},
               {"GetNamingSchema null out", [&] { return Hr(naming->GetNamingSchema(typeName.Get(), 1, nullptr)); }, "E_POINTER"},
               {"GetNamingSchema null name", [&] { return namingSchema(nullptr, 1); }, "S_FALSE null"},
               {"GetNamingSchema other case", [&] { return namingSchema(lowerTypeName.Get(), 1); }, "S_FALSE null"},
               {"GetNamingSchema count 0", [&] { return namingSchema(typeName.Get(), 0); }, "S_FALSE null"},
               {"GetNamingSchema count -1", [&] { return namingSchema(typeName.Get(), -1); }, "S_FALSE null"},
               {"GetNamingSchema count 2 without a group index", [&] { return namingSchema(typeName.Get(), 2); }, "S_FALSE null"},
               {"GetNamingSchema count INT_MAX", [&] { return namingSchema(typeName.Get(), INT_MAX); }, "S_FALSE null"},
               {"GetNamingSchema (control row)", [&] { return namingSchema(typeName.Get(), 1); }, "S_OK object"},
               {"GetSchemaName null", [&] { return Hr(schema->GetSchemaName(nullptr)); }, "E_POINTER"},
               {"GetSchemaProperties null", [&] { return Hr(schema->GetSchemaProperties(nullptr)); }, "E_POINTER"},
           });
}

TEST_F(TreeBadInput, TheItemsGeometryAndDrivers)
{
    const auto control = ItemAs<IzpObjectControl>(L"OK");
    // Taken from a tab, whereas the other control interfaces come from the button.
    const auto transparent = ItemAs<IzpObjectControlTransparent>(L"General");
    const auto floating = ItemAs<IzpObjectControlFloating>(L"OK");
    const auto listDriver = ItemAs<IzpGenericListDriver>(L"Fruits");
    // A button offers the list driver interface as well. Its rows show how the driver behaves on
    // an element that is no list: it has no entries, so index 0 is already out of range, and
    // clearing the selection succeeds with nothing to do.
    const auto buttonListDriver = ItemAs<IzpGenericListDriver>(L"OK");
    const auto comboDriver = ItemAs<IzpGenericComboboxDriver>(L"Country");
    const auto tabDriver = ItemAs<IzpGenericTabListDriver>(L"Sections");
    ASSERT_TRUE(control && transparent && floating && listDriver && buttonListDriver && comboDriver && tabDriver);

    // A rectangle answer: the result, whether found, the window and the rectangle.
    auto rect = [](auto* driver, auto method, LONG index) {
        // The markers let a row see that each number was written. A refused index has to leave
        // 0,0,0,0 and not the markers, so a caller that ignores the result draws nothing.
        LONG left = kMarkerNumber, top = kMarkerNumber, right = kMarkerNumber, bottom = kMarkerNumber;
        LONG_PTR window = kMarkerHandle;
        VARIANT_BOOL found = 7;
        // The method comes in as a member pointer, which lets lists, combo boxes and tab lists
        // share this helper: their rectangle calls have the same parameters.
        const HRESULT hr = (driver->*method)(index, &left, &top, &right, &bottom, &window, &found);
        return Says(hr, Bool(found) + " " + Handle(window) + " " + Number(left) + "," + Number(top) + "," +
                            Number(right) + "," + Number(bottom));
    };
    auto list = [&](LONG index) { return rect(listDriver.Get(), &IzpGenericListDriver::GetItemRect, index); };
    auto combo = [&](LONG index) { return rect(comboDriver.Get(), &IzpGenericComboboxDriver::GetItemRect, index); };
    auto tab = [&](LONG index) { return rect(tabDriver.Get(), &IzpGenericTabListDriver::GetTabRect, index); };

    // The null-pointer rows for the object control interface come from a shared helper, which is
    // told the expected code. They are joined with the rows of this test into one table.
    Expect("IzpObjectControl, IzpObjectControlTransparent, IzpObjectControlFloating",
           Joined(ObjectControlNullRows(control.Get(), "E_POINTER"),
           {
               {"IsTransparent null", [&] { return Hr(transparent->IsTransparent(0, 0, nullptr)); }, "E_POINTER"},
               {"IsTransparent INT_MIN", [&] {
                    // The extreme coordinates look for overflow: a point this far away must come
                    // out as no hit, with S_OK, and not wrap round into the element.
                    VARIANT_BOOL hit = 7;
                    const HRESULT hr = transparent->IsTransparent(INT_MIN, INT_MIN, &hit);
                    return Says(hr, Bool(hit));
                }, "S_OK false"},
               {"IsTransparent INT_MAX", [&] {
                    VARIANT_BOOL hit = 7;
                    const HRESULT hr = transparent->IsTransparent(INT_MAX, INT_MAX, &hit);
                    return Says(hr, Bool(hit));
                }, "S_OK false"},
               {"IsFloating null", [&] { return Hr(floating->IsFloating(nullptr)); }, "E_POINTER"},
           }));

    // The list and the tab list have two entries each, so 0 and 1 are valid and 2 is the first
    // refused index. In the control row, tab 1 stands at 300,220 with a size of 100 by 24, which
    // gives the right edge 300 + 100 = 400 and the bottom edge 220 + 24 = 244.
    Expect("IzpGenericListDriver, IzpGenericTabListDriver",
           {
               {"list GetItemRect null found", [&] {
                    // The pointers for the rectangle and the window are null as well, but the
                    // "only found" row shows that these may be left out. It is the missing found
                    // pointer that leads to E_POINTER.
                    return Hr(listDriver->GetItemRect(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
                }, "E_POINTER"},
               {"list GetItemRect -1", [&] { return list(-1); }, "E_INVALIDARG false handle 0,0,0,0"},
               {"list GetItemRect INT_MIN", [&] { return list(INT_MIN); }, "E_INVALIDARG false handle 0,0,0,0"},
               {"list GetItemRect 2 of 2", [&] { return list(2); }, "E_INVALIDARG false handle 0,0,0,0"},
               {"list GetItemRect INT_MAX", [&] { return list(INT_MAX); }, "E_INVALIDARG false handle 0,0,0,0"},
               {"list GetItemRect only found", [&] {
                    // The list driver fills in what it is given: with the found flag as the one
                    // out pointer, index 1 still answers S_OK and true.
                    VARIANT_BOOL found = 7;
                    const HRESULT hr = listDriver->GetItemRect(1, nullptr, nullptr, nullptr, nullptr, nullptr, &found);
                    return Says(hr, Bool(found));
                }, "S_OK true"},
               {"list GetItemRect on a button", [&] { return rect(buttonListDriver.Get(), &IzpGenericListDriver::GetItemRect, 0); }, "E_INVALIDARG false handle 0,0,0,0"},
               {"list ClearSelection on a button", [&] { return Hr(buttonListDriver->ClearSelection()); }, "S_OK"},
               {"tab GetTabRect null found", [&] {
                    return Hr(tabDriver->GetTabRect(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
                }, "E_POINTER"},
               {"tab GetTabRect -1", [&] { return tab(-1); }, "E_INVALIDARG false handle 0,0,0,0"},
               {"tab GetTabRect INT_MIN", [&] { return tab(INT_MIN); }, "E_INVALIDARG false handle 0,0,0,0"},
               {"tab GetTabRect 2 of 2", [&] { return tab(2); }, "E_INVALIDARG false handle 0,0,0,0"},
               {"tab GetTabRect INT_MAX", [&] { return tab(INT_MAX); }, "E_INVALIDARG false handle 0,0,0,0"},
               {"tab GetTabRect 1 (control row)", [&] { return tab(1); }, "S_OK true handle 300,220,400,244"},
           });

    // The combo box driver opens the drop-down before it looks at the index: its rows act.
    ExpectRows(engine_.Library(), "IzpGenericComboboxDriver",
               {
               {"combo GetItemRect null found", [&] {
                        // The values are left unset because the row looks at the result alone and
                        // never reads them.
                        LONG l, t, r, b;
                        LONG_PTR w;
                        return Hr(comboDriver->GetItemRect(0, &l, &t, &r, &b, &w, nullptr));
                    }, "E_POINTER"},
                   {"combo GetItemRect null left", [&] {
                        // Unlike the list driver, the combo box driver wants all its out pointers.
                        // The flag is still 7 afterwards, so the refusal came before any answer
                        // was written to it.
                        LONG t, r, b;
                        LONG_PTR w;
                        VARIANT_BOOL found = 7;
                        const HRESULT hr = comboDriver->GetItemRect(0, nullptr, &t, &r, &b, &w, &found);
                        return Says(hr, Bool(found));
                    }, "E_POINTER bool 7"},
                   {"combo GetItemRect null window", [&] {
                        // The window pointer is required in the same way as the sides of the
                        // rectangle.
                        LONG l, t, r, b;
                        VARIANT_BOOL found = 7;
                        const HRESULT hr = comboDriver->GetItemRect(0, &l, &t, &r, &b, nullptr, &found);
                        return Says(hr, Bool(found));
                    }, "E_POINTER bool 7"},
                   {"combo GetItemRect -1", [&] { return combo(-1); }, "E_INVALIDARG false handle 0,0,0,0"},
                   {"combo GetItemRect INT_MIN", [&] { return combo(INT_MIN); }, "E_INVALIDARG false handle 0,0,0,0"},
                   {"combo GetItemRect 2 of 2", [&] { return combo(2); }, "E_INVALIDARG false handle 0,0,0,0"},
                   {"combo GetItemRect INT_MAX", [&] { return combo(INT_MAX); }, "E_INVALIDARG false handle 0,0,0,0"},
               });
}

// Through IDispatch, as scripts call: names, members and arguments that do not fit.
TEST_F(TreeBadInput, TheItemsDispatch)
{
    const ComPtr<IDispatch> item = Item(L"OK");
    ASSERT_TRUE(item);
    auto idOf = [&](const wchar_t* name) {
        // Starts at 7 to tell a written DISPID_UNKNOWN from an untouched id. For a name that is
        // not found, IDispatch reports DISP_E_UNKNOWNNAME and sets the id to DISPID_UNKNOWN.
        DISPID id = 7;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        const HRESULT hr = item->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return Says(hr, id == DISPID_UNKNOWN ? "unknown" : id == 7 ? "marker" : "id");
    };
    auto invoke = [&](DISPID id, WORD flags, std::vector<ScopedVariant> arguments) {
        std::vector<VARIANT> raw;
        // DISPPARAMS holds the arguments last one first, hence the reverse walk. The plain
        // VARIANTs are shallow copies: the vector of ScopedVariants still owns the values and
        // stays alive until the call is over.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) raw.push_back(it->Get());
        DISPPARAMS params = {raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
        ScopedVariant result;
        return Hr(item->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result.Ptr(), nullptr, nullptr));
    };

    Expect("IDispatch of a tree item",
           {
               {"GetTypeInfoCount null", [&] { return Hr(item->GetTypeInfoCount(nullptr)); }, "E_INVALIDARG"},
               {"GetTypeInfo null", [&] { return Hr(item->GetTypeInfo(0, 0, nullptr)); }, "E_INVALIDARG"},
               {"GetTypeInfo 99", [&] {
                    // The item has no type information under index 99, so the call refuses it and
                    // also clears the out pointer.
                    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(kMarkerObject);
                    const HRESULT hr = item->GetTypeInfo(99, 0, &info);
                    return Says(hr, Object(info));
                }, "DISP_E_BADINDEX null"},
               {"GetIDsOfNames unknown name", [&] { return idOf(L"NoSuchMember"); }, "DISP_E_UNKNOWNNAME unknown"},
               {"GetIDsOfNames empty name", [&] { return idOf(L""); }, "DISP_E_UNKNOWNNAME unknown"},
               {"GetIDsOfNames null names", [&] {
                    DISPID id = 7;
                    return Hr(item->GetIDsOfNames(IID_NULL, nullptr, 1, LOCALE_USER_DEFAULT, &id));
                }, "E_INVALIDARG"},
               {"GetIDsOfNames null ids", [&] {
                    // The name does exist, so E_INVALIDARG can only stem from the missing array
                    // for the ids.
                    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Exists")};
                    return Hr(item->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, nullptr));
                }, "E_INVALIDARG"},
               {"Invoke unknown id", [&] { return invoke(0x7FFF0001, DISPATCH_PROPERTYGET, {}); }, "DISP_E_MEMBERNOTFOUND"},
               // The platform's invoke takes the argument for an index into the result.
               {"Invoke Exists with an argument", [&] {
                    // The argument is pushed and the vector moved, because a braced list would
                    // copy its elements.
                    std::vector<ScopedVariant> one;
                    one.push_back(ScopedVariant::OfI4(1));
                    // The dispatch id of Exists is written out as a number in three rows of this
                    // table. A change to the id of that member has to be followed here, or the
                    // rows would test an unknown id.
                    return invoke(0x01000004, DISPATCH_PROPERTYGET, std::move(one));
                }, "DISP_E_NOTACOLLECTION"},
               {"Invoke Exists as a put", [&] {
                    // Exists can be read but not set: with the put flag, the same id counts as a
                    // member that is not there.
                    std::vector<ScopedVariant> value;
                    value.push_back(ScopedVariant::OfBool(false));
                    return invoke(0x01000004, DISPATCH_PROPERTYPUT, std::move(value));
                }, "DISP_E_MEMBERNOTFOUND"},
               {"Invoke null params", [&] {
                    // A property read needs no arguments, but the structure that says so is still
                    // required.
                    ScopedVariant result;
                    return Hr(item->Invoke(0x01000004, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, nullptr,
                                           result.Ptr(), nullptr, nullptr));
                }, "E_INVALIDARG"},
           });
}

// ---- The script object: role members and property objects ---------------------------------

TEST_F(TreeBadInput, TheRoleMembers)
{
    // The interfaces of the script object follow the role, so each one is taken from an element of
    // the matching kind: the check box for State, the outline item for Expanded, the menu item for
    // Checked, the text field for Text and the tab for Selected.
    const auto caption = ScriptAs<IzpMSAATreeItemObject>(L"OK");
    const auto control = ScriptAs<IzpMSAATreeControlObject>(L"OK");
    const auto focusable = ScriptAs<IzpMSAAObjectFocusable>(L"OK");
    const auto button = ScriptAs<IzpMSAAButtonObject>(L"OK");
    const auto objectType = ScriptAs<IzpMSAATreeObject>(L"OK");
    const auto checkbox = ScriptAs<IzpMSAACheckbox>(L"Gift");
    const auto outline = ScriptAs<IzpMSAAOutlineObject>(L"Fruit");
    const auto menu = ScriptAs<IzpMSAAMenuItem>(L"Bold");
    const auto edit = ScriptAs<IzpMSAAEditObject>(L"Name");
    const auto selectable = ScriptAs<IzpMSAAObjectSelectable>(L"General");
    // The native object model interface is asked of the script object of the window item, not of a
    // control.
    ComPtr<IDispatch> rootScript;
    ASSERT_EQ(Root().As<IzpObject>()->get_Instance(rootScript.Put()), S_OK);
    const auto native = rootScript.As<IzpMSAANativeOMDisp>();
    // The check box once more as plain IDispatch, for the rows that set State by name and so pass
    // through the conversion of arguments.
    const ComPtr<IDispatch> gift = Script(L"Gift");
    ASSERT_TRUE(caption && control && focusable && button && objectType && checkbox && outline && menu && edit &&
                selectable && native && gift);

    // Setting State by name has two stages. The text "checked" cannot become a number and fails in
    // the conversion with DISP_E_TYPEMISMATCH; the text "4" converts, reaches the member and is
    // refused there with E_INVALIDARG, as 3 and -1 are when passed directly. None of these may act
    // on the check box.
    Expect("role members",
           {
               {"ObjectType null", [&] { return Hr(objectType->get_ObjectType(nullptr)); }, "E_POINTER"},
               {"Caption null", [&] { return Hr(caption->get_Caption(nullptr)); }, "E_POINTER"},
               {"Description null", [&] { return Hr(caption->get_Description(nullptr)); }, "E_POINTER"},
               {"Value null", [&] { return Hr(caption->get_Value(nullptr)); }, "E_POINTER"},
               {"ReadOnly null", [&] { return Hr(caption->get_ReadOnly(nullptr)); }, "E_POINTER"},
               {"ControlIndex null", [&] { return Hr(control->get_ControlIndex(nullptr)); }, "E_POINTER"},
               {"ControlIndexInGroup null", [&] { return Hr(control->get_ControlIndexInGroup(nullptr)); }, "E_POINTER"},
               {"Focused null", [&] { return Hr(focusable->get_Focused(nullptr)); }, "E_POINTER"},
               {"Default null", [&] { return Hr(button->get_Default(nullptr)); }, "E_POINTER"},
               {"Pressed null", [&] { return Hr(button->get_Pressed(nullptr)); }, "E_POINTER"},
               {"State null", [&] { return Hr(checkbox->get_State(nullptr)); }, "E_POINTER"},
               {"State put 3", [&] { return Hr(checkbox->put_State(3)); }, "E_INVALIDARG"},
               {"State put -1", [&] { return Hr(checkbox->put_State(-1)); }, "E_INVALIDARG"},
               {"State put INT_MIN", [&] { return Hr(checkbox->put_State(INT_MIN)); }, "E_INVALIDARG"},
               {"State put INT_MAX", [&] { return Hr(checkbox->put_State(INT_MAX)); }, "E_INVALIDARG"},
               {"State put by name, a text", [&] { return Hr(PutByName(gift.Get(), L"State", ScopedVariant::OfString(L"checked"))); }, "DISP_E_TYPEMISMATCH"},
               {"State put by name, VT_DISPATCH null", [&] { return Hr(PutByName(gift.Get(), L"State", VarOf(VT_DISPATCH))); }, "DISP_E_BADVARTYPE"},
               {"State put by name, 4 as a text", [&] { return Hr(PutByName(gift.Get(), L"State", ScopedVariant::OfString(L"4"))); }, "E_INVALIDARG"},
               {"Expanded null", [&] { return Hr(outline->get_Expanded(nullptr)); }, "E_POINTER"},
               {"Checked null", [&] { return Hr(menu->get_Checked(nullptr)); }, "E_POINTER"},
               {"Text null", [&] { return Hr(edit->get_Text(nullptr)); }, "E_POINTER"},
               {"Selected null", [&] { return Hr(selectable->get_Selected(nullptr)); }, "E_POINTER"},
               {"NativeObject null", [&] { return Hr(native->get_NativeObject(nullptr)); }, "E_POINTER"},
           });

    // Only VARIANT_TRUE takes the selection; any other value removes it.
    ExpectRows(engine_.Library(), "role members that act",
               {
                   {"Selected put 1", [&] {
                        // The tab is selected when the form is built, so "not selected" shows that
                        // the call changed something. On a second pass the tab is already
                        // unselected and the answer stays the same.
                        const HRESULT hr = selectable->put_Selected(1);
                        LONG state = 0;
                        // The state belongs to the application's side, so it is read on the
                        // window's thread and copied into a local variable there.
                        form_.window->Run([&] { state = form_.general->state; });
                        return Hr(hr) + ((state & STATE_SYSTEM_SELECTED) ? " selected" : " not selected");
                    }, "S_OK not selected"},
               });
}

TEST_F(TreeBadInput, ThePropertyObjects)
{
    // The property interfaces belong to the script objects, while the drivers used in the geometry
    // test belong to the items.
    const auto list = ScriptAs<IzpGenericListProperties>(L"Fruits");
    const auto combo = ScriptAs<IzpGenericComboboxProperties>(L"Country");
    const auto tabs = ScriptAs<IzpGenericTabListProperties>(L"Sections");
    ASSERT_TRUE(list && combo && tabs);

    auto text = [](auto* properties, auto method, LONG index) {
        // The same scheme as for the parameter names: a marker shows whether the out value was
        // written, and the text is freed after success alone.
        BSTR out = reinterpret_cast<BSTR>(kMarkerObject);
        const HRESULT hr = (properties->*method)(index, &out);
        const std::string said = Says(hr, out == reinterpret_cast<BSTR>(kMarkerObject) ? "marker" : Str(out));
        if (SUCCEEDED(hr)) SysFreeString(out);
        return said;
    };
    auto selected = [&](const VARIANT& item) {
        // Most of the rows below expect "bool 7", which means that a refused item value leaves the
        // flag as it was, so a caller has to look at the result first.
        VARIANT_BOOL out = 7;
        const HRESULT hr = list->GetItemSelected(item, &out);
        return Says(hr, Bool(out));
    };
    // A reference chain that ends in itself, and one that ends in an index.
    VARIANT loop;
    // A by-reference VARIANT that points at itself. Code that follows references until it reaches
    // a plain value would never come back from it, so following has to stop somewhere; the row
    // expects E_INVALIDARG.
    loop.vt = VT_BYREF | VT_VARIANT;
    loop.pvarVal = &loop;
    // A copy of the bits of a temporary. That is allowed here because a VT_I4 owns nothing that
    // would be freed with the temporary.
    VARIANT first = ScopedVariant::OfI4(0).Get();
    VARIANT toFirst;
    toFirst.vt = VT_BYREF | VT_VARIANT;
    // One step of reference to index 0. The list follows it and finds the first entry, Apple,
    // which the form creates as selected.
    toFirst.pvarVal = &first;

    // An item is named by a VT_I4 index or by its exact text: "apple" does not find "Apple", and a
    // VT_I2 0 is refused although its value would fit. The VT_UI4 row holds 2,147,483,648, which
    // read as a signed LONG would be negative.
    Expect("IzpGenericListProperties",
           {
               {"GetItemCount null", [&] { return Hr(list->GetItemCount(nullptr)); }, "E_POINTER"},
               {"GetItemText 0, null", [&] { return Hr(list->GetItemText(0, nullptr)); }, "E_POINTER"},
               {"GetItemText -1", [&] { return text(list.Get(), &IzpGenericListProperties::GetItemText, -1); }, "E_INVALIDARG null"},
               {"GetItemText INT_MIN", [&] { return text(list.Get(), &IzpGenericListProperties::GetItemText, INT_MIN); }, "E_INVALIDARG null"},
               {"GetItemText 2 of 2", [&] { return text(list.Get(), &IzpGenericListProperties::GetItemText, 2); }, "E_INVALIDARG null"},
               {"GetItemText INT_MAX", [&] { return text(list.Get(), &IzpGenericListProperties::GetItemText, INT_MAX); }, "E_INVALIDARG null"},
               {"GetItemSelected null out", [&] { return Hr(list->GetItemSelected(ScopedVariant::OfI4(0).Get(), nullptr)); }, "E_POINTER"},
               {"GetItemSelected VT_EMPTY", [&] { return selected(ScopedVariant().Get()); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected VT_NULL", [&] { return selected(VarOf(VT_NULL).Get()); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected -1", [&] { return selected(ScopedVariant::OfI4(-1).Get()); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected 2 of 2", [&] { return selected(ScopedVariant::OfI4(2).Get()); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected VT_UI4 2^31", [&] { return selected(VarOf(VT_UI4, INT_MIN).Get()); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected VT_I2 0", [&] { return selected(VarOf(VT_I2, 0).Get()); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected VT_R8", [&] {
                    // Put together by hand as a floating-point number. 0.0 would be the selected
                    // first entry if the list converted the value, so E_INVALIDARG shows that it
                    // does not.
                    ScopedVariant v;
                    v.Ptr()->vt = VT_R8;
                    v.Ptr()->dblVal = 0.0;
                    return selected(v.Get());
                }, "E_INVALIDARG bool 7"},
               {"GetItemSelected VT_DISPATCH null", [&] { return selected(VarOf(VT_DISPATCH).Get()); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected null BSTR", [&] { return selected(VarOf(VT_BSTR).Get()); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected text of no item", [&] { return selected(ScopedVariant::OfString(L"apple").Get()); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected null reference", [&] { return selected(VarOf(VT_BYREF | VT_VARIANT).Get()); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected reference to itself", [&] { return selected(loop); }, "E_INVALIDARG bool 7"},
               {"GetItemSelected reference to 0 (control row)", [&] { return selected(toFirst); }, "S_OK true"},
               {"GetFocusedIndex null", [&] { return Hr(list->GetFocusedIndex(nullptr)); }, "E_POINTER"},
               {"GetMultiSelect null", [&] { return Hr(list->GetMultiSelect(nullptr)); }, "E_POINTER"},
           });

    // Runs through Expect, so reading the properties of the combo box must not open its drop-down.
    // In this it differs from the combo box driver, whose rows are kept out of that check.
    Expect("IzpGenericComboboxProperties, IzpGenericTabListProperties",
           {
               {"combo GetItemCount null", [&] { return Hr(combo->GetItemCount(nullptr)); }, "E_POINTER"},
               {"combo GetItemText 0, null", [&] { return Hr(combo->GetItemText(0, nullptr)); }, "E_POINTER"},
               {"combo GetItemText -1", [&] { return text(combo.Get(), &IzpGenericComboboxProperties::GetItemText, -1); }, "E_INVALIDARG null"},
               {"combo GetItemText INT_MAX", [&] { return text(combo.Get(), &IzpGenericComboboxProperties::GetItemText, INT_MAX); }, "E_INVALIDARG null"},
               {"combo GetSelectedIndex null", [&] { return Hr(combo->GetSelectedIndex(nullptr)); }, "E_POINTER"},
               {"tabs GetTabCount null", [&] { return Hr(tabs->GetTabCount(nullptr)); }, "E_POINTER"},
               {"tabs GetSelectedTab null", [&] { return Hr(tabs->GetSelectedTab(nullptr)); }, "E_POINTER"},
               {"tabs GetTabText 0, null", [&] { return Hr(tabs->GetTabText(0, nullptr)); }, "E_POINTER"},
               {"tabs GetTabText -1", [&] { return text(tabs.Get(), &IzpGenericTabListProperties::GetTabText, -1); }, "E_INVALIDARG null"},
               {"tabs GetTabText INT_MIN", [&] { return text(tabs.Get(), &IzpGenericTabListProperties::GetTabText, INT_MIN); }, "E_INVALIDARG null"},
               {"tabs GetTabText 2 of 2", [&] { return text(tabs.Get(), &IzpGenericTabListProperties::GetTabText, 2); }, "E_INVALIDARG null"},
               {"tabs GetTabText INT_MAX", [&] { return text(tabs.Get(), &IzpGenericTabListProperties::GetTabText, INT_MAX); }, "E_INVALIDARG null"},
           });
}

// ---- Objects whose element or window is gone ---------------------------------------------

// A text answer; the text is freed.
std::string SaysText(HRESULT hr, BSTR value)
{
    // The wording is made before the text is freed, as it reads the text. The rows pass a BSTR
    // that started as null, not as a marker, so it may be freed whatever the result was;
    // SysFreeString accepts null.
    const std::string said = Says(hr, Str(value));
    SysFreeString(value);
    return said;
}

// A rectangle answer of a dead object: the result, whether found, and the rectangle.
template <class Driver, class Method>
std::string DeadRect(Driver* driver, Method method, LONG index)
{
    // Starts all numbers as markers, so 0,0,0,0 in a row means that the driver cleared the
    // rectangle of an element that is gone.
    LONG left = kMarkerNumber, top = kMarkerNumber, right = kMarkerNumber, bottom = kMarkerNumber;
    LONG_PTR window = kMarkerHandle;
    VARIANT_BOOL found = 7;
    const HRESULT hr = (driver->*method)(index, &left, &top, &right, &bottom, &window, &found);
    // The window is passed to the driver but left out of the text: the dead objects are judged by
    // the result, the flag and the rectangle.
    return Says(hr, Bool(found) + " " + Number(left) + "," + Number(top) + "," + Number(right) + "," + Number(bottom));
}

// What the engine holds of the form before it goes: items, and the script and property
// objects it had asked for.
struct Held {
    // Each field is a counted reference, so the object behind it lives on when its element or
    // window goes. The rows then ask these same objects; fetching them anew would no longer find
    // them.
    ComPtr<IzpObject> button;
    ComPtr<IzpObjectControl> buttonControl;
    ComPtr<IzpObjectControlFloating> buttonFloating;
    // The client's item, held for the row that asks for its children after they have gone.
    ComPtr<IzpMSAATreeItem> client;
    ComPtr<IzpMSAATreeItemObject> caption;
    ComPtr<IzpMSAATreeControlObject> controlIndex;
    ComPtr<IzpMSAACheckbox> checkbox;
    ComPtr<IzpMSAAEditObject> edit;
    ComPtr<IzpMSAAObjectSelectable> tab;
    ComPtr<IzpGenericListProperties> listProperties;
    ComPtr<IzpGenericTabListProperties> tabProperties;
    ComPtr<IzpGenericListDriver> listDriver;
    ComPtr<IzpGenericTabListDriver> tabDriver;
    ComPtr<IzpGenericComboboxDriver> comboDriver;
};

// Adds to the common fixture what its two tests share: Hold collects the objects while the form is
// alive, and DeadRows describes their answers afterwards, with the differences between a lost
// element and a lost window as parameters.
class TreeDeadObjects : public TreeBadInput {
protected:
    Held Hold()
    {
        // Has to run before anything is removed, because it goes through Item and get_Instance on
        // live elements. A missing interface leaves a null field and a failure; the tests check a
        // few of the fields before they go on.
        Held h;
        h.button = ItemAs<IzpObject>(L"OK");
        h.buttonControl = ItemAs<IzpObjectControl>(L"OK");
        h.buttonFloating = ItemAs<IzpObjectControlFloating>(L"OK");
        h.client = ItemAs<IzpMSAATreeItem>(L"Bad input");
        h.caption = ScriptAs<IzpMSAATreeItemObject>(L"OK");
        h.controlIndex = ScriptAs<IzpMSAATreeControlObject>(L"OK");
        h.checkbox = ScriptAs<IzpMSAACheckbox>(L"Gift");
        h.edit = ScriptAs<IzpMSAAEditObject>(L"Name");
        h.tab = ScriptAs<IzpMSAAObjectSelectable>(L"General");
        h.listProperties = ScriptAs<IzpGenericListProperties>(L"Fruits");
        h.tabProperties = ScriptAs<IzpGenericTabListProperties>(L"Sections");
        h.listDriver = ItemAs<IzpGenericListDriver>(L"Fruits");
        h.tabDriver = ItemAs<IzpGenericTabListDriver>(L"Sections");
        h.comboDriver = ItemAs<IzpGenericComboboxDriver>(L"Country");
        return h;
    }

    // The rows on objects whose element is gone; the screen values default to the window's
    // corner, 0 once the window is gone too. Once the window is gone its thread cannot be
    // reached: the script object's members fail, the property objects time out, and the drivers
    // fail (the item's element went when it was found not to exist).
    static std::vector<Row> DeadRows(const Held& h, LONG windowLeft, bool windowGone)
    {
        // The lambdas keep a reference to h, not a copy, so the Held object has to outlive the
        // rows. Both tests hold it in a local variable until the table is done.
        return {
            {"Exists", [&h] {
                 // Being gone is an answer and not an error: the call succeeds and writes false
                 // over the 7.
                 VARIANT_BOOL exists = 7;
                 const HRESULT hr = h.button->get_Exists(&exists);
                 return Says(hr, Bool(exists));
             }, "S_OK false"},
            {"Instance of an item never asked", [&h] {
                 IDispatch* out = reinterpret_cast<IDispatch*>(kMarkerObject);
                 const HRESULT hr = h.button.As<IzpObject>()->get_Instance(&out);
                 const std::string said = Says(hr, Object(out));
                 // The row expects an object even though the element is gone, so the reference it
                 // receives is given back here; otherwise the second pass would count it as held.
                 ReleaseHandedOut(out);
                 return said;
             }, "S_OK object"},
            {"Visible", [&h] {
                 // From here on the control members show one pattern: S_FALSE together with a
                 // default value that replaces the marker.
                 VARIANT_BOOL v = 7;
                 const HRESULT hr = h.buttonControl->get_Visible(&v);
                 return Says(hr, Bool(v));
             }, "S_FALSE false"},
            {"Left", [&h] {
                 LONG v = kMarkerNumber;
                 const HRESULT hr = h.buttonControl->get_Left(&v);
                 return Says(hr, Number(v));
             }, "S_FALSE 0"},
            {"Width", [&h] {
                 // The width is unsigned, so it is cast for the common number text. An expected 0
                 // is not affected by the cast.
                 ULONG v = kMarkerNumber;
                 const HRESULT hr = h.buttonControl->get_Width(&v);
                 return Says(hr, Number(static_cast<LONG>(v)));
             }, "S_FALSE 0"},
            {"ScreenLeft", [&h] {
                 // Left is 0 for a lost element, and on the screen that becomes the left edge of
                 // the window. The caller passes this edge, or 0 when there is no window any more.
                 LONG v = kMarkerNumber;
                 const HRESULT hr = h.buttonControl->get_ScreenLeft(&v);
                 return Says(hr, Number(v));
             }, "S_FALSE " + std::to_string(windowLeft)},
            {"Enabled", [&h] {
                 // The default for Enabled is true while Visible and Focused default to false, so
                 // this "true" says nothing about the element. The S_FALSE is what marks it as a
                 // default.
                 VARIANT_BOOL v = 7;
                 const HRESULT hr = h.buttonControl->get_Enabled(&v);
                 return Says(hr, Bool(v));
             }, "S_FALSE true"},
            {"Focused", [&h] {
                 VARIANT_BOOL v = 7;
                 const HRESULT hr = h.buttonControl->get_Focused(&v);
                 return Says(hr, Bool(v));
             }, "S_FALSE false"},
            {"Focused put true", [&h] { return Hr(h.buttonControl->put_Focused(VARIANT_TRUE)); }, "S_FALSE"},
            {"MakeVisible", [&h] { return Hr(h.buttonControl->MakeVisible(-1, -1)); }, "S_FALSE"},
            {"IsFloating", [&h] {
                 // Answers S_OK and 0 for the dead button, where the other control members report
                 // S_FALSE.
                 LONG v = kMarkerNumber;
                 const HRESULT hr = h.buttonFloating->IsFloating(&v);
                 return Says(hr, Number(v));
             }, "S_OK 0"},
            {"children of the client", [&h] {
                 // The dead client answers like a leaf: S_FALSE, and the VARIANT stays as the
                 // caller had set it.
                 ScopedVariant out = MarkedVariant();
                 const HRESULT hr = h.client->GetChildren(out.Ptr());
                 return Says(hr, Var(out.Get()));
             }, "S_FALSE i4 marker"},
            {"script Caption", [&h] {
                 // With the window still there its thread can be asked, and the answer is S_OK
                 // with a null BSTR, which stands for an empty text. Without the window the call
                 // fails, and the text is null as well.
                 BSTR v = nullptr;
                 const HRESULT hr = h.caption->get_Caption(&v);
                 return SaysText(hr, v);
             }, windowGone ? "E_FAIL null" : "S_OK null"},
            {"script Value", [&h] {
                 BSTR v = nullptr;
                 const HRESULT hr = h.caption->get_Value(&v);
                 return SaysText(hr, v);
             }, windowGone ? "E_FAIL null" : "S_OK null"},
            {"script DoDefaultAction", [&h] { return Hr(h.caption->DoDefaultAction()); }, windowGone ? "E_FAIL" : "E_NOTIMPL"},
            {"script ControlIndex", [&h] {
                 // The value tells the two cases apart, too: -1 for an element that has no index
                 // any more, and 0 when the call itself failed.
                 LONG v = kMarkerNumber;
                 const HRESULT hr = h.controlIndex->get_ControlIndex(&v);
                 return Says(hr, Number(v));
             }, windowGone ? "E_FAIL 0" : "S_OK -1"},
            {"script State", [&h] {
                 LONG v = kMarkerNumber;
                 const HRESULT hr = h.checkbox->get_State(&v);
                 return Says(hr, Number(v));
             }, windowGone ? "E_FAIL 0" : "S_OK 0"},
            {"script Text", [&h] {
                 BSTR v = nullptr;
                 const HRESULT hr = h.edit->get_Text(&v);
                 return SaysText(hr, v);
             }, windowGone ? "E_FAIL null" : "S_OK null"},
            {"script Selected", [&h] {
                 // Taken from the tab that was selected while it lived. The false shows that the
                 // last known state is not kept as an answer.
                 VARIANT_BOOL v = 7;
                 const HRESULT hr = h.tab->get_Selected(&v);
                 return Says(hr, Bool(v));
             }, windowGone ? "E_FAIL false" : "S_OK false"},
            {"list GetItemCount", [&h] {
                 // The property objects report RPC_E_TIMEOUT where the script members above report
                 // E_FAIL; in both cases the count is 0 and not the two entries the list used to
                 // have.
                 LONG v = kMarkerNumber;
                 const HRESULT hr = h.listProperties->GetItemCount(&v);
                 return Says(hr, Number(v));
             }, windowGone ? "RPC_E_TIMEOUT 0" : "S_OK 0"},
            {"list GetItemText 0", [&h] {
                 // With the element gone the list has no entries, so index 0 is out of range and
                 // gives E_INVALIDARG, in line with the count of 0 above.
                 BSTR v = nullptr;
                 const HRESULT hr = h.listProperties->GetItemText(0, &v);
                 return SaysText(hr, v);
             }, windowGone ? "RPC_E_TIMEOUT null" : "E_INVALIDARG null"},
            {"list GetFocusedIndex", [&h] {
                 // -1 means that no entry has the focus. It is written even when the call times
                 // out, so the marker never reaches a caller.
                 LONG v = kMarkerNumber;
                 const HRESULT hr = h.listProperties->GetFocusedIndex(&v);
                 return Says(hr, Number(v));
             }, windowGone ? "RPC_E_TIMEOUT -1" : "S_OK -1"},
            {"list GetMultiSelect", [&h] {
                 VARIANT_BOOL v = 7;
                 const HRESULT hr = h.listProperties->GetMultiSelect(&v);
                 return Says(hr, Bool(v));
             }, windowGone ? "RPC_E_TIMEOUT false" : "S_OK false"},
            {"tabs GetTabCount", [&h] {
                 LONG v = kMarkerNumber;
                 const HRESULT hr = h.tabProperties->GetTabCount(&v);
                 return Says(hr, Number(v));
             }, windowGone ? "RPC_E_TIMEOUT 0" : "S_OK 0"},
            {"tabs GetSelectedTab", [&h] {
                 // As with the focused entry of the list, -1 stands for no tab in both cases,
                 // although the tab General was selected before.
                 LONG v = kMarkerNumber;
                 const HRESULT hr = h.tabProperties->GetSelectedTab(&v);
                 return Says(hr, Number(v));
             }, windowGone ? "RPC_E_TIMEOUT -1" : "S_OK -1"},
            {"tabs GetTabText 0", [&h] {
                 BSTR v = nullptr;
                 const HRESULT hr = h.tabProperties->GetTabText(0, &v);
                 return SaysText(hr, v);
             }, windowGone ? "RPC_E_TIMEOUT null" : "E_INVALIDARG null"},
            {"list GetItemRect 0", [&h] { return DeadRect(h.listDriver.Get(), &IzpGenericListDriver::GetItemRect, 0); }, windowGone ? "E_FAIL false 0,0,0,0" : "E_INVALIDARG false 0,0,0,0"},
            {"list ClearSelection", [&h] { return Hr(h.listDriver->ClearSelection()); }, windowGone ? "E_FAIL" : "S_OK"},
            {"tab GetTabRect 0", [&h] { return DeadRect(h.tabDriver.Get(), &IzpGenericTabListDriver::GetTabRect, 0); }, windowGone ? "E_FAIL false 0,0,0,0" : "E_INVALIDARG false 0,0,0,0"},
            {"combo GetItemRect 0", [&h] { return DeadRect(h.comboDriver.Get(), &IzpGenericComboboxDriver::GetItemRect, 0); }, windowGone ? "E_FAIL false 0,0,0,0" : "E_INVALIDARG false 0,0,0,0"},
        };
    }
};

// The client and everything below it leave the application; the window stays.
TEST_F(TreeDeadObjects, AnElementThatLeftAnswersAsGoneNeverAsBefore)
{
    // The objects are collected while the elements are still in place; the removal comes further
    // down.
    const Held held = Hold();
    ASSERT_TRUE(held.button && held.caption && held.listProperties && held.comboDriver);
    RECT window = {};
    // Read from the live window, since ScreenLeft falls back to this edge for a lost element.
    // Taking it from the window and not from the layout keeps the row right wherever the window
    // really stands.
    GetWindowRect(FormWindow(), &window);
    // The elements are removed on the window's thread, the one that answers for them. The window
    // and its thread stay, so calls still get through and the rows expect the answers of an empty
    // element, not failures.
    form_.window->Run([&] { form_.client->Remove(); });
    ExpectRows(engine_.Library(), "objects of removed elements", DeadRows(held, window.left, false));
}

// The window goes, and with it the application's elements; its GUI thread lives on.
TEST_F(TreeDeadObjects, AnObjectOfADestroyedWindowAnswersAsGone)
{
    // Also fills the caches of the fixture, so Root further down returns the window item found
    // while the window was alive.
    const Held held = Hold();
    ASSERT_TRUE(held.button && held.caption && held.listProperties && held.comboDriver);
    const ComPtr<IDispatch> root = Root();
    const auto module = engine_.TreeAs<IzpModuleObjects>();
    const auto controls = engine_.TreeAs<IzpModuleControls>();
    const auto invoker = engine_.TreeAs<IzpModuleSyncInvoker>();
    // Copied now, because FormWindow reads the handle from the window object that is reset below.
    const HWND window = FormWindow();
    // The window goes first and the elements after it, so the window never stands there without
    // the tree it answers from. The thread is left running.
    form_.window.reset();
    form_.client.reset();
    // Makes sure that the handle is dead before the rows run. A window that had survived would
    // answer normally, and the table would fail in a less clear way.
    ASSERT_FALSE(IsWindow(window));

    // Starts from the shared rows, with 0 for the screen edge as there is no window to measure
    // from, and then adds the rows on the window item and the module.
    std::vector<Row> rows = DeadRows(held, 0, true);
    rows.push_back({"window item Exists", [&] {
                        VARIANT_BOOL exists = 7;
                        const HRESULT hr = root.As<IzpObject>()->get_Exists(&exists);
                        return Says(hr, Bool(exists));
                    }, "S_OK false"});
    rows.push_back({"window item Instance", [&] {
                        // Here the window item differs from a control item: it has no script
                        // object to give any more and answers S_FALSE with null, while the
                        // button's item still hands one out.
                        IDispatch* out = reinterpret_cast<IDispatch*>(kMarkerObject);
                        const HRESULT hr = root.As<IzpObject>()->get_Instance(&out);
                        return Says(hr, Object(out));
                    }, "S_FALSE null"});
    rows.push_back({"window item GetWindow", [&] {
                        // The item remembers the handle it was made for and returns it even though
                        // the window is gone, so a caller cannot take the handle as a sign of
                        // life.
                        return std::string(root.As<IzpMSAATreeWindow>()->GetWindow() == window ? "its window" : "other");
                    }, "its window"});
    rows.push_back({"module GetChildren of the window item", [&] {
                        // The module clears the VARIANT to empty, where the item's own GetChildren
                        // leaves the marked value in place.
                        ScopedVariant out = MarkedVariant();
                        const VARIANT_BOOL answer = module->GetChildren(root.Get(), out.Ptr());
                        return Answer(answer) + " " + Var(out.Get());
                    }, "VARIANT_FALSE empty"});
    rows.push_back({"module GetObjectFromPoint", [&] {
                        // The point lay in the OK button while the window was there, so the miss
                        // is due to the missing window and not to the place.
                        LONG_PTR at = kMarkerHandle;
                        IDispatch* found = reinterpret_cast<IDispatch*>(kMarkerObject);
                        const VARIANT_BOOL answer = controls->GetObjectFromPoint(root.Get(), 65, 65, &at, &found);
                        return Answer(answer) + " " + Handle(at) + " " + Object(found);
                    }, "VARIANT_FALSE 0 null"});
    rows.push_back({"module RunOnObjectThread", [&] {
                        // The item is still held, but there is no thread behind it that could be
                        // reached through a window. The step must not run on some other thread
                        // instead, which the unchanged counter shows.
                        const LONG before = g_stepRuns;
                        const HRESULT hr = invoker->RunOnObjectThread(held.button.Get(), reinterpret_cast<void*>(&CountRun), &g_stepRuns);
                        return Hr(hr) + (g_stepRuns != before ? " ran" : " did not run");
                    }, "S_FALSE did not run"});
    // Calls ExpectRows directly because Expect would count the actions through form_.client, which
    // has been reset above.
    ExpectRows(engine_.Library(), "objects of a destroyed window", rows);
}

// ---- After Finalize -----------------------------------------------------------------------

// The engine may hold the tree module and its items past Finalize: the module has nothing to
// dispose of, so it and its items answer as before, bad input included.
TEST_F(TreeBadInput, TheModuleAndItsItemsAnswerAsBeforeAfterFinalize)
{
    // All pointers are taken before Finalize; the second table then uses these same pointers to
    // see what still works.
    const auto windows = engine_.TreeAs<IzpModuleWindows>();
    const auto objects = engine_.TreeAs<IzpModuleObjects>();
    const auto invoker = engine_.TreeAs<IzpModuleSyncInvoker>();
    const auto button = ItemAs<IzpObject>(L"OK");
    const auto caption = ScriptAs<IzpMSAATreeItemObject>(L"OK");
    const auto extension = [&] {
        ComPtr<IUnknown> intf;
        using GetModuleIntf = HRESULT(__stdcall*)(IUnknown**);
        // Looks up the exported entry point by name in the loaded module. The calling convention
        // and the parameter in the alias have to match the export, as the cast hides any
        // difference from the compiler. If the export is missing, the pointer stays null and the
        // assertion below ends the test.
        const auto get = reinterpret_cast<GetModuleIntf>(reinterpret_cast<void*>(GetProcAddress(engine_.Library(), "GetModuleIntf")));
        EXPECT_TRUE(get);
        if (get) get(intf.Put());
        return intf;
    }();
    ASSERT_TRUE(windows && objects && invoker && button && caption && extension);
    // Both interfaces come from the one object that the entry point returned: one manages the
    // listeners, the other starts and stops the extension.
    const auto moduleIntf = extension.As<IkfModuleIntf>();
    const auto hook = extension.As<IzpOpenAppHookExtension>();
    ASSERT_TRUE(moduleIntf && hook);
    // The number of registry calls made by the normal start. The row on Initialize compares with
    // it to show that a null argument registers nothing further.
    const size_t registered = engine_.Registry()->Calls().size();

    // Adding and removing differ: a null listener cannot be added, but removing null or an object
    // that was never added gives S_OK. A caller may therefore remove a listener without knowing
    // whether adding it had worked.
    Expect("IkfModuleIntf, IzpOpenAppHookExtension while started",
           {
               {"AddListener1 null", [&] { return Hr(moduleIntf->AddListener1(nullptr)); }, "E_INVALIDARG"},
               {"AddListener2 null", [&] { return Hr(moduleIntf->AddListener2(nullptr)); }, "E_INVALIDARG"},
               {"RemoveListener1 null", [&] { return Hr(moduleIntf->RemoveListener1(nullptr)); }, "S_OK"},
               {"RemoveListener2 never added", [&] { return Hr(moduleIntf->RemoveListener2(objects.Get())); }, "S_OK"},
               {"Initialize null", [&] {
                    // The extension has been started already, so this is a second call with
                    // nothing to start from. It has to fail before it reaches the registry.
                    const VARIANT_BOOL answer = hook->Initialize(nullptr);
                    return Answer(answer) + (engine_.Registry()->Calls().size() == registered ? " registers nothing" : " registers");
                }, "VARIANT_FALSE registers nothing"},
           });

    // Has to stand between the two tables: the rows above describe the started module, the rows
    // below the finished one. The form stays up, so the items still have live elements behind
    // them.
    engine_.Finalize();
    const LONG_PTR form = reinterpret_cast<LONG_PTR>(FormWindow());
    // Runs through Expect, so the check on actions in the application holds after Finalize as
    // well. Good and bad input are mixed on purpose: the answers have to be the same as before.
    Expect("after Finalize",
           {
               {"GetWindowObject", [&] {
                    // The pattern list is still in force, since the form's window gets its object
                    // as it did while the module was started.
                    ComPtr<IUnknown> out;
                    const VARIANT_BOOL answer = windows->GetWindowObject(form, out.Put());
                    return Answer(answer) + " " + Object(out.Get());
                }, "VARIANT_TRUE object"},
               {"GetWindowObject 0", [&] {
                    IUnknown* out = kMarkerObject;
                    const VARIANT_BOOL answer = windows->GetWindowObject(0, &out);
                    return Answer(answer) + " " + Object(out);
                }, "VARIANT_FALSE null"},
               {"GetChildren null out", [&] { return Answer(objects->GetChildren(button.Get(), nullptr)); }, "VARIANT_FALSE"},
               {"item Exists", [&] {
                    VARIANT_BOOL exists = 7;
                    const HRESULT hr = button->get_Exists(&exists);
                    return Says(hr, Bool(exists));
                }, "S_OK true"},
               {"item Moniker null", [&] { return Hr(button->get_Moniker(nullptr)); }, "E_POINTER"},
               {"script Caption", [&] {
                    // The text comes from the live element, so this row shows that the way to the
                    // application's thread still works after Finalize.
                    UniqueBstr v;
                    const HRESULT hr = caption->get_Caption(v.Put());
                    return Says(hr, Str(v.Get()));
                }, "S_OK \"OK\""},
               {"script Caption null", [&] { return Hr(caption->get_Caption(nullptr)); }, "E_POINTER"},
               {"RunOnObjectThread", [&] {
                    // The step is still carried out, and before the call returns: the counter has
                    // to be higher by the time it is read.
                    const LONG before = g_stepRuns;
                    const HRESULT hr = invoker->RunOnObjectThread(button.Get(), reinterpret_cast<void*>(&CountRun), &g_stepRuns);
                    return Hr(hr) + (g_stepRuns != before ? " ran" : " did not run");
                }, "S_OK ran"},
               {"RunOnObjectThread null function", [&] { return Hr(invoker->RunOnObjectThread(button.Get(), nullptr, nullptr)); }, "E_POINTER"},
               {"Finalize again", [&] {
                    // A second Finalize has no answer to compare; coming back from the call is all
                    // that the row can show.
                    hook->Finalize();
                    return std::string("returns");
                }, "returns"},
           });
}

}  // namespace
