// Bad input from the engine to the legacy model, through the real DLL (the accounting product)
// loaded and started as the engine does: a table per interface the engine reaches (the legacy
// module's, every interface of window and element objects, their generation records, the
// accessible wrapper behind a script instance and the window views, the wrappers the views
// hand out), a row per member and input, as in tree_bad_input_test.cpp; then objects whose
// window is gone, and the module after Finalize (disposed).
// Not here: the legacy services below the module (tests/legacy/services_bad_input_test.cpp).

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "base/com_object.h"
#include "fixtures/fixture_window.h"
#include "fixtures/gui_thread.h"
#include "host/engine_objects.h"
#include "host/module_events_recorder.h"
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

// SetUp's pattern ZpLegacyBad* matches this name by its first eleven characters, and several
// option rows write the name out in full as ZpLegacyBadInput. Rename it here and those texts must
// change with it, or the module no longer serves the form.
constexpr wchar_t kFormClass[] = L"ZpLegacyBadInput";

// Asks the object for the interface named by T and hands back an owned reference. A null object
// and a refused interface both give an empty pointer, with no failure recorded, so a caller that
// needs the interface has to test the result.
template <class T>
ComPtr<T> As(IUnknown* object)
{
    ComPtr<T> result;
    if (object) object->QueryInterface(__uuidof(T), result.PutVoid());
    return result;
}

// A window object with a client holding a button, a check box and a list of simple items; on a
// GUI thread of its own that outlives the window.
struct Form {
    // Members are destroyed in reverse order, so host, declared last, goes first while this thread
    // still runs, and the thread goes last. Moving the thread below host would leave the window to
    // be destroyed without its thread.
    zpFixtures::GuiThread thread;
    ElementPtr window;
    ElementPtr client;
    std::unique_ptr<zpFixtures::FixtureWindow> host;

    Form()
    {
        // The tree is window, then client, then an OK button and a list. Tests look elements up by
        // these names, and the points they use rest on these numbers: 120,120 falls on the button,
        // which spans 110 to 190 across and 110 to 135 down.
        window = Element::Object(ROLE_SYSTEM_WINDOW, L"Legacy form");
        window->location = Location{100, 100, 400, 300};
        client = Element::Object(ROLE_SYSTEM_CLIENT, L"Legacy form");
        client->location = Location{100, 100, 400, 300};
        window->Add(client);
        ElementPtr ok = Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK");
        ok->location = Location{110, 110, 80, 25};
        ok->state = STATE_SYSTEM_FOCUSABLE;
        client->Add(ok);
        ElementPtr list = Element::Object(ROLE_SYSTEM_LIST, L"Fruits");
        list->location = Location{110, 150, 100, 60};
        // The list has exactly two items, so AChild indexes 0 and 1 exist and 2 is the first one
        // past the end. Adding an item here would turn the row "AChild 2 of 2" into a valid
        // request.
        list->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Apple"));
        list->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Pear"));
        client->Add(list);
        zpFixtures::WindowLayout layout;
        layout.className = kFormClass;
        layout.title = L"Legacy form";
        layout.bounds = {100, 100, 400, 300};
        layout.client = client;
        layout.window = window;
        host = std::make_unique<zpFixtures::FixtureWindow>(layout, thread);
        // The handle exists only once the fixture window has been made, so the window element gets
        // it afterwards, through host's Run rather than from the test's thread.
        host->Run([&] { window->oleWindow = host->Hwnd(); });
    }

    // Adds up the calls that would change or operate the application: selecting, default actions,
    // and writing a value or a name. The client hangs below window, so counting window's subtree
    // covers the button and the list too. It reads through window, so it cannot be called once a
    // test has reset that pointer.
    long Actions() const
    {
        return window->SubtreeCalls(Member::Select) + window->SubtreeCalls(Member::DoDefaultAction) +
               window->SubtreeCalls(Member::PutValue) + window->SubtreeCalls(Member::PutName);
    }
};

// The fixture of the tests here: a started engine and a form the legacy module is told to serve.
// Helpers reach objects the way the engine does, from module to window object to children to
// script instance. Most of them record a failure and return null instead of stopping, so a test
// asserts on what it fetched before it builds its rows.
class LegacyBadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, but TearDown still
        // runs. Without the module the SetOption calls below would go through an empty pointer.
        ASSERT_TRUE(engine_.Legacy());
        SetOption(kEnableOption, ScopedVariant::OfBool(true));
        // The star stands for the rest of the class name, which is how the form's class comes to
        // be served. Tests that change this option have to set it again before they expect the
        // form to be served.
        SetOption(kClassPatternOption, ScopedVariant::OfString(L"ZpLegacyBad*"));
    }
    void TearDown() override
    {
        // SetUp may have stopped because there is no legacy module. Setting options would then
        // call through an empty pointer and hide the real failure behind a crash.
        if (!engine_.Legacy()) return;
        SetOption(kClassPatternOption, ScopedVariant());
        SetOption(kEnableOption, ScopedVariant::OfBool(false));
    }

    // Gives the module's interface T, or an empty pointer if the module lacks it. The helpers
    // below call through the result without a test, so they count on SetUp having found the
    // module.
    template <class T>
    ComPtr<T> LegacyAs() const
    {
        return As<T>(engine_.Legacy());
    }
    void SetOption(const GUID& option, const ScopedVariant& value) const
    {
        // The module takes the option identifier by address, which lets a row pass null for it.
        // Such a row calls the interface itself, because this helper takes a reference and cannot
        // express a null identifier.
        LegacyAs<IzpModuleOptions>()->SetOption(&option, value.Get());
    }
    HWND FormWindow() const { return form_.host->Hwnd(); }

    // Asks the module for the form's window object and hands it back as IDispatch. A missing
    // object records a failure without ending the test, and the caller gets null.
    ComPtr<IDispatch> WindowObject()
    {
        ComPtr<IUnknown> object;
        LegacyAs<IzpModuleWindows>()->GetWindowObject(reinterpret_cast<LONG_PTR>(FormWindow()), object.Put());
        EXPECT_TRUE(object);
        return As<IDispatch>(object.Get());
    }

    // Lists an object's children through the module. A refusal gives an empty list and no failure,
    // which lets Element walk through leaves without special handling.
    std::vector<ComPtr<IDispatch>> Children(IUnknown* object)
    {
        std::vector<ComPtr<IDispatch>> result;
        ScopedVariant children;
        if (LegacyAs<IzpModuleObjects>()->GetChildren(object, children.Ptr()) != VARIANT_TRUE) return result;
        SAFEARRAY* array = children.Get().parray;
        // If the bound cannot be read, upper stays -1 and the loop runs no times. For an array
        // with bounds 0 to 2 it runs three times.
        LONG upper = -1;
        SafeArrayGetUBound(array, 1, &upper);
        for (LONG i = 0; i <= upper; ++i) {
            // A fresh variant for each element, because SafeArrayGetElement copies the element
            // into it and the copy must be released before the next one is read.
            ScopedVariant entry;
            SafeArrayGetElement(array, &i, entry.Ptr());
            // Entries that hold something other than an IDispatch are passed over, so the list can
            // be shorter than the array.
            if (entry.Type() == VT_DISPATCH) result.emplace_back(entry.Get().pdispVal);
        }
        return result;
    }

    // The element object named name among the window object's children and the client's.
    ComPtr<IDispatch> Element(const std::wstring& name)
    {
        // The window object is where the search begins but is not itself a candidate. Its name is
        // not compared, so a search cannot return the window in place of an element.
        const ComPtr<IDispatch> window = WindowObject();
        std::vector<ComPtr<IDispatch>> all = Children(window.Get());
        // Walks breadth first over a list that grows while it is read: the children of entry i go
        // to the end and are visited later. It goes by index because push_back may move the
        // storage, which would break an iterator.
        for (size_t i = 0; i < all.size(); ++i) {
            for (const auto& child : Children(all[i].Get())) all.push_back(child);
            // Keeps the walk finite if the tree is large or leads back into itself. The test comes
            // after a whole set of children has been added, so the list may end somewhat above 64.
            if (all.size() > 64) break;
        }
        for (const auto& object : all) {
            UniqueBstr itemName;
            if (const auto face = As<IzpObject>(object.Get())) face->get_Name(itemName.Put());
            // The name has to contain the text, not equal it, and the first match in breadth-first
            // order wins. A new element whose name contains OK could therefore be found instead of
            // the button, depending on where it stands.
            if (itemName.View().find(name) != std::wstring_view::npos) return object;
        }
        // Records the failure and returns null, so the calling test reports which element was
        // missing before its own assertion stops it.
        ADD_FAILURE() << "no element " << Narrow(name);
        return nullptr;
    }

    // Fetches the script instance, the object on which scripts call members by name. An object
    // without IzpObject gives null with no failure recorded; a get_Instance that fails records
    // one.
    static ComPtr<IDispatch> Instance(IUnknown* object)
    {
        ComPtr<IDispatch> instance;
        if (const auto face = As<IzpObject>(object)) {
            EXPECT_EQ(face->get_Instance(instance.Put()), S_OK);
        }
        return instance;
    }

    // Whether the module serves the form's window now.
    std::string Served()
    {
        // Each call asks the module anew and lets the object go on return, so rows can use it as a
        // probe after changing an option. An answer of VARIANT_TRUE with no object counts as not
        // served.
        ComPtr<IUnknown> object;
        const VARIANT_BOOL answer = LegacyAs<IzpModuleWindows>()->GetWindowObject(
            reinterpret_cast<LONG_PTR>(FormWindow()), object.Put());
        return answer == VARIANT_TRUE && object ? "served" : "not served";
    }

    // Runs a table and checks that neither pass operated the application: the action count taken
    // before must still hold after. A table with a row that is meant to reach Select,
    // DoDefaultAction or a put must call ExpectRows directly, and so must a test that has dropped
    // the form's elements.
    void Expect(const char* table, const std::vector<Row>& rows)
    {
        const long actions = form_.Actions();
        ExpectRows(engine_.Library(), table, rows);
        EXPECT_EQ(form_.Actions(), actions) << table << ": a refused input acted on the application";
    }

    // Declared before form_, so it is destroyed after it: the form's window goes while the engine
    // object is still there.
    Engine engine_{ZP_ACCOUNTING_PRODUCT_DIR};
    Form form_;
};

