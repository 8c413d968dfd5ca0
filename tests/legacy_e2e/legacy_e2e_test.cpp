// The legacy model end to end, as the engine drives it: the real plug-in DLL loaded from the
// product directory and started, its legacy module found second in the module registry and
// called only through the engine's interfaces (module interfaces through their tables of
// functions, object members by name through IDispatch and through their tables of functions).
// The windows are kit windows and a dialog of standard windows served by Wine's proxies, on
// their own GUI threads in this process.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/automation.h"
#include "base/com_object.h"
#include "base/com_ptr.h"
#include "fixtures/fixture_window.h"
#include "fixtures/gui_thread.h"
#include "fixtures/standard_dialog.h"
#include "host/module_events_recorder.h"
#include "tests/support/hung_rows.h"
#include "tests/support/engine_call.h"
#include "tests/support/engine_harness.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Location;
using zpFixtures::Member;
using zpTest::CallByName;
using zpTest::Found;
using zpTest::kCallTimeoutOption;
using zpTest::kClassPatternOption;
using zpTest::kEnableOption;
using zpTest::Property;
using zpTest::Text;
using zpTest::WithOut;
using zpTest::WithText;

namespace {

// The result of QueryInterface is not passed on: a null object or an unsupported interface both
// give an empty pointer. Callers that depend on the interface therefore check the returned pointer
// before using it.
template <class T>
ComPtr<T> As(IUnknown* object)
{
    ComPtr<T> result;
    if (object) object->QueryInterface(__uuidof(T), result.PutVoid());
    return result;
}

// The rectangle is left, top, width, height in screen coordinates. A button at {200, 140, 80, 25}
// is later read back as ScreenLeft 200, ScreenTop 140, Width 80 and Height 25.
ElementPtr Button(const wchar_t* name, Location at)
{
    ElementPtr button = Element::Object(ROLE_SYSTEM_PUSHBUTTON, std::wstring(name));
    button->location = at;
    return button;
}

// The order form: a window object that reports a Close button and a Help button beside its
// client area; the client reports two OK buttons, a Help button that looks exactly like the
// window object's (the provider reports one button twice), a child window, another Close
// button, a check box and a simple text element.
struct OrderForm {
    // The two elements stay reachable so that a test can move, remove or break parts of the tree
    // after the window is up. The host is declared last and so is destroyed first, while the form
    // still holds both elements.
    ElementPtr window;
    ElementPtr client;
    std::unique_ptr<zpFixtures::FixtureWindow> host;

    // The default class name is what the patterns "ZpLegacyForm" and "zplegacy*" in the tests
    // match; matching ignores case.
    explicit OrderForm(const wchar_t* className = L"ZpLegacyForm")
    {
        window = Element::Object(ROLE_SYSTEM_WINDOW, L"Order form");
        window->location = Location{100, 100, 400, 300};
        client = Element::Object(ROLE_SYSTEM_CLIENT, L"Order form");
        client->location = Location{104, 130, 392, 266};
        // The order of the Add calls fixes the order of the listing. The client goes first and so
        // gets id 1, the window's Help 2 and its Close 3; the client's own children follow from 4.
        window->Add(client);
        // Name, role and rectangle must stay equal to those of the client's Help button, because
        // that equality is what lets a listing count the two as one. The two Close buttons lie at
        // different places and are listed separately.
        window->Add(Button(L"Help", {400, 180, 80, 25}));
        window->Add(Button(L"Close", {470, 104, 20, 20}));
        // Tests reach the client's children by index, so their order matters: 0 and 1 are the OK
        // buttons, 6 is the "Total" text. The two OK buttons differ in their left edge alone, 110
        // against 200.
        client->Add(Button(L"OK", {110, 140, 80, 25}));
        client->Add(Button(L"OK", {200, 140, 80, 25}));
        client->Add(Button(L"Help", {400, 180, 80, 25}));
        // Its window role keeps this child out of the listings. The two passes see 3 + 7 = 10
        // children; without this one and the repeated Help button, 8 are left.
        ElementPtr inner = Element::Object(ROLE_SYSTEM_WINDOW, L"Inner pane");
        inner->location = Location{110, 300, 100, 50};
        client->Add(inner);
        client->Add(Button(L"Close", {290, 140, 80, 25}));
        ElementPtr check = Element::Object(ROLE_SYSTEM_CHECKBUTTON, L"Gift wrap");
        check->location = Location{110, 180, 120, 20};
        // This state bit is what makes the check box's Enabled property read false.
        check->state = STATE_SYSTEM_UNAVAILABLE;
        client->Add(check);
        // A simple element has no accessible object of its own and is addressed through the client
        // by a child id, so its legacy object reports a child id other than CHILDID_SELF.
        ElementPtr total = Element::Simple(ROLE_SYSTEM_STATICTEXT, L"Total");
        total->location = Location{110, 210, 60, 18};
        client->Add(total);

        zpFixtures::WindowLayout layout;
        layout.className = className;
        layout.title = L"Order form";
        layout.bounds = {100, 100, 400, 300};
        layout.client = client;
        layout.window = window;
        // The handle exists only once the fixture window has been built, so the window element
        // learns it in a second step, run on the thread that owns the window.
        host = std::make_unique<zpFixtures::FixtureWindow>(layout);
        // The window object knows its window, as the system's own window objects do.
        host->Run([&] { window->oleWindow = host->Hwnd(); });
    }
    HWND Hwnd() const { return host->Hwnd(); }
};

// Plain windows of the given classes (the system's own edit class for "Edit"), served by
// Wine's proxies, on one GUI thread.
class PlainWindows {
public:
    // The windows are created inside Run because a window belongs to the thread that creates it:
    // that thread has to pump its messages and is the one that may destroy it.
    explicit PlainWindows(const std::vector<std::wstring>& classes)
    {
        thread_.Run([&] {
            for (const std::wstring& name : classes) {
                // "Edit" is left unregistered so that CreateWindowW picks the system's edit
                // control. A class registered here under that name would be found first and give a
                // bare window instead.
                if (name != L"Edit") {
                    WNDCLASSW wc = {};
                    wc.lpfnWndProc = DefWindowProcW;
                    wc.hInstance = GetModuleHandleW(nullptr);
                    wc.lpszClassName = name.c_str();
                    RegisterClassW(&wc);
                }
                // A popup without a parent is a top-level window, so no other window has to exist
                // first. The size of 50 by 20 plays no part in the class matching.
                const HWND window = CreateWindowW(name.c_str(), L"", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr,
                                                  GetModuleHandleW(nullptr), nullptr);
                // Not activated: the display driver waits for the window manager whenever an
                // active window goes.
                ShowWindow(window, SW_SHOWNOACTIVATE);
                // One handle is pushed for each class name, in the order given, so At(i) is the
                // window of the i-th class.
                windows_.push_back(window);
            }
        });
    }
    // DestroyWindow fails when called from a thread other than the window's own, hence the Run.
    // The destructor's body runs before the members go, so the GUI thread is still there to do it.
    ~PlainWindows()
    {
        thread_.Run([&] {
            for (HWND window : windows_) DestroyWindow(window);
        });
    }
    HWND At(size_t index) const { return windows_.at(index); }

private:
    zpFixtures::GuiThread thread_;
    std::vector<HWND> windows_;
};

// One row of a listing as the tests compare it: the object's Name together with its Id, so that
// both a wrong name and a wrong position show up.
struct Listed {
    std::wstring name;
    LONG id;
    bool operator==(const Listed& other) const { return name == other.name && id == other.id; }
};

// GoogleTest finds this function by argument lookup and uses it when a comparison fails, so that a
// row is printed as its quoted name, a hash sign and its id, not as raw bytes.
void PrintTo(const Listed& listed, std::ostream* os) { *os << testing::PrintToString(listed.name) << "#" << listed.id; }

// The fixture drives the legacy module through its interfaces alone. GoogleTest builds a new
// fixture object, and with it a new engine_, for each test. The usual path is Serve, then
// WindowObject, then Children or ObjectAt, with Property reads on what these return; Serve has to
// come first, since it ends the objects handed out before it.
class LegacyEndToEnd : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body but still run TearDown, which is
    // why TearDown checks for the module again.
    void SetUp() override { ASSERT_TRUE(engine_.Legacy()); }
    void TearDown() override
    {
        if (!engine_.Legacy()) return;
        // An empty variant is no string, and a pattern option that is no string accepts no window.
        SetOption(kClassPatternOption, ScopedVariant());
        SetOption(kEnableOption, ScopedVariant::OfBool(false));
        // The time limit is in milliseconds; some tests lower it, for example to 200.
        SetOption(kCallTimeoutOption, ScopedVariant::OfI4(3000));
    }