// A member called by name with the given arguments, as scripts call it.
std::string Call(IDispatch* object, const wchar_t* name, WORD flags, const std::vector<ScopedVariant>& arguments,
                 ScopedVariant* result = nullptr)
{
    // These are plain copies of the VARIANT structures, so strings and objects inside them still
    // belong to arguments. That is enough here, because the caller's vector outlives the call, and
    // nothing in raw may be cleared.
    std::vector<VARIANT> raw;
    for (const ScopedVariant& argument : arguments) raw.push_back(argument.Get());
    return Hr(CallByName(object, name, flags, std::move(raw), result));
}

// Builds an argument list in the order written: Args(OfI4(NAVDIR_NEXT), VarOf(VT_DISPATCH)) puts
// the direction first and the start second. Values are moved in one by one, since a braced list
// would have to copy its elements.
template <class... T>
std::vector<ScopedVariant> Args(T... values)
{
    std::vector<ScopedVariant> arguments;
    (arguments.push_back(std::move(values)), ...);
    return arguments;
}

// A member's answer and its value.
std::string CallFor(IDispatch* object, const wchar_t* name, WORD flags, std::vector<ScopedVariant> arguments)
{
    // Starts empty, so a failed call that hands out nothing reads as "E_INVALIDARG empty", and a
    // success reads as, for instance, "S_OK i4 0". The call is made in a statement of its own so
    // that the value is read only after it has been filled.
    ScopedVariant result;
    const std::string hr = Call(object, name, flags, std::move(arguments), &result);
    return hr + " " + Var(result.Get());
}

// ---- The legacy module --------------------------------------------------------------------

TEST_F(LegacyBadInput, TheModuleInterfaces)
{
    // The interfaces are taken once and shared by both tables. Rows hold them by reference, and
    // these locals outlive both passes.
    const auto module = LegacyAs<IzpModule>();
    const auto objects = LegacyAs<IzpModuleObjects>();
    const auto windows = LegacyAs<IzpModuleWindows>();
    const auto controls = LegacyAs<IzpModuleControls>();
    const auto sink = LegacyAs<IzpModuleEventSink>();
    const auto events = LegacyAs<IzpModuleEvents>();
    const auto legacyModule = LegacyAs<IzpMSAAModule>();
    ASSERT_TRUE(module && objects && windows && controls && sink && events && legacyModule);
    const ComPtr<IDispatch> window = WindowObject();
    const ComPtr<IDispatch> button = Element(L"OK");
    ASSERT_TRUE(window && button);
    const ComPtr<IAccessible> element = [&] {
        ComPtr<IAccessible> e;
        // The accessible object is asked for on the GUI thread that the form's elements live on,
        // not on the test's thread.
        form_.host->Run([&] { e = form_.client->Accessible(); });
        return e;
    }();
    // A live COM object from the other module. It shows that the legacy module recognises its own
    // objects and does not simply accept whatever answers to IUnknown.
    const ComPtr<IUnknown> treeModule = engine_.TreeAs<IUnknown>();
    // A borrowed pointer to the application's own accessible object, which the module did not hand
    // out. It holds no reference, so element has to stay in scope as long as the rows run.
    IUnknown* const foreign = element.Get();
    // The handle stays open for the whole test, so both passes offer the module the same live
    // handle that is not a window.
    const BaseKF::UniqueHandle event = EventNamingNoWindow();
    const LONG_PTR destroyed = DestroyedWindow(form_.thread);
    const LONG_PTR form = reinterpret_cast<LONG_PTR>(FormWindow());

    // Presets the out values with markers, makes the call and turns the answer into text. The
    // short names below keep each input to one line in the table.
    const ModuleAnswers answers(engine_.Legacy());
    auto children = [&](IUnknown* object) { return answers.Children(object); };
    auto windowObject = [&](LONG_PTR window) { return answers.WindowObject(window); };
    auto isWindow = [&](IUnknown* object) { return answers.IsWindowObject(object); };
    auto atPoint = [&](IUnknown* object, LONG x, LONG y) { return answers.ObjectAt(object, x, y); };

    Expect("IzpModule, IzpModuleObjects, IzpModuleWindows, IzpModuleControls",
           {
               {"GetKey null", [&] { module->GetKey(nullptr); return std::string("returns"); }, "returns"},
               {"GetRootObject leaves its argument", [&] {
                    // A marker tells an untouched out value from one set to null. The difference
                    // is part of the contract: GetRootObject and GetChildren leave the caller's
                    // value alone when they refuse, while GetWindowObject and IsWindowObject clear
                    // it.
                    IUnknown* out = kMarkerObject;
                    const VARIANT_BOOL answer = objects->GetRootObject(&out);
                    return Answer(answer) + " " + Object(out);
                }, "VARIANT_FALSE marker"},
               {"GetRootObject null", [&] { return Answer(objects->GetRootObject(nullptr)); }, "VARIANT_FALSE"},
               {"GetChildren null object", [&] { return children(nullptr); }, "VARIANT_FALSE i4 marker"},
               {"GetChildren foreign element", [&] { return children(foreign); }, "VARIANT_FALSE i4 marker"},
               {"GetChildren the tree module", [&] { return children(treeModule.Get()); }, "VARIANT_FALSE i4 marker"},
               {"GetChildren null out", [&] { return Answer(objects->GetChildren(window.Get(), nullptr)); }, "VARIANT_FALSE"},
               {"GetWindowObject null out", [&] { return Answer(windows->GetWindowObject(form, nullptr)); }, "VARIANT_FALSE"},
               {"GetWindowObject 0", [&] { return windowObject(0); }, "VARIANT_FALSE null"},
               {"GetWindowObject -1", [&] { return windowObject(-1); }, "VARIANT_FALSE null"},
               {"GetWindowObject huge", [&] { return windowObject(0x7FFFFFF0); }, "VARIANT_FALSE null"},
               {"GetWindowObject event handle", [&] { return windowObject(reinterpret_cast<LONG_PTR>(event.Get())); }, "VARIANT_FALSE null"},
               {"GetWindowObject destroyed window", [&] { return windowObject(destroyed); }, "VARIANT_FALSE null"},
               {"GetWindowObject unserved class", [&] { return windowObject(reinterpret_cast<LONG_PTR>(form_.thread.Window())); }, "VARIANT_FALSE null"},
               {"GetWindowObject served (control row)", [&] { return windowObject(form); }, "VARIANT_TRUE object"},
               {"IsWindowObject null", [&] { return isWindow(nullptr); }, "VARIANT_FALSE 0"},
               {"IsWindowObject foreign element", [&] { return isWindow(foreign); }, "VARIANT_FALSE 0"},
               {"IsWindowObject element object", [&] { return isWindow(button.Get()); }, "VARIANT_FALSE 0"},
               {"IsWindowObject null out", [&] { return Answer(windows->IsWindowObject(window.Get(), nullptr)); }, "VARIANT_FALSE"},
               {"IsControlObject null", [&] { return Answer(controls->IsControlObject(nullptr)); }, "VARIANT_FALSE"},
               {"IsControlObject foreign element", [&] { return Answer(controls->IsControlObject(foreign)); }, "VARIANT_FALSE"},
               {"IsControlObject element object", [&] { return Answer(controls->IsControlObject(button.Get())); }, "VARIANT_TRUE"},
               {"GetObjectFromPoint null object", [&] { return atPoint(nullptr, 120, 120); }, "VARIANT_FALSE marker marker"},
               {"GetObjectFromPoint foreign element", [&] { return atPoint(foreign, 120, 120); }, "VARIANT_FALSE marker marker"},
               {"GetObjectFromPoint INT_MIN", [&] { return atPoint(window.Get(), INT_MIN, INT_MIN); }, "VARIANT_FALSE marker marker"},
               {"GetObjectFromPoint INT_MAX", [&] { return atPoint(window.Get(), INT_MAX, INT_MAX); }, "VARIANT_FALSE marker marker"},
               {"GetObjectFromPoint null found", [&] {
                    // The point lies on the button, so the missing out pointer is the one thing
                    // wrong. The marker in the answer shows that the call is refused before the
                    // window value is written.
                    LONG_PTR at = kMarkerHandle;
                    const VARIANT_BOOL answer = controls->GetObjectFromPoint(window.Get(), 120, 120, &at, nullptr);
                    return Answer(answer) + " " + Handle(at);
                }, "VARIANT_FALSE marker"},
               {"GetObjectFromPoint null window (control row)", [&] {
                    // The counterpart of the row above: the window value is optional, and the
                    // object is still found without it. The ComPtr releases that object, which
                    // keeps the second pass's holdings equal to the first's.
                    ComPtr<IDispatch> found;
                    const VARIANT_BOOL answer = controls->GetObjectFromPoint(window.Get(), 120, 120, nullptr, found.Put());
                    return Answer(answer) + " " + Object(found.Get());
                }, "VARIANT_TRUE object"},
               {"GetFocusedObject null window", [&] {
                    // The object value must still be the marker, so the missing window pointer is
                    // noticed before anything is written.
                    IUnknown* out = kMarkerObject;
                    const VARIANT_BOOL answer = controls->GetFocusedObject(foreign, nullptr, &out);
                    return Answer(answer) + " " + Object(out);
                }, "VARIANT_FALSE marker"},
               {"GetFocusedObject null object out", [&] {
                    LONG_PTR at = kMarkerHandle;
                    const VARIANT_BOOL answer = controls->GetFocusedObject(nullptr, &at, nullptr);
                    return Answer(answer);
                }, "VARIANT_FALSE"},
           });

    // One recorder serves both passes and its count keeps growing, so the rows below compare the
    // count before and after instead of expecting a fixed total.
    const auto recorder = BaseKF::MakeObject<zpHost::ModuleEventsRecorder>();
    Expect("IzpModuleEventSink, IzpModuleEvents, IzpMSAAModule",
           {
               {"AddModuleListener null, then a change", [&] {
                    sink->AddModuleListener(nullptr);
                    // The change is sent so that a null entry, had it been kept in the listener
                    // list, would be called now. Adding null alone would not bring that out.
                    events->ModuleChanged(INT_MIN);
                    return std::string("returns");
                }, "returns"},
               {"RemoveModuleListener null", [&] { sink->RemoveModuleListener(nullptr); return std::string("returns"); }, "returns"},
               {"RemoveModuleListener never added", [&] { sink->RemoveModuleListener(recorder.Get()); return std::string("returns"); }, "returns"},
               {"ModuleChanged and ModuleNotify with odd values", [&] {
                    sink->AddModuleListener(recorder.Get());
                    // Two calls follow but one change is expected: ModuleNotify does not count as
                    // a change. The last reason therefore stays INT_MIN, the value given to
                    // ModuleChanged, and not INT_MAX.
                    const LONG before = recorder->Changes();
                    events->ModuleChanged(INT_MIN);
                    events->ModuleNotify(INT_MAX);
                    // The listener is taken off again so that the second pass starts from the same
                    // list; otherwise it would be added a second time.
                    sink->RemoveModuleListener(recorder.Get());
                    return std::to_string(recorder->Changes() - before) + " change, reason " +
                           std::to_string(recorder->LastReason());
                }, "1 change, reason " + std::to_string(INT_MIN)},
               // The module as its own listener: a notification reaches it once, not for ever.
               {"the module listening to itself", [&] {
                    sink->AddModuleListener(recorder.Get());
                    sink->AddModuleListener(events.Get());
                    const LONG before = recorder->Changes();
                    events->ModuleChanged(5);
                    // The second of the two expected changes. Setting the option notifies
                    // listeners even though the text is the one already in force; the first change
                    // came from ModuleChanged(5).
                    SetOption(kClassPatternOption, ScopedVariant::OfString(L"ZpLegacyBad*"));
                    sink->RemoveModuleListener(events.Get());
                    sink->RemoveModuleListener(recorder.Get());
                    return std::to_string(recorder->Changes() - before) + " changes";
                }, "2 changes"},
               {"WindowDestroyed null", [&] { legacyModule->WindowDestroyed(nullptr); return Served(); }, "served"},
               {"WindowDestroyed -1", [&] { legacyModule->WindowDestroyed(reinterpret_cast<void*>(-1)); return Served(); }, "served"},
               {"WindowDestroyed of a window without an object", [&] {
                    // The form's object must survive a message about another handle, so the answer
                    // asks for the form and not for the destroyed window.
                    legacyModule->WindowDestroyed(reinterpret_cast<void*>(destroyed));
                    return Served();
                }, "served"},
           });
}