    template <class T>
    ComPtr<T> LegacyAs() const
    {
        // The interface is asked for anew on each call and released when the caller's pointer
        // goes, so nothing in the fixture holds the module between calls.
        return As<T>(engine_.Legacy());
    }
    void SetOption(const GUID& option, const ScopedVariant& value) const
    {
        LegacyAs<IzpModuleOptions>()->SetOption(&option, value.Get());
    }
    // Setting the patterns raises the module generation even when the text is unchanged, so each
    // call ends the objects handed out before it. Tests call it before they ask for an object, or
    // again on purpose to end one.
    void Serve(const wchar_t* patterns) const
    {
        SetOption(kEnableOption, ScopedVariant::OfBool(true));
        SetOption(kClassPatternOption, ScopedVariant::OfString(patterns));
    }
    LONG Generation() const { return LegacyAs<IzpMSAAModule>()->GetGeneration(); }

    // The module answers with a VARIANT_BOOL and not an HRESULT. A refused window gives a null
    // pointer here, and the refusal must also leave the out pointer empty.
    ComPtr<IDispatch> WindowObject(HWND window) const
    {
        ComPtr<IUnknown> object;
        if (LegacyAs<IzpModuleWindows>()->GetWindowObject(reinterpret_cast<LONG_PTR>(window), object.Put()) !=
            VARIANT_TRUE) {
            EXPECT_FALSE(object);
            return nullptr;
        }
        return As<IDispatch>(object.Get());
    }

    // Turns the module's SAFEARRAY into a vector of object pointers. An object without children
    // gives an empty vector, and so does a listing that could not run; a caller that needs
    // children checks the size.
    std::vector<ComPtr<IDispatch>> Children(IUnknown* object) const
    {
        std::vector<ComPtr<IDispatch>> result;
        ScopedVariant children;
        if (LegacyAs<IzpModuleObjects>()->GetChildren(object, children.Ptr()) != VARIANT_TRUE) {
            EXPECT_EQ(children.Type(), VT_EMPTY) << "an empty listing leaves the out value alone";
            return result;
        }
        EXPECT_EQ(children.Type(), VT_ARRAY | VT_VARIANT);
        // The array still belongs to the variant "children" and is destroyed with it, so it is
        // read here and not freed.
        SAFEARRAY* array = children.Get().parray;
        // Both bounds start at -1, so a failed query leaves the loop with nothing to do and the
        // check of the lower bound reports it.
        LONG lower = -1;
        LONG upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        EXPECT_EQ(lower, 0);
        // The upper bound of a SAFEARRAY is the last valid index and not the count: eight children
        // give the bounds 0 and 7.
        for (LONG i = 0; i <= upper; ++i) {
            ScopedVariant entry;
            // SafeArrayGetElement copies the entry and adds a reference to the object in it. The
            // scoped variant gives that reference back at the end of each round.
            SafeArrayGetElement(array, &i, entry.Ptr());
            EXPECT_EQ(entry.Type(), VT_DISPATCH);
            if (entry.Type() == VT_DISPATCH) result.emplace_back(entry.Get().pdispVal);
        }
        return result;
    }

    // Reads Name and Id by name through IDispatch, as a script would. A listed object's Id is its
    // 1-based position in the listing, so an object at index 4 is expected to have Id 5.
    static std::vector<Listed> Names(const std::vector<ComPtr<IDispatch>>& objects)
    {
        std::vector<Listed> names;
        for (const auto& object : objects) {
            names.push_back({Text(Property(object.Get(), L"Name")), Property(object.Get(), L"Id").Get().lVal});
        }
        return names;
    }

    // A property of another type fails the test, but an object-typed value holding null does not:
    // it comes back as a null pointer, and the caller has to check for that.
    static ComPtr<IDispatch> ObjectProperty(IDispatch* object, const wchar_t* name)
    {
        const ScopedVariant value = Property(object, name);
        EXPECT_EQ(value.Type(), VT_DISPATCH);
        return value.Type() == VT_DISPATCH ? ComPtr<IDispatch>(value.Get().pdispVal) : nullptr;
    }

    // Checks the type first, because boolVal means something only in a VT_BOOL variant. Each call
    // asks the module afresh, so the answer for one object can change from true to false and back.
    static bool Exists(IDispatch* object)
    {
        const ScopedVariant exists = Property(object, L"Exists");
        EXPECT_EQ(exists.Type(), VT_BOOL);
        return exists.Get().boolVal == VARIANT_TRUE;
    }

    // The coordinates are screen coordinates. The window parameter may be left null; when given,
    // it receives the window that the module reports with the object. A search that finds nothing
    // gives a null pointer.
    ComPtr<IDispatch> ObjectAt(IDispatch* object, LONG x, LONG y, LONG_PTR* window = nullptr) const
    {
        ComPtr<IDispatch> found;
        if (LegacyAs<IzpModuleControls>()->GetObjectFromPoint(object, x, y, window, found.Put()) != VARIANT_TRUE) {
            return nullptr;
        }
        return found;
    }

    // TearDown runs before the fixture's members are destroyed, so the options are put back while
    // the engine is still there.
    zpTest::Engine engine_;
};

TEST_F(LegacyEndToEnd, TheLegacyModuleIsRegisteredSecondAndAnswersItsInterfaces)
{
    const auto calls = engine_.Registry()->Calls();
    // A fatal check, because the second registration is read by index below.
    ASSERT_EQ(calls.size(), 2u);
    GUID key = GUID_NULL;
    engine_.Legacy()->GetKey(&key);
    EXPECT_TRUE(IsEqualGUID(calls[1].key, key));
    for (const IID& iid : {__uuidof(IzpModuleObjects), __uuidof(IzpModuleWindows), __uuidof(IzpModuleControls),
                           __uuidof(IzpModuleHidden), __uuidof(IzpModuleOptions), __uuidof(IzpMSAAModule),
                           __uuidof(IzpModuleEventSink), __uuidof(IzpModuleEvents), __uuidof(IkfDisposable)}) {
        ComPtr<IUnknown> face;
        EXPECT_EQ(engine_.Legacy()->QueryInterface(iid, face.PutVoid()), S_OK);
    }
    ComPtr<IUnknown> invoker;
    // The refusal is part of the contract: the engine learns what a module can do by asking for
    // its interfaces, so an interface added by accident would change how the module looks to it.
    EXPECT_EQ(engine_.Legacy()->QueryInterface(__uuidof(IzpModuleSyncInvoker), invoker.PutVoid()), E_NOINTERFACE);
    // The marker address is never followed; it only shows whether the out value was written. A raw
    // pointer holds it because a ComPtr would try to release it.
    IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1234);
    EXPECT_EQ(LegacyAs<IzpModuleObjects>()->GetRootObject(&untouched), VARIANT_FALSE);
    EXPECT_EQ(untouched, reinterpret_cast<IUnknown*>(0x1234));
}

TEST_F(LegacyEndToEnd, WindowsAreAcceptedByTheirClassOnlyOnceEnabled)
{
    // The order of the names fixes the indexes used below. "a*b" and "aXb" differ in one
    // character, so that a literal asterisk in a pattern can be told from a wildcard.
    PlainWindows windows({L"Edit", L"ZpSomeGrid", L"ZpGridView", L"a*b", L"aXb", L"PB100RichTextEdit"});
    const HWND edit = windows.At(0), grid = windows.At(1), gridView = windows.At(2), star = windows.At(3),
               other = windows.At(4), richText = windows.At(5);

    // The patterns alone would accept the edit window, so a null object here can come only from
    // the enable option that has not been set.
    SetOption(kClassPatternOption, ScopedVariant::OfString(L"Edit\r\n*Grid"));
    EXPECT_FALSE(WindowObject(edit)) << "the module serves nothing before the enable option";

    struct Case {
        const wchar_t* patterns;
        HWND window;
        bool served;
    };
    // Patterns are separated by line breaks, ignore case and must cover the whole class name:
    // "*Grid" takes ZpSomeGrid but not ZpGridView. A doubled asterisk is one literal asterisk, so
    // "a**b" takes "a*b" and not "aXb", while "?" takes any one character. PB100RichTextEdit is
    // refused even when a pattern names it exactly, and blank lines match nothing.
    const Case cases[] = {
        {L"Edit\r\n*Grid", edit, true},      {L"Edit\r\n*Grid", grid, true},
        {L"Edit\r\n*Grid", gridView, false}, {L"EDIT", edit, true},
        {L"a**b", star, true},               {L"a**b", other, false},
        {L"a?b", other, true},               {L"*", richText, false},
        {L"PB100RichTextEdit", richText, false}, {L"", edit, false},
        {L"\r\n\r\n", edit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.patterns)));
        Serve(c.patterns);
        EXPECT_EQ(static_cast<bool>(WindowObject(c.window)), c.served);
    }
    // The module was left enabled by the loop, so this refusal comes from the type of the pattern
    // value.
    SetOption(kClassPatternOption, ScopedVariant::OfI4(1));
    EXPECT_FALSE(WindowObject(edit)) << "a pattern option that is no string accepts nothing";
    // The module is switched off and on again with a pattern that takes the edit window, so the
    // number set next is the one thing that could turn it off.
    SetOption(kEnableOption, ScopedVariant::OfBool(false));
    Serve(L"*");
    SetOption(kEnableOption, ScopedVariant::OfI4(-1));
    EXPECT_TRUE(WindowObject(edit)) << "only a VT_BOOL switches the module off";
    SetOption(kEnableOption, ScopedVariant::OfBool(false));
    EXPECT_FALSE(WindowObject(edit));
}