TEST_F(LegacyBadInput, TheClassPatternAndEnableOptions)
{
    // Sets the pattern text and then asks whether the form is served. A new text replaces the
    // former one, so the text rows do not depend on their order.
    auto text = [&](const std::wstring& patterns) {
        SetOption(kClassPatternOption, ScopedVariant::OfString(patterns));
        return Served();
    };
    // Like text, but for values that are not a proper string. The form was served by the patterns
    // of earlier rows, yet these rows expect "not served": such a value clears the patterns and
    // does not leave the old ones standing.
    auto value = [&](ScopedVariant v) {
        SetOption(kClassPatternOption, v);
        return Served();
    };
    auto enable = [&](ScopedVariant v) {
        // VT_BOOL 1 switches the module off, because VARIANT_TRUE is -1 and 1 is not taken for it.
        // An integer -1 or the text "false" is no VT_BOOL, and the module stays on.
        SetOption(kEnableOption, v);
        const std::string served = Served();
        // Switches the module on again after the probe, so that a row which turned it off does not
        // decide the answers of the rows that follow.
        SetOption(kEnableOption, ScopedVariant::OfBool(true));
        return served;
    };
    // One character under 1,024, the length these rows probe. In the first long row 1,024 times x
    // comes before the 16-character class name: if the tail were taken as a line of its own, the
    // form would be served. The 2,046-character line must not swallow the class on the line after
    // it, and the 100,000 stars must not be cut down to a pattern that matches everything.
    const std::wstring longest(1023, L'x');
    std::wstring manyLines;
    // Builds ZpNoSuchClass0 to ZpNoSuchClass19999, each ended by a carriage return and line feed.
    // The row puts the form's class after them as the last line, without an ending, so the whole
    // text must be read for the form to be served.
    for (int i = 0; i < 20000; ++i) manyLines += L"ZpNoSuchClass" + std::to_wstring(i) + L"\r\n";

    Expect("IzpModuleOptions of the legacy module",
           {
               {"the form's class (control row)", [&] { return text(L"ZpLegacyBad*"); }, "served"},
               {"a line of 1,024 characters whose tail is the class", [&] { return text(L"x" + longest + L"ZpLegacyBadInput"); }, "not served"},
               {"a line of 1,023 characters, then the class", [&] { return text(longest + L"\rZpLegacyBadInput"); }, "served"},
               {"an over-long line, then the class", [&] { return text(longest + longest + L"\r\nZpLegacyBadInput"); }, "served"},
               {"a line of 100,000 characters", [&] { return text(std::wstring(100000, L'*')); }, "not served"},
               {"empty text", [&] { return text(L""); }, "not served"},
               {"20,000 other classes, then the class", [&] { return text(manyLines + L"ZpLegacyBadInput"); }, "served"},
               {"20,000 empty lines", [&] { return text(std::wstring(20000, L'\r')); }, "not served"},
               {"null BSTR", [&] { return value(VarOf(VT_BSTR)); }, "not served"},
               {"VT_I4", [&] { return value(ScopedVariant::OfI4(1)); }, "not served"},
               {"VT_DISPATCH null", [&] { return value(VarOf(VT_DISPATCH)); }, "not served"},
               {"enable VT_I4 -1", [&] {
                    // The value rows before this one left no pattern that matches the form, so it
                    // is set again here. The enable rows and the null identifier row after this
                    // one depend on it; moved ahead of it, they would find the form not served for
                    // the wrong reason.
                    text(L"ZpLegacyBad*");
                    return enable(ScopedVariant::OfI4(-1));
                }, "served"},
               {"enable VT_BOOL 1", [&] { return enable(VarOf(VT_BOOL, 1)); }, "not served"},
               {"enable VT_BSTR", [&] { return enable(ScopedVariant::OfString(L"false")); }, "served"},
               {"null option identifier", [&] {
                    // A null identifier must change nothing, which shows as the form still being
                    // served under the pattern and the enabled state of the rows before.
                    LegacyAs<IzpModuleOptions>()->SetOption(nullptr, ScopedVariant().Get());
                    return Served();
                }, "served"},
           });
}

// ---- Window and element objects -------------------------------------------------------------