// Two counts are followed side by side: the generation, which both modules raise, and the
// notifications, which the recorder gets from the legacy module alone.
TEST_F(LegacyEndToEnd, OptionsRaiseTheSharedModuleGenerationAndNotifyListeners)
{
    const auto recorder = BaseKF::MakeObject<zpHost::ModuleEventsRecorder>();
    const auto sink = LegacyAs<IzpModuleEventSink>();
    sink->AddModuleListener(recorder.Get());
    const auto treeOptions = As<IzpModuleOptions>(engine_.Tree());

    // "tree" chooses the module that gets the option, and "raised" is how far that single step
    // moves the shared generation.
    struct Step {
        const char* label;
        bool tree;
        GUID option;
        ScopedVariant value;
        LONG raised;
    };
    // The steps build on each other and must keep their order: "enable at its current value"
    // raises nothing because the step before has just set that value. Patterns are not compared
    // with the old ones, so the same text raises the generation again.
    const Step steps[] = {
        {"patterns", false, kClassPatternOption, ScopedVariant::OfString(L"Edit"), 1},
        {"the same patterns again", false, kClassPatternOption, ScopedVariant::OfString(L"Edit"), 1},
        {"enable", false, kEnableOption, ScopedVariant::OfBool(true), 1},
        {"enable at its current value", false, kEnableOption, ScopedVariant::OfBool(true), 0},
        {"enable as a number", false, kEnableOption, ScopedVariant::OfI4(0), 0},
        {"call timeout", false, kCallTimeoutOption, ScopedVariant::OfI4(2500), 0},
        {"an unknown option", false, GUID{1, 2, 3, {4}}, ScopedVariant::OfBool(false), 0},
        {"tree enable option", true, kEnableOption, ScopedVariant::OfBool(true), 1},
        {"tree enable option again", true, kEnableOption, ScopedVariant::OfBool(true), 0},
        {"tree class patterns", true, kClassPatternOption, ScopedVariant::OfString(L"Edit"), 0},
        {"tree enable option back", true, kEnableOption, ScopedVariant::OfBool(false), 1},
    };
    // The count starts from the current generation, not from zero. Over the whole table it rises
    // by 5, 3 from the legacy options and 2 from the tree's enable option, while the recorder
    // counts 3 changes.
    LONG expected = Generation();
    LONG changes = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        (step.tree ? treeOptions : LegacyAs<IzpModuleOptions>())->SetOption(&step.option, step.value.Get());
        expected += step.raised;
        EXPECT_EQ(Generation(), expected);
        if (!step.tree) changes += step.raised;
        EXPECT_EQ(recorder->Changes(), changes) << "the legacy module notifies for its own options";
    }
    EXPECT_EQ(recorder->LastReason(), 0);

    // A listener added twice is notified twice; a removal takes one of them.
    sink->AddModuleListener(recorder.Get());
    // The recorder is registered twice at this point, so this one option change counts as two:
    // from 3 to 5.
    SetOption(kClassPatternOption, ScopedVariant::OfString(L"Edit"));
    EXPECT_EQ(recorder->Changes(), changes + 2);
    // One registration is left, and the next change adds one more, from 5 to 6.
    sink->RemoveModuleListener(recorder.Get());
    SetOption(kClassPatternOption, ScopedVariant::OfString(L"Edit"));
    EXPECT_EQ(recorder->Changes(), changes + 3);
    // The second of these removals finds nothing to remove, and the null listener is not kept: the
    // last option change reaches nobody and the count stays where it was.
    sink->RemoveModuleListener(recorder.Get());
    sink->RemoveModuleListener(recorder.Get());
    sink->AddModuleListener(nullptr);
    SetOption(kClassPatternOption, ScopedVariant::OfString(L"Edit"));
    EXPECT_EQ(recorder->Changes(), changes + 3);
}

// Follows one window through the events that replace its object: a new option, a new accessible
// child and a failing element. Each time Exists on the old object is asked first and then, where
// it ended, a new object is requested.
TEST_F(LegacyEndToEnd, AWindowObjectStandsForTheWindowUntilSomethingChanges)
{
    OrderForm form;
    const HWND hwnd = form.Hwnd();
    // The pattern is in lower case while the class is "ZpLegacyForm", so the window is found only
    // because case is ignored.
    Serve(L"zplegacy*");
    const ComPtr<IDispatch> object = WindowObject(hwnd);
    ASSERT_TRUE(object);
    EXPECT_TRUE(BaseKF::SameObject(WindowObject(hwnd).Get(), object.Get())) << "a live window keeps its object";

    LONG_PTR handle = 0;
    EXPECT_EQ(LegacyAs<IzpModuleWindows>()->IsWindowObject(object.Get(), &handle), VARIANT_TRUE);
    EXPECT_EQ(handle, reinterpret_cast<LONG_PTR>(hwnd));
    EXPECT_EQ(LegacyAs<IzpModuleControls>()->IsControlObject(object.Get()), VARIANT_FALSE);
    EXPECT_EQ(Text(Property(object.Get(), L"TypeName")), L"NativeMSAA");
    // The Id is a 32-bit number, so it carries the low 32 bits of the window handle.
    EXPECT_EQ(Property(object.Get(), L"Id").Get().lVal, static_cast<LONG>(reinterpret_cast<LONG_PTR>(hwnd)));
    EXPECT_EQ(Text(Property(object.Get(), L"Name")), L"");
    const std::wstring moniker = Text(Property(object.Get(), L"Moniker"));
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
    // moniker begins with this prefix.
    EXPECT_EQ(moniker.rfind(L"NativeMSAA!", 0), 0u) << testing::PrintToString(moniker);
    EXPECT_NE(moniker.find(L"!W" + std::to_wstring(reinterpret_cast<LONG_PTR>(hwnd)) + L"!"), std::wstring::npos);
    const auto legacy = As<IzpMSAAObject>(object.Get());
    ASSERT_TRUE(legacy);
    UniqueBstr simple;
    EXPECT_EQ(legacy->SimpleMoniker(simple.Put()), S_OK);
    // The window's name is empty, which leaves the comma and the role text. A window whose role
    // cannot be read gives the comma alone, as in the dialog test.
    EXPECT_EQ(simple.Str(), L",window");
    ComPtr<IzpModule> module;
    EXPECT_EQ(legacy->Module(module.Put()), S_OK);
    EXPECT_TRUE(BaseKF::SameObject(module.Get(), engine_.Legacy()));
    EXPECT_TRUE(Exists(object.Get()));

    // An option change ends every object made before it, even with the element unchanged.
    Serve(L"zplegacy*");
    // Nothing about the window has changed here; the object ends because it was made under an
    // older generation.
    EXPECT_FALSE(Exists(object.Get()));
    const ComPtr<IDispatch> second = WindowObject(hwnd);
    ASSERT_TRUE(second);
    EXPECT_FALSE(BaseKF::SameObject(second.Get(), object.Get()));
    EXPECT_TRUE(Exists(second.Get()));

    // A window that gains an accessible child is another window for the legacy model.
    form.host->Run([&] { form.window->Add(Button(L"Extra", {300, 104, 20, 20})); });
    // The object notices the extra child by itself, without a new listing or a notice to the
    // module.
    EXPECT_FALSE(Exists(second.Get()));
    const ComPtr<IDispatch> third = WindowObject(hwnd);
    ASSERT_TRUE(third);
    EXPECT_FALSE(BaseKF::SameObject(third.Get(), second.Get()));
    EXPECT_TRUE(Exists(third.Get()));

    // An element that stops answering ends the object.
    form.window->Inject(zpFixtures::Member::State, zpFixtures::Fault::FailCode);
    // Exists reads the element's state on the way, so one failing member is enough for a no.
    EXPECT_FALSE(Exists(third.Get()));
    form.window->ClearFaults();
    // The failure is not remembered: Exists asks the element again on each call, so the same
    // object is valid once the element answers.
    EXPECT_TRUE(Exists(third.Get()));
}

// Runs a listing through its whole life: numbering and names, the interfaces of one listed button,
// and then a moved and a removed element listed again.
TEST_F(LegacyEndToEnd, ChildrenAreListedOnceWithNumberedNamesAndWithoutChildWindows)
{
    OrderForm form;
    Serve(L"ZpLegacyForm");
    const ComPtr<IDispatch> window = WindowObject(form.Hwnd());
    ASSERT_TRUE(window);
    // Ids run on through both passes, but the numbering of equal names starts anew in each:
    // "btn_Close" occurs twice, as 3 and as 6, while the second OK of the client's pass becomes
    // "BTN_OK_2".
    const auto children = Children(window.Get());
    // The window object's pass, then the client object's: each names its own children; the
    // Help button that both report is listed once, the child window not at all.
    const std::vector<Listed> expected = {
        {L"cl_Order_form", 1}, {L"btn_Help", 2}, {L"btn_Close", 3}, {L"btn_OK", 4},
        {L"BTN_OK_2", 5},      {L"btn_Close", 6}, {L"cb_Gift_wrap", 7}, {L"text_Total", 8},
    };
    EXPECT_EQ(Names(children), expected);
    // Must be fatal, since the steps below use fixed indexes up to 7.
    ASSERT_EQ(children.size(), expected.size());

    // The index is the id less one: entry 4 is the second OK button, with id 5. The raw pointer
    // borrows from "children", which has to outlive it.
    IDispatch* secondOk = children[4].Get();
    EXPECT_EQ(Text(Property(secondOk, L"TypeName")), L"NativeMSAA");
    EXPECT_EQ(LegacyAs<IzpModuleControls>()->IsControlObject(secondOk), VARIANT_TRUE);
    EXPECT_EQ(LegacyAs<IzpModuleWindows>()->IsWindowObject(secondOk, nullptr), VARIANT_FALSE);
    const std::wstring windowMoniker = Text(Property(window.Get(), L"Moniker"));
    const std::wstring moniker = Text(Property(secondOk, L"Moniker"));
    EXPECT_EQ(moniker.rfind(windowMoniker, 0), 0u) << "the parent chain reaches the window";
    // The signature in the moniker uses the plain name "btn_OK" although the object is called
    // "BTN_OK_2". The rectangle, with its left edge at 200, is what tells this button from the
    // first one.
    EXPECT_NE(moniker.find(L"R200,140,80,25,btn_OK,push button!"), std::wstring::npos) << testing::PrintToString(moniker);
    EXPECT_TRUE(Exists(secondOk));

    // The control interface, read on the window's thread.
    const auto control = As<IzpObjectControl>(secondOk);
    ASSERT_TRUE(control);
    LONG screenLeft = 0, screenTop = 0, left = 0;
    ULONG width = 0, height = 0;
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(control->get_ScreenLeft(&screenLeft), S_OK);
    EXPECT_EQ(control->get_ScreenTop(&screenTop), S_OK);
    EXPECT_EQ(control->get_Width(&width), S_OK);
    EXPECT_EQ(control->get_Height(&height), S_OK);
    EXPECT_EQ(control->get_Left(&left), S_OK);
    EXPECT_EQ(screenLeft, 200);
    EXPECT_EQ(screenTop, 140);
    EXPECT_EQ(width, 80u);
    EXPECT_EQ(height, 25u);
    EXPECT_EQ(control->get_Visible(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(control->get_Enabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // Setting the focus is accepted and succeeds, yet it cannot be confirmed by reading the
    // property back.
    EXPECT_EQ(control->put_Focused(VARIANT_TRUE), S_OK);
    EXPECT_EQ(control->get_Focused(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE) << "Focused always reads false";
    // A null out pointer is turned down with an error code instead of being written through.
    EXPECT_EQ(control->get_Width(nullptr), E_INVALIDARG);
    EXPECT_EQ(As<IzpObjectControl>(children[6].Get())->get_Enabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE) << "the check box is unavailable";

    const auto call = As<IzpMethodCallInformation>(secondOk);
    ASSERT_TRUE(call);
    UniqueBstr callType;
    EXPECT_EQ(call->GetCallTypeName(callType.Put()), S_OK);
    EXPECT_EQ(callType.Str(), L"MSAAObject");
    // A recorded script reaches the object as MSAAObject(Name): one parameter, named "Name".
    VARIANT_BOOL callFlag = VARIANT_TRUE, hasIdentifier = VARIANT_FALSE;
    EXPECT_EQ(call->HasIdentifier(&hasIdentifier), S_OK);
    EXPECT_EQ(hasIdentifier, VARIANT_TRUE) << "its item name is its identifier";
    EXPECT_EQ(call->GetCallFlag(&callFlag), S_OK);
    EXPECT_EQ(callFlag, VARIANT_FALSE);
    LONG parameters = 0;
    EXPECT_EQ(call->GetParameterCount(&parameters), S_OK);
    EXPECT_EQ(parameters, 1);
    // Both indexes give the same name although the count is 1, so a caller that counts from 0 and
    // one that counts from 1 are both served.
    for (LONG index : {0L, 1L}) {
        UniqueBstr parameter;
        EXPECT_EQ(call->GetParameterName(index, parameter.Put()), S_OK);
        EXPECT_EQ(parameter.Str(), L"Name") << index;
    }
    VARIANT_BOOL windowHasIdentifier = VARIANT_TRUE;
    EXPECT_EQ(As<IzpMethodCallInformation>(window.Get())->HasIdentifier(&windowHasIdentifier), S_OK);
    EXPECT_EQ(windowHasIdentifier, VARIANT_FALSE) << "a window object has no item name";
    const auto call2 = As<IzpMethodCallInformation2>(secondOk);
    UniqueBstr method, typeName;
    EXPECT_EQ(call2->GetMethodName(method.Put()), S_OK);
    // The recorded method name is the numbered item name, which tells the second OK button from
    // the first.
    EXPECT_EQ(method.Str(), L"BTN_OK_2");
    EXPECT_EQ(call2->GetObjectTypeName(typeName.Put()), S_OK);
    EXPECT_EQ(typeName.Str(), L"push button");

    // The children of a child: none for a button; an object without children leaves the out
    // value untouched.
    EXPECT_TRUE(Children(secondOk).empty());
    // Asked directly, the client gives six: its seven children less the inner window. Its Help
    // button counts here, because nothing else in this listing has reported it.
    const auto clientChildren = Children(children[0].Get());
    EXPECT_EQ(Names(clientChildren).size(), 6u) << "the client object lists its own children";

    // Listing again: an object that the new listing no longer finds as it was stops existing
    // (the simple text moved: it still answers, but its signature changed); the others of the
    // first listing go on.
    IDispatch* total = children[7].Get();
    form.host->Run([&] { form.client->Children().back()->location = Location{120, 210, 60, 18}; });
    // Exists alone does not compare the position with the one recorded, so the move from 110 to
    // 120 goes unnoticed until the parent is listed.
    EXPECT_TRUE(Exists(total)) << "until the parent is listed again";
    const auto again = Children(window.Get());
    EXPECT_EQ(again.size(), expected.size());
    EXPECT_FALSE(Exists(total));
    // The moved element is still there and has a new object in the new listing; the old object for
    // it is the one that ended.
    EXPECT_TRUE(Exists(again.back().Get()));
    EXPECT_TRUE(Exists(secondOk));
    // An element that went takes its object with it.
    form.host->Run([&] { form.client->Children()[1]->Remove(); });
    // The second OK button is gone, so seven are left. Its object ends, while the first OK button
    // and the check box keep the objects of the first listing.
    EXPECT_EQ(Children(window.Get()).size(), expected.size() - 1);
    EXPECT_TRUE(Exists(children[3].Get()));
    EXPECT_FALSE(Exists(secondOk));
    EXPECT_TRUE(Exists(children[6].Get()));
}

// A window object that never tells its window: each listed child's moniker asks it once, on
// the window's own thread, where the listing runs. Asked again on the main window's thread, the
// object would reach that thread as a proxy of another window's element, and such proxies
// stayed under load (events and mutexes of the process growing with every listing).
TEST_F(LegacyEndToEnd, AMonikerAsksTheWindowObjectForItsWindowOnceWhereTheListingRuns)
{
    // Two forms on two GUI threads, so that at least one of them does not run on the thread of the
    // process's main window. With a single form, asking on the wrong thread could not show.
    OrderForm first;
    OrderForm second;
    Serve(L"ZpLegacyForm");
    for (OrderForm* form : {&first, &second}) {
        // The count of refusals is far above the calls made here, so the window element does not
        // give its window during the whole test.
        form->host->Run([&] { form->window->oleWindowRefusals = 1000000; });
        const ComPtr<IDispatch> window = WindowObject(form->Hwnd());
        ASSERT_TRUE(window);
        // Making the window object may already have asked the element. The counters are cleared
        // after that, so that the figures below belong to the listing alone.
        form->window->ResetCalls();
        const auto children = Children(window.Get());
        ASSERT_EQ(children.size(), 8u);
        const long asked = form->window->Calls(Member::OleWindow);
        // The lower bound shows that the listing did ask and that the count works; the upper bound
        // allows one question for each of the eight children.
        EXPECT_GT(asked, 0);
        EXPECT_LE(asked, static_cast<long>(children.size())) << "asked again elsewhere";
    }
}

TEST_F(LegacyEndToEnd, ASimpleChildExistsWhileItAnswersItsRoleAndItsState)
{
    OrderForm form;
    Serve(L"ZpLegacyForm");
    const ComPtr<IDispatch> window = WindowObject(form.Hwnd());
    ASSERT_TRUE(window);
    const auto children = Children(window.Get());
    ASSERT_EQ(children.size(), 8u);
    IDispatch* total = children[7].Get();
    ASSERT_EQ(Text(Property(total, L"Name")), L"text_Total");
    LONG childId = 0;
    // A child id other than CHILDID_SELF shows that the object speaks for the element through its
    // parent.
    EXPECT_EQ(As<IzpMSAAObject>(total)->GetChildID(&childId), S_OK);
    EXPECT_NE(childId, CHILDID_SELF) << "a simple element of the client";
    Element* text = form.client->Children().back().get();
    // The two members fail one at a time, so an existence check that read just one of them would
    // miss the other. The check before each fault shows that the fault before it has left nothing
    // behind.
    for (const Member member : {Member::Role, Member::State}) {
        SCOPED_TRACE(member == Member::Role ? "role" : "state");
        EXPECT_TRUE(Exists(total));
        text->Inject(member, zpFixtures::Fault::FailCode);
        EXPECT_FALSE(Exists(total));
        text->ClearFaults();
        EXPECT_TRUE(Exists(total));
    }
}

TEST_F(LegacyEndToEnd, ScriptCallsReachTheElementOnItsWindowsThread)
{
    OrderForm form;
    Serve(L"ZpLegacyForm");
    const ComPtr<IDispatch> window = WindowObject(form.Hwnd());
    ASSERT_TRUE(window);
    // Instance is the script's wrapper around the element, a different object from the window
    // object that the module hands out.
    const ComPtr<IDispatch> instance = ObjectProperty(window.Get(), L"Instance");
    ASSERT_TRUE(instance);
    EXPECT_EQ(Text(Property(instance.Get(), L"AName")), L"Order form");
    EXPECT_EQ(Text(Property(instance.Get(), L"Role")), L"window");
    // These are the direct children as the provider reports them: the client, Help and Close. A
    // listing by the module goes a level deeper and gives eight.
    EXPECT_EQ(Property(instance.Get(), L"AChildCount").Get().lVal, 3);
    EXPECT_EQ(Property(instance.Get(), L"MSAADisp").Type(), VT_DISPATCH);
    EXPECT_FALSE(Property(instance.Get(), L"MSAADisp").Get().pdispVal) << "the kit serves no native object model";
    const ScopedVariant views = Property(instance.Get(), L"MSAA");
    ASSERT_EQ(views.Type(), VT_DISPATCH);
    ASSERT_TRUE(views.Get().pdispVal);
    const ScopedVariant asClient = Property(views.Get().pdispVal, L"AsClient");
    ASSERT_EQ(asClient.Type(), VT_DISPATCH);
    ASSERT_TRUE(asClient.Get().pdispVal);
    EXPECT_EQ(Text(Property(asClient.Get().pdispVal, L"Role")), L"client");

    const auto children = Children(window.Get());
    ASSERT_GE(children.size(), 4u);
    // Entry 3 is the first OK button, after the client and the window's own two buttons.
    const ScopedVariant okInstance = Property(children[3].Get(), L"Instance");
    ASSERT_TRUE(okInstance.Get().pdispVal);
    EXPECT_EQ(Text(Property(okInstance.Get().pdispVal, L"AName")), L"OK");
    EXPECT_EQ(Text(Property(okInstance.Get().pdispVal, L"Role")), L"push button");
    EXPECT_EQ(Text(Property(okInstance.Get().pdispVal, L"State")), L"");
    // The element records the thread of its last name call. It has to be the form's GUI thread,
    // although the test made the call from its own.
    EXPECT_EQ(form.client->Children()[0]->LastCallThread(zpFixtures::Member::Name), form.host->ThreadId());

    // While the window's thread takes no calls, the accessible wrapper's members time out
    // (they are window-thread calls); the views are the caller's own and answer, and the
    // lookups they move to the window's thread find nothing.
    SetOption(kCallTimeoutOption, ScopedVariant::OfI4(200));
    form.host->PausePumping();
    EXPECT_EQ(CallByName(instance.Get(), L"AName", DISPATCH_PROPERTYGET), RPC_E_TIMEOUT);
    EXPECT_EQ(CallByName(okInstance.Get().pdispVal, L"AName", DISPATCH_PROPERTYGET), RPC_E_TIMEOUT);
    ScopedVariant viewsAgain;
    EXPECT_EQ(CallByName(instance.Get(), L"MSAA", DISPATCH_PROPERTYGET, nullptr, &viewsAgain), S_OK);
    EXPECT_TRUE(BaseKF::SameObject(viewsAgain.Get().pdispVal, views.Get().pdispVal));
    ScopedVariant asWindow;
    EXPECT_EQ(CallByName(views.Get().pdispVal, L"AsWindow", DISPATCH_PROPERTYGET, nullptr, &asWindow), S_OK);
    // The lookup itself reports success with a null object, so a script has to test the object and
    // not the error code.
    EXPECT_FALSE(asWindow.Get().pdispVal);
    // Starts as true, so the false read afterwards must have been written by the call.
    VARIANT_BOOL exists = VARIANT_TRUE;
    EXPECT_EQ(As<IzpObject>(children[3].Get())->get_Exists(&exists), S_OK);
    EXPECT_EQ(exists, VARIANT_FALSE) << "an existence check that cannot run says no";
    ULONG width = 7;
    EXPECT_EQ(As<IzpObjectControl>(children[3].Get())->get_Width(&width), RPC_E_TIMEOUT);
    // The 7 put in beforehand is still there: a getter that times out leaves its out value alone.
    EXPECT_EQ(width, 7u);
    form.host->ResumePumping();
    EXPECT_EQ(Text(Property(instance.Get(), L"AName")), L"Order form");
    const ScopedVariant asWindowLater = Property(views.Get().pdispVal, L"AsWindow");
    EXPECT_TRUE(asWindowLater.Get().pdispVal) << "a lookup that found nothing is tried again";
}

TEST_F(LegacyEndToEnd, EngineThreadsThatAskAtOnceSeeOneScriptInstanceAndOneName)
{
    OrderForm form;
    Serve(L"ZpLegacyForm");
    const ComPtr<IDispatch> window = WindowObject(form.Hwnd());
    ASSERT_TRUE(window);
    const auto children = Children(window.Get());
    ASSERT_GE(children.size(), 4u);
    // An object found at a point has not been asked for its name yet, so the six threads compete
    // to be the first. The point (115, 145) lies in the first OK button, which spans 110 to 190
    // across and 140 to 165 down.
    const auto found = As<IzpMSAAObject>(ObjectAt(window.Get(), 115, 145).Get());
    ASSERT_TRUE(found);

    constexpr int kThreads = 6;
    IzpObject* const windowObject = As<IzpObject>(window.Get()).Get();
    IzpObject* const button = As<IzpObject>(children[3].Get()).Get();
    // The vectors get their full size before a thread starts, and each thread writes only the
    // slots of its own index, so they need no lock.
    std::vector<ComPtr<IDispatch>> windowInstances(kThreads), buttonInstances(kThreads);
    std::vector<std::wstring> names(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            // Each thread joins the multithreaded apartment before its first COM call and leaves
            // it after its last one.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            windowObject->get_Instance(windowInstances[i].Put());
            button->get_Instance(buttonInstances[i].Put());
            UniqueBstr name;
            found->get_Name(name.Put());
            names[i] = name.Str();
            CoUninitialize();
        });
    }
    // The results are read only after all threads have ended.
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(windowInstances[i]);
        ASSERT_TRUE(buttonInstances[i]);
        // Plain pointers are compared: the threads must have received the very same interface
        // pointer, which is stricter than two pointers to one object.
        EXPECT_EQ(windowInstances[i].Get(), windowInstances[0].Get());
        EXPECT_EQ(buttonInstances[i].Get(), buttonInstances[0].Get());
        EXPECT_EQ(names[i], L"btn_OK");
    }
    EXPECT_EQ(Text(Property(windowInstances[0].Get(), L"AName")), L"Order form");
}

TEST_F(LegacyEndToEnd, PointSearchesFindTheSmallestElementAndKeepTheFirstOfEqualOnes)
{
    OrderForm form;
    // Two buttons of one size over each other; the client answers its hit test with itself,
    // so the smallest-child search decides.
    form.host->Run([&] {
        // Both cover 40 by 20, so their areas tie, and the one added first has to win.
        form.client->Add(Button(L"TieA", {300, 250, 40, 20}));
        form.client->Add(Button(L"TieB", {300, 250, 40, 20}));
        Element* client = form.client.get();
        // The element is captured as a raw pointer: a counted pointer stored inside the element
        // itself would keep it alive for good.
        client->hitTest = [client](LONG, LONG) { return client; };
    });
    Serve(L"ZpLegacyForm");
    const ComPtr<IDispatch> window = WindowObject(form.Hwnd());
    ASSERT_TRUE(window);

    // The 77 can turn into 0 only if the call writes the value, which tells "no window" from "not
    // touched".
    LONG_PTR foundWindow = 77;
    const ComPtr<IDispatch> tie = ObjectAt(window.Get(), 310, 255, &foundWindow);
    ASSERT_TRUE(tie);
    EXPECT_EQ(Text(Property(tie.Get(), L"Name")), L"btn_TieA");
    // The Id is 0 because the object did not come from a listing, where the numbers start at 1.
    EXPECT_EQ(Property(tie.Get(), L"Id").Get().lVal, 0);
    EXPECT_EQ(foundWindow, 0) << "elements of a popup window come without a window";
    EXPECT_TRUE(Exists(tie.Get()));
    const auto found = As<IzpMSAAObject>(tie.Get());
    EXPECT_EQ(found->GetPivotWindow(), 0);

    const ComPtr<IDispatch> ok = ObjectAt(window.Get(), 115, 145);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Text(Property(ok.Get(), L"Name")), L"btn_OK");
    EXPECT_FALSE(ObjectAt(window.Get(), 50, 50)) << "outside the window";

    // A simple element lies over the client's area; while it is invisible the client is the
    // smallest element there.
    const ComPtr<IDispatch> total = ObjectAt(window.Get(), 120, 215);
    ASSERT_TRUE(total);
    EXPECT_EQ(Text(Property(total.Get(), L"Name")), L"text_Total");
    // Index 6 is used because the two buttons added above follow the text, so it is no longer the
    // client's last child.
    form.host->Run([&] { form.client->Children()[6]->state = STATE_SYSTEM_INVISIBLE; });
    const ComPtr<IDispatch> under = ObjectAt(window.Get(), 120, 215);
    ASSERT_TRUE(under);
    EXPECT_EQ(Text(Property(under.Get(), L"Name")), L"cl_Order_form") << "an invisible simple element is passed over";

    // A hit test that answers S_FALSE finds nothing, whatever lies there.
    form.host->Run([&] { form.window->hitTest = [](LONG, LONG) -> Element* { return nullptr; }; });
    // The point lies in the first OK button and found it earlier, so the empty result comes from
    // the hit test alone.
    EXPECT_FALSE(ObjectAt(window.Get(), 115, 145));
}