TEST_F(LegacyBadInput, TheObjectsInterfaces)
{
    // The button's interfaces below all come from one element object, so the tables test several
    // faces of the same object. The window object is tested beside it because its answers differ
    // in places.
    const ComPtr<IDispatch> window = WindowObject();
    const ComPtr<IDispatch> button = Element(L"OK");
    ASSERT_TRUE(window && button);
    const auto windowObject = As<IzpMSAAObjectWindow>(window.Get());
    const auto element = As<IzpMSAAObject>(button.Get());
    const auto control = As<IzpObjectControl>(button.Get());
    const auto localControl = As<IzpMSAAObjectControl>(button.Get());
    const auto internal = As<IzpObjectInternal>(button.Get());
    const auto call = As<IzpMethodCallInformation>(button.Get());
    const auto call2 = As<IzpMethodCallInformation2>(button.Get());
    const auto disposable = As<IkfDisposable>(button.Get());
    ASSERT_TRUE(windowObject && element && control && localControl && internal && call && call2 && disposable);
    // The generation record is fetched once, ahead of the tables, so the CheckMoniker rows in both
    // passes question the same record.
    ComPtr<IzpMSAAObjectGeneration> generation;
    ASSERT_EQ(element->GetObjectGeneration(generation.Put()), S_OK);
    ASSERT_TRUE(generation);
    // Made outside the rows because it is large and both passes use it. CheckMoniker must answer 0
    // for it, as for any text here that is not the object's moniker.
    const UniqueBstr huge = UniqueBstr::From(std::wstring(100000, L'm'));
    const UniqueBstr empty = UniqueBstr::From(L"");

    auto point = [&](IzpMSAAObject* object, LONG x, LONG y) {
        IzpMSAAObject* found = reinterpret_cast<IzpMSAAObject*>(kMarkerObject);
        const HRESULT hr = object->GetObjectFromPoint(x, y, &found);
        const std::string said = Says(hr, Object(found));
        // The marker is not a COM object, so Release must not be called on it. The answer is put
        // into words first, while the pointer is still valid.
        if (found && found != reinterpret_cast<IzpMSAAObject*>(kMarkerObject)) found->Release();
        return said;
    };
    // Asks for a parameter's name with a real out value, to try the index alone. The index is not
    // checked against a range: -1 and INT_MAX both give S_OK and "Name", while a null out value is
    // refused even for index 0.
    auto parameterName = [&](LONG index) {
        UniqueBstr name;
        const HRESULT hr = call->GetParameterName(index, name.Put());
        return Says(hr, Str(name.Get()));
    };

    // The refusal codes are set per member and are not uniform: Id gives E_POINTER, Moniker gives
    // E_INVALIDARG, and Name accepts null on an element but refuses it on the window object. The
    // rows pin these differences down, so tidying them into one code would break the table.
    Expect("IzpObject of window and element objects",
           {
               {"element Name null", [&] { return Hr(element->get_Name(nullptr)); }, "S_OK"},
               {"window Name null", [&] { return Hr(windowObject->get_Name(nullptr)); }, "E_INVALIDARG"},
               {"element Instance null", [&] { return Hr(element->get_Instance(nullptr)); }, "E_INVALIDARG"},
               {"window Instance null", [&] { return Hr(windowObject->get_Instance(nullptr)); }, "E_INVALIDARG"},
               {"TypeName null", [&] { return Hr(element->get_TypeName(nullptr)); }, "E_INVALIDARG"},
               {"element Exists null", [&] { return Hr(element->get_Exists(nullptr)); }, "E_INVALIDARG"},
               {"window Exists null", [&] { return Hr(windowObject->get_Exists(nullptr)); }, "E_INVALIDARG"},
               {"Moniker null", [&] { return Hr(element->get_Moniker(nullptr)); }, "E_INVALIDARG"},
               {"Id null", [&] { return Hr(element->get_Id(nullptr)); }, "E_POINTER"},
               {"window Id null", [&] { return Hr(windowObject->get_Id(nullptr)); }, "E_POINTER"},
               {"Exists (control row)", [&] {
                    // Neither VARIANT_TRUE nor VARIANT_FALSE, so the answer "true" proves that the
                    // method wrote the value.
                    VARIANT_BOOL exists = 7;
                    const HRESULT hr = element->get_Exists(&exists);
                    return Says(hr, Bool(exists));
                }, "S_OK true"},
           });

    // At this level a point outside everything is a success: S_OK with the out value set to null.
    // The module's own GetObjectFromPoint answers the same point with VARIANT_FALSE and leaves the
    // value alone. GetClientPos and GetScreenRect give no answer that could be compared, so their
    // rows pass once the call comes back.
    Expect("IzpMSAAObject, IzpMSAAObjectControl, IzpObjectInternal, generation record",
           {
               {"Module null", [&] { return Hr(element->Module(nullptr)); }, "E_POINTER"},
               {"SimpleMoniker null", [&] { return Hr(element->SimpleMoniker(nullptr)); }, "E_POINTER"},
               {"GetChildID null", [&] { return Hr(element->GetChildID(nullptr)); }, "E_POINTER"},
               {"GetAccessible null", [&] { return Hr(element->GetAccessible(nullptr)); }, "E_INVALIDARG"},
               {"GetObjectFromPoint null", [&] { return Hr(element->GetObjectFromPoint(120, 120, nullptr)); }, "E_POINTER"},
               {"window GetObjectFromPoint null", [&] { return Hr(windowObject->GetObjectFromPoint(120, 120, nullptr)); }, "E_POINTER"},
               {"GetObjectFromPoint INT_MIN", [&] { return point(element.Get(), INT_MIN, INT_MIN); }, "S_OK null"},
               {"window GetObjectFromPoint INT_MAX", [&] { return point(windowObject.Get(), INT_MAX, INT_MAX); }, "S_OK null"},
               {"GetObjectGeneration null", [&] { return Hr(element->GetObjectGeneration(nullptr)); }, "E_POINTER"},
               {"GetClientPos null", [&] { localControl->GetClientPos(nullptr); return std::string("returns"); }, "returns"},
               {"GetScreenRect null", [&] { localControl->GetScreenRect(nullptr); return std::string("returns"); }, "returns"},
               {"GetInternalObject null", [&] { return Hr(internal->GetInternalObject(nullptr)); }, "E_POINTER"},
               {"CheckMoniker null", [&] { return std::to_string(generation->CheckMoniker(nullptr)); }, "0"},
               {"CheckMoniker empty", [&] { return std::to_string(generation->CheckMoniker(empty.Get())); }, "0"},
               {"CheckMoniker of 100,000 characters", [&] { return std::to_string(generation->CheckMoniker(huge.Get())); }, "0"},
           });

    // The null rows come from the list both modules share, with the refusal code of this one, and
    // MakeVisible is tried on top. Besides its S_OK, the action count in Expect shows that it did
    // not operate the application.
    Expect("IzpObjectControl of an element object",
           Joined(ObjectControlNullRows(control.Get(), "E_INVALIDARG"),
                  {
                      {"MakeVisible INT_MIN", [&] { return Hr(control->MakeVisible(INT_MIN, INT_MIN)); }, "S_OK"},
                  }));

    Expect("IzpMethodCallInformation, IzpMethodCallInformation2, IkfDisposable",
           {
               {"HasIdentifier null", [&] { return Hr(call->HasIdentifier(nullptr)); }, "E_INVALIDARG"},
               {"GetCallTypeName null", [&] { return Hr(call->GetCallTypeName(nullptr)); }, "E_INVALIDARG"},
               {"GetCallFlag null", [&] { return Hr(call->GetCallFlag(nullptr)); }, "E_INVALIDARG"},
               {"GetParameterCount null", [&] { return Hr(call->GetParameterCount(nullptr)); }, "E_INVALIDARG"},
               {"GetParameterName 0, null", [&] { return Hr(call->GetParameterName(0, nullptr)); }, "E_INVALIDARG"},
               {"GetParameterName -1", [&] { return parameterName(-1); }, "S_OK \"Name\""},
               {"GetParameterName INT_MAX", [&] { return parameterName(INT_MAX); }, "S_OK \"Name\""},
               {"GetMethodName null", [&] { return Hr(call2->GetMethodName(nullptr)); }, "E_POINTER"},
               {"GetObjectTypeName null", [&] { return Hr(call2->GetObjectTypeName(nullptr)); }, "E_POINTER"},
               {"GetDescription null", [&] { return Hr(disposable->GetDescription(nullptr)); }, "E_INVALIDARG"},
           });
}

// ---- The accessible wrapper behind a script instance, and the window views ------------------

TEST_F(LegacyBadInput, TheAccessibleWrapperAndTheWindowViews)
{
    const ComPtr<IDispatch> window = WindowObject();
    const ComPtr<IDispatch> button = Element(L"OK");
    const ComPtr<IDispatch> list = Element(L"Fruits");
    ASSERT_TRUE(window && button && list);
    // The script instances are what scripts hold, and the rows call them by name. The window's
    // instance leads further: its MSAA property gives the views object, whose AsClient gives the
    // wrapper that the last table calls directly.
    const ComPtr<IDispatch> script = Instance(button.Get());
    const ComPtr<IDispatch> listScript = Instance(list.Get());
    const ComPtr<IDispatch> windowScript = Instance(window.Get());
    ASSERT_TRUE(script && listScript && windowScript);
    ScopedVariant views;
    ASSERT_EQ(Call(windowScript.Get(), L"MSAA", DISPATCH_PROPERTYGET, {}, &views), "S_OK");
    // A success alone does not say that an object came back, so the type is checked before
    // pdispVal is read.
    ASSERT_EQ(views.Type(), VT_DISPATCH);
    ScopedVariant asClient;
    ASSERT_EQ(Call(views.Get().pdispVal, L"AsClient", DISPATCH_PROPERTYGET, {}, &asClient), "S_OK");
    ASSERT_EQ(asClient.Type(), VT_DISPATCH);
    // Takes a reference of its own through QueryInterface. The rows that call the views by name
    // borrow pdispVal instead, so the variant has to stay alive until the tables are done.
    const auto views2 = As<IzpMSAADisp2>(views.Get().pdispVal);
    const auto clientWrapper = As<IzpAccessible>(asClient.Get().pdispVal);
    ASSERT_TRUE(views2 && clientWrapper);
    ComPtr<IzpLocation> location;
    ASSERT_EQ(clientWrapper->get_Location(location.Put()), S_OK);
    ASSERT_TRUE(location);

    const long get = DISPATCH_PROPERTYGET;
    const long method = DISPATCH_METHOD;
    IDispatch* const s = script.Get();
    // With two items in the list, index 2 answering null shows that AChild counts from 0. An index
    // out of range is no error: the call gives S_OK and a null object, whereas a text or a missing
    // index is refused with an error code.
    Expect("IzpAccessible by name, as scripts call it",
           {
               {"AChild -1", [&] { return CallFor(listScript.Get(), L"AChild", get, Args(ScopedVariant::OfI4(-1))); }, "S_OK dispatch null"},
               {"AChild INT_MIN", [&] { return CallFor(listScript.Get(), L"AChild", get, Args(ScopedVariant::OfI4(INT_MIN))); }, "S_OK dispatch null"},
               {"AChild 2 of 2", [&] { return CallFor(listScript.Get(), L"AChild", get, Args(ScopedVariant::OfI4(2))); }, "S_OK dispatch null"},
               {"AChild INT_MAX", [&] { return CallFor(listScript.Get(), L"AChild", get, Args(ScopedVariant::OfI4(INT_MAX))); }, "S_OK dispatch null"},
               {"AChild a text", [&] { return Call(listScript.Get(), L"AChild", get, Args(ScopedVariant::OfString(L"one"))); }, "DISP_E_TYPEMISMATCH"},
               {"AChild without an index", [&] { return Call(listScript.Get(), L"AChild", get, {}); }, "DISP_E_BADPARAMCOUNT"},
               // Navigate and HitTest hand back what the provider answers (the kit refuses an
               // unknown direction and answers nothing outside its elements).
               {"Navigate INT_MIN", [&] { return CallFor(s, L"Navigate", method, Args(ScopedVariant::OfI4(INT_MIN))); }, "E_INVALIDARG empty"},
               {"Navigate a start of VT_DISPATCH null", [&] { return CallFor(s, L"Navigate", method, Args(ScopedVariant::OfI4(NAVDIR_NEXT), VarOf(VT_DISPATCH))); }, "E_INVALIDARG empty"},
               {"Navigate a start of child id INT_MAX", [&] { return CallFor(s, L"Navigate", method, Args(ScopedVariant::OfI4(NAVDIR_NEXT), ScopedVariant::OfI4(INT_MAX))); }, "E_INVALIDARG empty"},
               {"HitTest INT_MIN", [&] { return CallFor(s, L"HitTest", method, Args(ScopedVariant::OfI4(INT_MIN), ScopedVariant::OfI4(INT_MIN))); }, "S_OK empty"},
               {"HitTest INT_MAX", [&] { return CallFor(s, L"HitTest", method, Args(ScopedVariant::OfI4(INT_MAX), ScopedVariant::OfI4(INT_MAX))); }, "S_OK empty"},
               {"Select a text for the flags", [&] { return Call(s, L"Select", method, Args(ScopedVariant::OfString(L"take"))); }, "DISP_E_TYPEMISMATCH"},
               {"unknown member", [&] { return Call(s, L"NoSuchMember", get, {}); }, "DISP_E_UNKNOWNNAME"},
               {"AName with an argument", [&] { return Call(s, L"AName", get, Args(ScopedVariant::OfI4(1))); }, "DISP_E_NOTACOLLECTION"},
               // The window's views, by name on its script instance and on the views object.
               {"MSAADisp without a native object model", [&] { return CallFor(windowScript.Get(), L"MSAADisp", get, {}); }, "S_OK dispatch null"},
               {"MSAADisp put", [&] { return Call(windowScript.Get(), L"MSAADisp", DISPATCH_PROPERTYPUT, Args(VarOf(VT_DISPATCH))); }, "DISP_E_MEMBERNOTFOUND"},
               {"MSAA with an argument", [&] { return Call(windowScript.Get(), L"MSAA", get, Args(ScopedVariant::OfI4(0))); }, "DISP_E_MEMBERNOTFOUND"},
               {"AsClient with an argument", [&] { return Call(views.Get().pdispVal, L"AsClient", get, Args(ScopedVariant::OfString(L"x"))); }, "DISP_E_MEMBERNOTFOUND"},
               {"AsWindow as a method", [&] { return CallFor(views.Get().pdispVal, L"AsWindow", method, {}); }, "DISP_E_MEMBERNOTFOUND empty"},
           });

    // Select hands its arguments to the provider as they come: these rows reach it.
    ExpectRows(engine_.Library(), "IzpAccessible Select",
               {
                   {"Select flags 0", [&] { return Call(s, L"Select", method, Args(ScopedVariant::OfI4(0))); }, "S_OK"},
                   {"Select a child of VT_DISPATCH null", [&] {
                        // The null object for the child is accepted here, with S_OK. Navigate
                        // given the same value as its start fails with E_INVALIDARG, so the two
                        // must not be handled alike.
                        return Call(s, L"Select", method, Args(ScopedVariant::OfI4(0), VarOf(VT_DISPATCH)));
                    }, "S_OK"},
               });

    // These calls go straight to the interface methods, so the codes come from the methods
    // themselves and not from the call by name. As with element objects, E_POINTER and
    // E_INVALIDARG are fixed per member.
    Expect("IzpAccessible of a view's wrapper, IzpLocation, IzpMSAADisp2",
           {
               {"AName null", [&] { return Hr(clientWrapper->get_AName(nullptr)); }, "E_POINTER"},
               {"Value null", [&] { return Hr(clientWrapper->get_Value(nullptr)); }, "E_POINTER"},
               {"Description null", [&] { return Hr(clientWrapper->get_Description(nullptr)); }, "E_POINTER"},
               {"Role null", [&] { return Hr(clientWrapper->get_Role(nullptr)); }, "E_POINTER"},
               {"Help null", [&] { return Hr(clientWrapper->get_Help(nullptr)); }, "E_POINTER"},
               {"State null", [&] { return Hr(clientWrapper->get_State(nullptr)); }, "E_POINTER"},
               {"DefaultAction null", [&] { return Hr(clientWrapper->get_DefaultAction(nullptr)); }, "E_POINTER"},
               {"Location null", [&] { return Hr(clientWrapper->get_Location(nullptr)); }, "E_INVALIDARG"},
               {"Parent null", [&] { return Hr(clientWrapper->get_Parent(nullptr)); }, "E_POINTER"},
               {"AChild 0, null", [&] { return Hr(clientWrapper->get_AChild(0, nullptr)); }, "E_INVALIDARG"},
               {"AChild -1", [&] {
                    // An out of range index must replace the marker with null. The direct call
                    // thus agrees with the call by name, which gives a null object for -1.
                    IDispatch* out = reinterpret_cast<IDispatch*>(kMarkerObject);
                    const HRESULT hr = clientWrapper->get_AChild(-1, &out);
                    return Says(hr, Object(out));
                }, "S_OK null"},
               {"AChildCount null", [&] { return Hr(clientWrapper->get_AChildCount(nullptr)); }, "E_INVALIDARG"},
               {"Selection null", [&] { return Hr(clientWrapper->get_Selection(nullptr)); }, "E_INVALIDARG"},
               {"Focus null", [&] { return Hr(clientWrapper->get_Focus(nullptr)); }, "E_POINTER"},
               {"HelpFile null", [&] { return Hr(clientWrapper->get_HelpFile(nullptr)); }, "E_INVALIDARG"},
               {"HelpTopic null", [&] { return Hr(clientWrapper->get_HelpTopic(nullptr)); }, "E_INVALIDARG"},
               {"KeyboardShortcut null", [&] { return Hr(clientWrapper->get_KeyboardShortcut(nullptr)); }, "E_INVALIDARG"},
               {"Navigate null out", [&] { return Hr(clientWrapper->Navigate(NAVDIR_NEXT, ScopedVariant::OfI4(0).Get(), nullptr)); }, "E_POINTER"},
               {"HitTest null out", [&] { return Hr(clientWrapper->HitTest(120, 120, nullptr)); }, "E_POINTER"},
               {"SLeft null", [&] { return Hr(location->get_SLeft(nullptr)); }, "E_INVALIDARG"},
               {"STop null", [&] { return Hr(location->get_STop(nullptr)); }, "E_INVALIDARG"},
               {"Width null", [&] { return Hr(location->get_Width(nullptr)); }, "E_INVALIDARG"},
               {"Height null", [&] { return Hr(location->get_Height(nullptr)); }, "E_INVALIDARG"},
               {"AsWindow null", [&] { return Hr(views2->get_AsWindow(nullptr)); }, "E_INVALIDARG"},
               {"AsClient null", [&] { return Hr(views2->get_AsClient(nullptr)); }, "E_INVALIDARG"},
           });
}

// ---- Objects whose window is gone, and the module after Finalize ----------------------------