TEST_F(LegacyEndToEnd, AnObjectFoundInAWindowWhoseThreadHasEndedAnswersItsFailureAtOnce)
{
    // Two forms on GUI threads of their own; whichever is the process's main window, the
    // objects found in the other have their element on a thread that is not the main window's.
    OrderForm first;
    // Held by pointer so that the form, its window and its thread can be ended in the middle of
    // the test.
    auto second = std::make_unique<OrderForm>();
    Serve(L"ZpLegacyForm");
    const ComPtr<IDispatch> firstWindow = WindowObject(first.Hwnd());
    const ComPtr<IDispatch> secondWindow = WindowObject(second->Hwnd());
    ASSERT_TRUE(firstWindow && secondWindow);
    const ComPtr<IDispatch> kept = ObjectAt(firstWindow.Get(), 115, 145);
    const ComPtr<IDispatch> orphan = ObjectAt(secondWindow.Get(), 115, 145);
    ASSERT_TRUE(kept && orphan);
    ASSERT_TRUE(Exists(orphan.Get()));
    // The legacy objects are still held by the test; what has gone is the window and the thread on
    // which their elements lived.
    second.reset();

    // Each call must give its failure without reaching the ended apartment from another
    // thread, which would hold that thread (and the call) for good.
    const auto control = As<IzpObjectControl>(orphan.Get());
    const auto object = As<IzpMSAAObject>(orphan.Get());
    ASSERT_TRUE(control && object);
    // One call with the result it must give. Calls that return no HRESULT are mapped to one: S_OK
    // when they gave the expected "nothing", E_FAIL otherwise.
    struct Row {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    const std::vector<Row> rows = {
        {"Exists", [&] { return Property(orphan.Get(), L"Exists").Get().boolVal == VARIANT_FALSE ? S_OK : E_FAIL; }, S_OK},
        {"Width", [&] { ULONG width = 0; return control->get_Width(&width); }, RPC_E_TIMEOUT},
        {"GetAccessible", [&] { ComPtr<IAccessible> a; return object->GetAccessible(a.Put()); }, RPC_E_TIMEOUT},
        {"object at a point", [&] { ComPtr<IzpMSAAObject> f; object->GetObjectFromPoint(115, 145, f.Put()); return f ? E_FAIL : S_OK; }, S_OK},
    };
    for (const Row& row : rows) {
        // Kept on the heap so that a call that hangs can be let go of; its destructor would wait
        // for the call to finish.
        auto call = std::make_unique<zpTest::EngineCall>(row.call);
        // The wait is longer than the time limit, so a call that gives up by its own limit is not
        // counted as hanging.
        if (!call->Wait(zpTest::kHungTimeoutMs + 2000)) {
            ADD_FAILURE() << row.name << " did not return";
            call.release();  // held for good: joining it would hold the test too
            return;
        }
        EXPECT_EQ(call->Result(), row.expected) << row.name;
    }
    EXPECT_TRUE(Exists(kept.Get())) << "the other form's found object still answers";
}

TEST_F(LegacyEndToEnd, ObjectsListedInADestroyedWindowNeverCallIntoItsThreadFromAnotherGuiThread)
{
    // Two forms on GUI threads of their own. The second's window is destroyed while its thread
    // lives on without pumping (as a thread does on its way out): the elements listed in it
    // belong to that thread's apartment, and the first form's thread, the process's main window
    // now, must not call into it for them: it would wait there until that thread pumps again,
    // or for good once it has ended.
    OrderForm first;
    OrderForm second;
    // The limit is lowered before the objects are made, so that the rows that must time out do so
    // within the wait below.
    SetOption(kCallTimeoutOption, ScopedVariant::OfI4(zpTest::kHungTimeoutMs));
    Serve(L"ZpLegacyForm");
    const ComPtr<IDispatch> firstWindow = WindowObject(first.Hwnd());
    const ComPtr<IDispatch> secondWindow = WindowObject(second.Hwnd());
    ASSERT_TRUE(firstWindow && secondWindow);
    // Both listings are made while both windows live. Asking later would give no elements for the
    // second form.
    const auto firstListed = Children(firstWindow.Get());
    const auto secondListed = Children(secondWindow.Get());
    ASSERT_FALSE(firstListed.empty());
    ASSERT_FALSE(secondListed.empty());
    const ComPtr<IDispatch> kept = firstListed.front();
    const ComPtr<IDispatch> orphan = secondListed.front();
    ASSERT_TRUE(Exists(orphan.Get()));
    const auto object = As<IzpMSAAObject>(orphan.Get());
    ASSERT_TRUE(object);
    // A window can be destroyed only by its own thread, which still pumps at this point and can
    // run the call.
    second.host->Run([&] { DestroyWindow(second.Hwnd()); });
    // Asked once while that thread still pumps, and then while it does not.
    EXPECT_FALSE(Exists(orphan.Get())) << "the window of its element is gone";
    second.host->PausePumping();

    struct Row {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    // Taken before the rows run, so that the module row measures the listing and not the request
    // for the interface.
    const auto objects = LegacyAs<IzpModuleObjects>();
    // Calls with an HRESULT report the timeout itself, while Exists and the listing can only say
    // no. The last row shows that the first form keeps working while the other thread is stuck.
    const std::vector<Row> rows = {
        {"Exists", [&] { return Property(orphan.Get(), L"Exists").Get().boolVal == VARIANT_FALSE ? S_OK : E_FAIL; }, S_OK},
        {"GetAccessible", [&] { ComPtr<IAccessible> a; return object->GetAccessible(a.Put()); }, RPC_E_TIMEOUT},
        {"Instance", [&] { ComPtr<IDispatch> i; return As<IzpObject>(orphan.Get())->get_Instance(i.Put()); }, RPC_E_TIMEOUT},
        {"module GetChildren", [&] { ScopedVariant c; return objects->GetChildren(orphan.Get(), c.Ptr()) == VARIANT_FALSE ? S_OK : E_FAIL; }, S_OK},
        {"the first form's listed object", [&] { return Property(kept.Get(), L"Exists").Get().boolVal == VARIANT_TRUE ? S_OK : E_FAIL; }, S_OK},
    };
    for (const Row& row : rows) {
        zpTest::EngineCall call(row.call);
        if (!call.Wait(zpTest::kHungTimeoutMs + zpTest::kHungMarginMs)) {
            ADD_FAILURE() << row.name << " did not return while the second form's thread did not pump";
            // Pumping has to resume before the return: the destructor of the pending call waits
            // for it, and the call may be waiting for that very thread.
            second.host->ResumePumping();
            return;
        }
        EXPECT_EQ(call.Result(), row.expected) << row.name;
    }
    second.host->ResumePumping();
}

TEST_F(LegacyEndToEnd, WindowDestroyedAndDestroyedWindowsEndTheirObjects)
{
    auto form = std::make_unique<OrderForm>();
    const HWND hwnd = form->Hwnd();
    Serve(L"ZpLegacyForm");
    const ComPtr<IDispatch> first = WindowObject(hwnd);
    ASSERT_TRUE(first);
    ASSERT_TRUE(Property(first.Get(), L"Instance").Get().pdispVal);

    // An arbitrary handle that is not the form's. It is only compared with known windows, so the
    // form's object has to live on.
    LegacyAs<IzpMSAAModule>()->WindowDestroyed(reinterpret_cast<void*>(0x12345678));
    EXPECT_TRUE(Exists(first.Get())) << "another window's notice changes nothing";
    // The window is in fact still alive. The notice alone makes the module drop the object it kept
    // for it.
    LegacyAs<IzpMSAAModule>()->WindowDestroyed(hwnd);
    EXPECT_FALSE(Exists(first.Get())) << "the object has dropped its element";
    const auto legacy = As<IzpMSAAObject>(first.Get());
    ComPtr<IAccessible> accessible;
    // An object without an element reports success and a null pointer, unlike an element that
    // cannot be reached in time, which gives RPC_E_TIMEOUT.
    EXPECT_EQ(legacy->GetAccessible(accessible.Put()), S_OK);
    EXPECT_FALSE(accessible);
    const ComPtr<IDispatch> second = WindowObject(hwnd);
    ASSERT_TRUE(second);
    EXPECT_FALSE(BaseKF::SameObject(first.Get(), second.Get()));

    // This time the window really goes and the module gets no notice from the test; the object has
    // to find out by itself.
    form.reset();
    EXPECT_FALSE(Exists(second.Get()));
    EXPECT_FALSE(Property(second.Get(), L"Instance").Get().pdispVal);
    // The Id is still the old handle, so it does not depend on the window being alive.
    EXPECT_EQ(Property(second.Get(), L"Id").Get().lVal, static_cast<LONG>(reinterpret_cast<LONG_PTR>(hwnd)));
    EXPECT_FALSE(WindowObject(hwnd));
}

TEST_F(LegacyEndToEnd, FinalizeDisposesOfTheWindowObjects)
{
    OrderForm form;
    Serve(L"ZpLegacyForm");
    const ComPtr<IDispatch> window = WindowObject(form.Hwnd());
    ASSERT_TRUE(window);
    const ScopedVariant instance = Property(window.Get(), L"Instance");
    ASSERT_TRUE(instance.Get().pdispVal);
    const auto internal = As<IzpObjectInternal>(window.Get());
    ComPtr<IUnknown> module;
    EXPECT_EQ(internal->GetInternalObject(module.Put()), S_OK);
    EXPECT_TRUE(module);
    // The module reference is released before Finalize, so that the test itself does not keep the
    // module alive.
    module = nullptr;

    // Called by hand so that the options are put back while the module still takes them.
    // GoogleTest calls it again at the end of the test, so it has to bear running twice.
    TearDown();
    engine_.Finalize();
    // The call still succeeds on a disposed object; the null result is what shows that the object
    // no longer refers to its module.
    EXPECT_EQ(internal->GetInternalObject(module.Put()), S_OK);
    EXPECT_FALSE(module) << "the disposed object let its module go";
    EXPECT_TRUE(FAILED(CallByName(instance.Get().pdispVal, L"AName", DISPATCH_PROPERTYGET)))
        << "the script instance was disposed of";
}

// An engine thread may still hold the module when Finalize disposes of it: a window object it
// asks for then is not kept by the disposed module, which it would hold for good, and with it
// the window's element (the engine's leak check at the end of the test fails on that).
TEST_F(LegacyEndToEnd, AModuleDisposedOfKeepsNoWindowObjectItHandsOut)
{
    OrderForm form;
    Serve(L"ZpLegacyForm");
    // Both interfaces are fetched before Finalize and held across it, as an engine thread in the
    // middle of a call would hold them.
    const auto windows = LegacyAs<IzpModuleWindows>();
    const auto options = LegacyAs<IzpModuleOptions>();
    engine_.Finalize();
    ComPtr<IUnknown> object;
    EXPECT_EQ(windows->GetWindowObject(reinterpret_cast<LONG_PTR>(form.Hwnd()), object.Put()), VARIANT_TRUE);
    EXPECT_TRUE(object);
    // This has to be the last reference: if the module had kept the object as well, the object
    // would outlive the test.
    object = nullptr;
    const ScopedVariant off = ScopedVariant::OfBool(false);
    // The option is switched off through the interface kept from before Finalize, undoing the
    // enable that Serve made.
    options->SetOption(&kEnableOption, off.Get());
}

TEST_F(LegacyEndToEnd, ADialogServedByTheSystemsProxies)
{
    zpFixtures::StandardDialog dialog;
    Serve(L"zpFixtureDialog");
    const ComPtr<IDispatch> window = WindowObject(dialog.Hwnd());
    ASSERT_TRUE(window);
    // Wine's window object answers neither role nor parent: the moniker is the element's
    // signature alone and the role text is empty; with no role to read the object never
    // exists, so each request makes a new one.
    const std::wstring moniker = Text(Property(window.Get(), L"Moniker"));
    EXPECT_NE(moniker.rfind(L"NativeMSAA", 0), 0u) << testing::PrintToString(moniker);
    EXPECT_EQ(moniker.back(), L'!');
    UniqueBstr simple;
    EXPECT_EQ(As<IzpMSAAObject>(window.Get())->SimpleMoniker(simple.Put()), S_OK);
    // Name and role text are both empty, so the comma between them is all that is left.
    EXPECT_EQ(simple.Str(), L",");
    EXPECT_FALSE(Exists(window.Get()));
    // The module keeps a window's object only while it exists. This one never does, so asking
    // again gives another object.
    EXPECT_FALSE(BaseKF::SameObject(WindowObject(dialog.Hwnd()).Get(), window.Get()));

    // The client object lists the dialog's child windows; through Wine's proxies their window
    // objects answer no role, so nothing marks them as windows.
    const auto children = Children(window.Get());
    // The number of children is up to the system's proxies, so the test asks only that there are
    // some.
    EXPECT_FALSE(children.empty());
    for (const auto& child : children) EXPECT_EQ(Text(Property(child.Get(), L"TypeName")), L"NativeMSAA");
    const ScopedVariant instance = Property(window.Get(), L"Instance");
    ASSERT_TRUE(instance.Get().pdispVal);
    const ScopedVariant views = Property(instance.Get().pdispVal, L"MSAA");
    // The client is reached through the views and does answer its role and name, although the
    // window object above it gives no role.
    const ScopedVariant client = Property(views.Get().pdispVal, L"AsClient");
    ASSERT_TRUE(client.Get().pdispVal);
    EXPECT_EQ(Text(Property(client.Get().pdispVal, L"AName")), L"Standard dialog");
    EXPECT_EQ(Text(Property(client.Get().pdispVal, L"Role")), L"client");
}

TEST_F(LegacyEndToEnd, BothModulesServeOneWindowSideBySide)
{
    OrderForm form;
    Serve(L"ZpLegacyForm");
    const auto treeOptions = As<IzpModuleOptions>(engine_.Tree());
    const ScopedVariant treePatterns = ScopedVariant::OfString(L"ZpLegacyForm");
    // The same class pattern goes to the tree module as well, so that both modules accept the one
    // window.
    treeOptions->SetOption(&kClassPatternOption, treePatterns.Get());

    const ComPtr<IDispatch> legacy = WindowObject(form.Hwnd());
    ComPtr<IUnknown> treeObject;
    ASSERT_EQ(As<IzpModuleWindows>(engine_.Tree())->GetWindowObject(reinterpret_cast<LONG_PTR>(form.Hwnd()),
                                                                     treeObject.Put()),
              VARIANT_TRUE);
    ASSERT_TRUE(legacy);
    // IDispatch is asked for so that the tree's object can go through the same property helpers as
    // the legacy one.
    const auto treeItem = As<IDispatch>(treeObject.Get());
    EXPECT_FALSE(BaseKF::SameObject(treeItem.Get(), legacy.Get()));
    EXPECT_EQ(Children(legacy.Get()).size(), 8u);
    EXPECT_TRUE(Exists(legacy.Get()));
    EXPECT_TRUE(Exists(treeItem.Get()));

    // The tree class patterns raise the tree stamp only: the legacy object lives on.
    treeOptions->SetOption(&kClassPatternOption, treePatterns.Get());
    // Setting the same patterns again is enough to end the tree's object, while the legacy object
    // keeps its generation.
    EXPECT_TRUE(Exists(legacy.Get()));
    EXPECT_FALSE(Exists(treeItem.Get()));
    // The tree enable option raises the shared module generation.
    const ScopedVariant off = ScopedVariant::OfBool(true);
    // The value only has to differ from the current one to raise the generation: it is set to true
    // here and back to false below, and each of the two steps counts.
    treeOptions->SetOption(&kEnableOption, off.Get());
    EXPECT_FALSE(Exists(legacy.Get()));
    const ScopedVariant on = ScopedVariant::OfBool(false);
    treeOptions->SetOption(&kEnableOption, on.Get());
    // TearDown puts back the options of the legacy module alone, so the tree's patterns are
    // cleared here.
    treeOptions->SetOption(&kClassPatternOption, ScopedVariant().Get());
}

// ---- A window whose GUI thread stops pumping ---------------------------------------------------

TEST_F(LegacyEndToEnd, EveryEngineFacingCallGivesItsFailureInTimeAndWorksAgainLater)
{
    OrderForm form;
    Serve(L"ZpLegacyForm");
    // Each timed-out row costs about this long, and the table has many of them, so the limit is
    // lowered first.
    SetOption(kCallTimeoutOption, ScopedVariant::OfI4(zpTest::kHungTimeoutMs));
    const ComPtr<IDispatch> window = WindowObject(form.Hwnd());
    ASSERT_TRUE(window);
    const auto children = Children(window.Get());
    ASSERT_GE(children.size(), 4u);
    const ComPtr<IDispatch> ok = children[3];
    EXPECT_EQ(Text(Property(ok.Get(), L"Name")), L"btn_OK");
    // The wrappers are collected while the window still answers, because getting them needs its
    // thread. The rows below then measure the member calls and not the way to them.
    const ComPtr<IDispatch> windowInstance = ObjectProperty(window.Get(), L"Instance");
    const ComPtr<IDispatch> okInstance = ObjectProperty(ok.Get(), L"Instance");
    const ComPtr<IDispatch> views = ObjectProperty(windowInstance.Get(), L"MSAA");
    const ComPtr<IDispatch> asClient = ObjectProperty(views.Get(), L"AsClient");
    // Found at a point: no pivot window, no name, role text or script instance asked yet.
    const ComPtr<IDispatch> found = ObjectAt(window.Get(), 115, 145);
    const ComPtr<IDispatch> foundAgain = ObjectAt(window.Get(), 115, 145);
    ASSERT_TRUE(windowInstance && okInstance && views && asClient && found && foundAgain);
    const auto control = As<IzpObjectControl>(ok.Get());
    const auto controlFaces = As<IzpMSAAObjectControl>(ok.Get());
    const auto object = As<IzpMSAAObject>(ok.Get());
    const auto foundObject = As<IzpMSAAObject>(found.Get());
    const auto foundNaming = As<IzpMethodCallInformation2>(foundAgain.Get());
    const auto foundControl = As<IzpObjectControl>(found.Get());
    const auto windows = LegacyAs<IzpModuleWindows>();
    const auto objects = LegacyAs<IzpModuleObjects>();
    const auto controls = LegacyAs<IzpModuleControls>();
    const auto call = As<IzpMethodCallInformation>(ok.Get());
    const auto callNames = As<IzpMethodCallInformation2>(ok.Get());
    const auto windowCallNames = As<IzpMethodCallInformation2>(window.Get());
    ASSERT_TRUE(control && controlFaces && object && foundObject && foundNaming && foundControl && call && callNames &&
                windowCallNames);
    // The handle is read in advance so that the rows do not go through the form for it.
    const HWND hwnd = form.Hwnd();

    // Builds a row's call for one property. The target is captured by value and so holds its own
    // reference for as long as the row exists.
    auto member = [](const ComPtr<IDispatch>& target, const wchar_t* name) {
        return [target, name] { return CallByName(target.Get(), name, DISPATCH_PROPERTYGET); };
    };
    // The third entry is the result while the thread does not pump. S_OK marks what the module
    // answers without the element, RPC_E_TIMEOUT a call that needs the window's thread, and
    // S_FALSE a call that can only report "nothing found". The focused object has a fourth entry
    // because it finds nothing even when the window works. The position rows start from 7, so
    // S_FALSE means that zeros were written.
    const std::vector<zpTest::HungRow> rows = {
        // The module.
        {"window object", [&] { ComPtr<IUnknown> o; return Found(windows->GetWindowObject(LONG_PTR(hwnd), o.Put()) == VARIANT_TRUE); }, S_FALSE},
        {"listing", [&] { ScopedVariant c; return Found(objects->GetChildren(window.Get(), c.Ptr()) == VARIANT_TRUE); }, S_FALSE},
        {"object at a point", [&] { LONG_PTR w = 0; ComPtr<IDispatch> f; return Found(controls->GetObjectFromPoint(window.Get(), 115, 145, &w, f.Put()) == VARIANT_TRUE); }, S_FALSE},
        // What only a recorder asks: the focused object (the engine thread has no focus), which
        // objects are windows and controls, and how a recorded call is written.
        {"focused object", [&] { LONG_PTR w = 0; ComPtr<IUnknown> f; return Found(controls->GetFocusedObject(window.Get(), &w, f.Put()) == VARIANT_TRUE); }, S_FALSE, S_FALSE},
        {"IsWindowObject", [&] { LONG_PTR w = 0; return Found(windows->IsWindowObject(window.Get(), &w) == VARIANT_TRUE && w == LONG_PTR(hwnd)); }, S_OK},
        {"IsControlObject", [&] { return Found(controls->IsControlObject(ok.Get()) == VARIANT_TRUE); }, S_OK},
        {"HasIdentifier", [&] { VARIANT_BOOL v = VARIANT_FALSE; return FAILED(call->HasIdentifier(&v)) ? E_FAIL : Found(v == VARIANT_TRUE); }, S_OK},
        {"GetCallTypeName", WithText([&](BSTR* v) { return call->GetCallTypeName(v); }), S_OK},
        {"GetCallFlag", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return call->GetCallFlag(v); }), S_OK},
        {"GetParameterCount", WithOut<LONG>([&](LONG* v) { return call->GetParameterCount(v); }), S_OK},
        {"GetParameterName", WithText([&](BSTR* v) { return call->GetParameterName(0, v); }), S_OK},
        {"GetMethodName", WithText([&](BSTR* v) { return callNames->GetMethodName(v); }), S_OK},
        {"window's GetMethodName", WithText([&](BSTR* v) { return windowCallNames->GetMethodName(v); }), S_OK},
        // The objects.
        {"Exists", [&] { return Found(Property(ok.Get(), L"Exists").Get().boolVal == VARIANT_TRUE); }, S_FALSE},
        {"window Exists", [&] { return Found(Property(window.Get(), L"Exists").Get().boolVal == VARIANT_TRUE); }, S_FALSE},
        {"found Name", [&] { return Found(!Text(Property(found.Get(), L"Name")).empty()); }, S_FALSE},
        {"found SimpleMoniker", WithText([&](BSTR* v) { return foundObject->SimpleMoniker(v); }), S_OK},
        {"found ObjectTypeName", WithText([&](BSTR* v) { return foundNaming->GetObjectTypeName(v); }), S_OK},
        {"found Instance", [&] { ComPtr<IDispatch> i; return As<IzpObject>(foundAgain.Get())->get_Instance(i.Put()); }, RPC_E_TIMEOUT},
        {"GetAccessible", [&] { ComPtr<IAccessible> a; return object->GetAccessible(a.Put()); }, RPC_E_TIMEOUT},
        {"object's object at a point", [&] { ComPtr<IzpMSAAObject> f; object->GetObjectFromPoint(115, 145, f.Put()); return Found(bool(f)); }, S_FALSE},
        {"Visible", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return control->get_Visible(v); }), RPC_E_TIMEOUT},
        {"Enabled", WithOut<VARIANT_BOOL>([&](VARIANT_BOOL* v) { return control->get_Enabled(v); }), RPC_E_TIMEOUT},
        {"Left", WithOut<LONG>([&](LONG* v) { return control->get_Left(v); }), RPC_E_TIMEOUT},
        {"Top", WithOut<LONG>([&](LONG* v) { return control->get_Top(v); }), RPC_E_TIMEOUT},
        {"Width", WithOut<ULONG>([&](ULONG* v) { return control->get_Width(v); }), RPC_E_TIMEOUT},
        {"Height", WithOut<ULONG>([&](ULONG* v) { return control->get_Height(v); }), RPC_E_TIMEOUT},
        {"ScreenLeft", WithOut<LONG>([&](LONG* v) { return control->get_ScreenLeft(v); }), RPC_E_TIMEOUT},
        {"ScreenTop", WithOut<LONG>([&](LONG* v) { return control->get_ScreenTop(v); }), RPC_E_TIMEOUT},
        {"found Width", WithOut<ULONG>([&](ULONG* v) { return foundControl->get_Width(v); }), RPC_E_TIMEOUT},
        {"Focused put", [&] { return control->put_Focused(VARIANT_TRUE); }, RPC_E_TIMEOUT},
        {"client position", [&] { LONG p[2] = {7, 7}; controlFaces->GetClientPos(p); return Found(p[0] != 0); }, S_FALSE},
        {"screen rectangle", [&] { LONG r[4] = {7, 7, 7, 7}; controlFaces->GetScreenRect(r); return Found(r[2] != 0); }, S_FALSE},
        // The script instances and the window views.
        {"window AName", member(windowInstance, L"AName"), RPC_E_TIMEOUT},
        {"AName", member(okInstance, L"AName"), RPC_E_TIMEOUT},
        {"Location", member(okInstance, L"Location"), RPC_E_TIMEOUT},
        {"AsClient's AName", member(asClient, L"AName"), RPC_E_TIMEOUT},
        {"AsWindow", [&] { ScopedVariant v; CallByName(views.Get(), L"AsWindow", DISPATCH_PROPERTYGET, nullptr, &v); return Found(v.Type() == VT_DISPATCH && v.Get().pdispVal); }, S_FALSE},
    };
    // The calls capture the local pointers by reference, so the table has to run here, while they
    // are in scope. The host is passed along because its pumping is what the rows depend on.
    zpTest::RunHungRows(rows, *form.host, *form.window);
}

}  // namespace