// What the engine holds: the window object and an element object, their script instances, a
// view and the wrapper it handed out.
struct HeldLegacy {
    // Owned references, so the COM objects outlive the window and the application's elements. That
    // is what lets the tests below question them afterwards.
    ComPtr<IzpMSAAObjectWindow> window;
    ComPtr<IzpMSAAObject> button;
    // A second interface of the same object as button, kept because the position and state getters
    // are reached through it.
    ComPtr<IzpObjectControl> buttonControl;
    ComPtr<IDispatch> windowScript;
    ComPtr<IDispatch> buttonScript;
    // Got in three steps, from the window's script instance to its MSAA views to AsClient. It
    // stays empty when one of the steps fails, so the tests assert on it before they go on.
    ComPtr<IzpAccessible> clientWrapper;
};

// Builds the rows without running them. They keep a reference to h, so the caller's HeldLegacy
// must outlive the returned rows; a temporary must not be passed.
std::vector<Row> GoneRows(const HeldLegacy& h)
{
    // Local to this function, so the rows capture it by copy while h is captured by reference. A
    // reference to it would dangle once the rows are returned.
    auto exists = [](IzpObject* object) {
        VARIANT_BOOL out = 7;
        const HRESULT hr = object->get_Exists(&out);
        return Says(hr, Bool(out));
    };
    return {
        {"window Exists", [&h, exists] { return exists(h.window.Get()); }, "S_OK false"},
        {"element Exists", [&h, exists] { return exists(h.button.Get()); }, "S_OK false"},
        {"window Instance", [&h] {
             // The object is gone but the call succeeds and sets null. The marker would show in
             // the answer if the value had merely been left alone.
             IDispatch* out = reinterpret_cast<IDispatch*>(kMarkerObject);
             const HRESULT hr = h.window->get_Instance(&out);
             const std::string said = Says(hr, Object(out));
             ReleaseHandedOut(out);
             return said;
         }, "S_OK null"},
        // The getters run on the pivot window's thread; one that cannot run there leaves the
        // caller's value as it was.
        {"element Visible", [&h] {
             VARIANT_BOOL out = 7;
             const HRESULT hr = h.buttonControl->get_Visible(&out);
             return Says(hr, Bool(out));
         }, "RPC_E_TIMEOUT bool 7"},
        {"element Width", [&h] {
             ULONG out = kMarkerNumber;
             const HRESULT hr = h.buttonControl->get_Width(&out);
             // Width is an unsigned value, while Number takes a signed one and recognises the
             // marker in that form, hence the cast.
             return Says(hr, Number(static_cast<LONG>(out)));
         }, "RPC_E_TIMEOUT marker"},
        {"element script AName", [&h] { return CallFor(h.buttonScript.Get(), L"AName", DISPATCH_PROPERTYGET, {}); }, "RPC_E_TIMEOUT empty"},
        {"element script AChildCount", [&h] { return CallFor(h.buttonScript.Get(), L"AChildCount", DISPATCH_PROPERTYGET, {}); }, "RPC_E_TIMEOUT empty"},
        {"element script DoDefaultAction", [&h] { return Call(h.buttonScript.Get(), L"DoDefaultAction", DISPATCH_METHOD, {}); }, "RPC_E_TIMEOUT"},
        {"window script MSAA", [&h] { return CallFor(h.windowScript.Get(), L"MSAA", DISPATCH_PROPERTYGET, {}); }, "S_OK dispatch"},
        {"window script AName", [&h] { return CallFor(h.windowScript.Get(), L"AName", DISPATCH_PROPERTYGET, {}); }, "RPC_E_TIMEOUT empty"},
        {"view wrapper AName", [&h] {
             // The view's wrapper answers S_OK with null where the button's script instance
             // reports RPC_E_TIMEOUT for the same member. A gone window thus shows differently
             // depending on which object is asked.
             BSTR out = nullptr;
             const HRESULT hr = h.clientWrapper->get_AName(&out);
             const std::string said = Says(hr, Str(out));
             // A null string is allowed here, so the same line serves whether or not a name was
             // handed out.
             SysFreeString(out);
             return said;
         }, "S_OK null"},
        {"view wrapper AChild 0", [&h] {
             IDispatch* out = reinterpret_cast<IDispatch*>(kMarkerObject);
             const HRESULT hr = h.clientWrapper->get_AChild(0, &out);
             const std::string said = Says(hr, Object(out));
             ReleaseHandedOut(out);
             return said;
         }, "S_OK null"},
    };
}

// Adds what the tests of gone objects need: a way to collect references while everything still
// works. What they then take away differs: the window, the elements, or the module's life.
class LegacyGoneObjects : public LegacyBadInput {
protected:
    // Has to run before the test takes anything away, because each object is reached through a
    // live window and an active module. The local references end with the function, and h keeps
    // its own.
    HeldLegacy Hold()
    {
        HeldLegacy h;
        const ComPtr<IDispatch> window = WindowObject();
        const ComPtr<IDispatch> button = Element(L"OK");
        h.window = As<IzpMSAAObjectWindow>(window.Get());
        h.button = As<IzpMSAAObject>(button.Get());
        h.buttonControl = As<IzpObjectControl>(button.Get());
        h.windowScript = Instance(window.Get());
        h.buttonScript = Instance(button.Get());
        ScopedVariant views;
        ScopedVariant asClient;
        // The steps are joined so that each one runs only if the one before gave an object.
        // Reading pdispVal from a variant of another type would follow a pointer that is not
        // there.
        if (h.windowScript && Call(h.windowScript.Get(), L"MSAA", DISPATCH_PROPERTYGET, {}, &views) == "S_OK" &&
            views.Type() == VT_DISPATCH &&
            Call(views.Get().pdispVal, L"AsClient", DISPATCH_PROPERTYGET, {}, &asClient) == "S_OK" &&
            asClient.Type() == VT_DISPATCH) {
            h.clientWrapper = As<IzpAccessible>(asClient.Get().pdispVal);
        }
        // EXPECT and not ASSERT, because the fatal form can only be used in functions that return
        // void. The caller stops the test itself if the wrapper is missing.
        EXPECT_TRUE(h.window && h.button && h.buttonControl && h.windowScript && h.buttonScript && h.clientWrapper);
        return h;
    }
};

// The window goes, and with it the application's elements; its GUI thread lives on.
TEST_F(LegacyGoneObjects, ObjectsOfADestroyedWindowAnswerAsGone)
{
    const HeldLegacy held = Hold();
    ASSERT_TRUE(held.clientWrapper);
    // Fetched before the form is dropped. The module is not affected by that and answers as usual;
    // the held objects are what has changed.
    const auto objects = LegacyAs<IzpModuleObjects>();
    const auto controls = LegacyAs<IzpModuleControls>();
    // The window goes first, then the test's own references to its elements. From here on
    // FormWindow and Form's Actions would use null pointers, so the rows go to ExpectRows and not
    // to Expect.
    form_.host.reset();
    form_.window.reset();
    form_.client.reset();

    // The common rows refer to held, which is declared above them and so lives longer. The module
    // rows added below treat the gone window object like a foreign one: refused, with the out
    // values left as they were.
    std::vector<Row> rows = GoneRows(held);
    rows.push_back({"module GetChildren", [&] {
                        ScopedVariant out = MarkedVariant();
                        const VARIANT_BOOL answer = objects->GetChildren(held.window.Get(), out.Ptr());
                        return Answer(answer) + " " + Var(out.Get());
                    }, "VARIANT_FALSE i4 marker"});
    rows.push_back({"module GetObjectFromPoint", [&] {
                        LONG_PTR at = kMarkerHandle;
                        IDispatch* found = reinterpret_cast<IDispatch*>(kMarkerObject);
                        const VARIANT_BOOL answer = controls->GetObjectFromPoint(held.window.Get(), 120, 120, &at, &found);
                        return Answer(answer) + " " + Handle(at) + " " + Object(found);
                    }, "VARIANT_FALSE marker marker"});
    ExpectRows(engine_.Library(), "legacy objects of a destroyed window", rows);
}

// The client and everything below it leave the application; the window stays.
TEST_F(LegacyGoneObjects, ObjectsOfRemovedElementsAnswerAsGoneNeverAsBefore)
{
    const HeldLegacy held = Hold();
    ASSERT_TRUE(held.clientWrapper);
    // Taking the client out removes the button and the list with it, and it is done on the GUI
    // thread. That thread and the window stay, so the getters can still run: they answer S_OK with
    // false, 0 or an empty text instead of RPC_E_TIMEOUT.
    form_.host->Run([&] { form_.client->Remove(); });
    ExpectRows(engine_.Library(), "legacy objects of removed elements",
               {
                   {"element Exists", [&] {
                        VARIANT_BOOL out = 7;
                        const HRESULT hr = held.button->get_Exists(&out);
                        return Says(hr, Bool(out));
                    }, "S_OK false"},
                   {"element Visible", [&] {
                        // Preset to 7 so that "false" is known to have been written by the call.
                        // With the window destroyed the same getter leaves the 7 in place.
                        VARIANT_BOOL out = 7;
                        const HRESULT hr = held.buttonControl->get_Visible(&out);
                        return Says(hr, Bool(out));
                    }, "S_OK false"},
                   {"element Width", [&] {
                        ULONG out = kMarkerNumber;
                        const HRESULT hr = held.buttonControl->get_Width(&out);
                        return Says(hr, Number(static_cast<LONG>(out)));
                    }, "S_OK 0"},
                   {"element script AName", [&] { return CallFor(held.buttonScript.Get(), L"AName", DISPATCH_PROPERTYGET, {}); }, "S_OK \"\""},
                   {"element script Role", [&] { return CallFor(held.buttonScript.Get(), L"Role", DISPATCH_PROPERTYGET, {}); }, "S_OK \"\""},
                   {"element script AChildCount", [&] { return CallFor(held.buttonScript.Get(), L"AChildCount", DISPATCH_PROPERTYGET, {}); }, "S_OK i4 0"},
                   {"view wrapper AName", [&] {
                        // The view's wrapper gives a null string, while the button's script
                        // instance gives an empty one for the same property. The rows keep the two
                        // apart.
                        BSTR out = nullptr;
                        const HRESULT hr = held.clientWrapper->get_AName(&out);
                        const std::string said = Says(hr, Str(out));
                        SysFreeString(out);
                        return said;
                    }, "S_OK null"},
                   // The window object's fingerprint counts its children: one went.
                   {"window Exists", [&] {
                        VARIANT_BOOL out = 7;
                        const HRESULT hr = held.window->get_Exists(&out);
                        return Says(hr, Bool(out));
                    }, "S_OK false"},
               });
}

// Finalize disposes of the legacy module and of the window objects it kept: what the engine
// still holds answers as disposed, never from what it held before.
TEST_F(LegacyGoneObjects, TheDisposedModuleAndItsObjectsAfterFinalize)
{
    const HeldLegacy held = Hold();
    ASSERT_TRUE(held.clientWrapper);
    // The interfaces are taken before Finalize so that the rows call the very module that was
    // disposed, as an engine still holding it would.
    const auto windows = LegacyAs<IzpModuleWindows>();
    const auto objects = LegacyAs<IzpModuleObjects>();
    const auto options = LegacyAs<IzpModuleOptions>();
    const auto legacyModule = LegacyAs<IzpMSAAModule>();
    ASSERT_TRUE(windows && objects && options && legacyModule);
    // Only the module is ended; the form, its window and its elements live on. The answers below
    // therefore show what disposal does, not what a missing window does.
    engine_.Finalize();

    const LONG_PTR form = reinterpret_cast<LONG_PTR>(FormWindow());
    ExpectRows(engine_.Library(), "the legacy module and its objects after Finalize",
               {
                   {"GetWindowObject", [&] {
                        // The disposed module still answers for a live window with an object. The
                        // ComPtr lets it go at the end of the row, so that repeating the call does
                        // not pile up references.
                        ComPtr<IUnknown> out;
                        const VARIANT_BOOL answer = windows->GetWindowObject(form, out.Put());
                        return Answer(answer) + " " + Object(out.Get());
                    }, "VARIANT_TRUE object"},
                   {"GetWindowObject 0", [&] {
                        // A bad handle is refused after Finalize just as before, with the out
                        // value set to null.
                        IUnknown* out = kMarkerObject;
                        const VARIANT_BOOL answer = windows->GetWindowObject(0, &out);
                        return Answer(answer) + " " + Object(out);
                    }, "VARIANT_FALSE null"},
                   {"GetChildren of the disposed window object", [&] {
                        // The disposed window object still lists its children, unlike the object
                        // of a destroyed window, for which the same call is refused and the
                        // variant keeps its marker.
                        ScopedVariant out = MarkedVariant();
                        const VARIANT_BOOL answer = objects->GetChildren(held.window.Get(), out.Ptr());
                        return Answer(answer) + " " + Var(out.Get());
                    }, "VARIANT_TRUE array of 3"},
                   {"SetOption null", [&] {
                        options->SetOption(nullptr, ScopedVariant().Get());
                        return std::string("returns");
                    }, "returns"},
                   {"WindowDestroyed", [&] {
                        legacyModule->WindowDestroyed(reinterpret_cast<void*>(form));
                        return std::string("returns");
                    }, "returns"},
                   {"window object Module", [&] {
                        // The window object no longer names a module after disposal: the call
                        // succeeds and sets null. An object that came back would be released, but
                        // the marker must not be.
                        IzpModule* out = reinterpret_cast<IzpModule*>(kMarkerObject);
                        const HRESULT hr = held.window->Module(&out);
                        const std::string said = Says(hr, Object(out));
                        if (out && out != reinterpret_cast<IzpModule*>(kMarkerObject)) out->Release();
                        return said;
                    }, "S_OK null"},
                   {"window object Exists", [&] {
                        // Existence follows the window and not the module's life. The window was
                        // left untouched, so the answer stays true here, where the other two tests
                        // expect false.
                        VARIANT_BOOL out = 7;
                        const HRESULT hr = held.window->get_Exists(&out);
                        return Says(hr, Bool(out));
                    }, "S_OK true"},
                   // An element object is not the module's to dispose of: it works on.
                   {"element script AName", [&] { return CallFor(held.buttonScript.Get(), L"AName", DISPATCH_PROPERTYGET, {}); }, "S_OK \"OK\""},
                   // The window object's script instance was disposed with it: it knows no member.
                   {"window script AName", [&] { return CallFor(held.windowScript.Get(), L"AName", DISPATCH_PROPERTYGET, {}); }, "DISP_E_UNKNOWNNAME empty"},
                   {"window script MSAA", [&] { return CallFor(held.windowScript.Get(), L"MSAA", DISPATCH_PROPERTYGET, {}); }, "DISP_E_UNKNOWNNAME empty"},
                   {"view wrapper AName", [&] {
                        // The wrapper reaches the client directly and outlives the module's
                        // disposal, so it still gives the client's name as Form set it. Compare
                        // the window's script instance just above, which knows no member any more.
                        BSTR out = nullptr;
                        const HRESULT hr = held.clientWrapper->get_AName(&out);
                        const std::string said = Says(hr, Str(out));
                        SysFreeString(out);
                        return said;
                    }, "S_OK \"Legacy form\""},
               });
}

}  // namespace
