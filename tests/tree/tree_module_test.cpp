// The tree module as the engine sees it, apart from the tree objects it makes: its interfaces
// and key, the answers to objects that are not tree items, the three options (class patterns
// and tree stamp, the enable option and the module generation, the call time-out), the recorder
// flag, and the sync invoker on real GUI threads (ran, destroyed pivot window, thread that does
// not take the call).
// The focused-object search over engine objects whose children list their ancestors.
// Not tested here: tree objects of windows, children, point and focus searches through tree items
// (tree_window_test.cpp and the end-to-end program tree_e2e).

#include <gtest/gtest.h>

#include <objbase.h>

#include "base/automation.h"
#include "base/com_object.h"
#include "base/thread_calls/window_thread_call.h"
#include "fixtures/gui_thread.h"
#include "host/engine_objects.h"
#include "plugin/frame/module_generation.h"
#include "plugin/frame/settings.h"
#include "tests/support/leak_checked_test.h"
#include "tests/support/query_cases.h"
#include "tree/class_patterns.h"
#include "tree/tree_module.h"
#include "tree/tree_options.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

using namespace zpTest;

using namespace zpMSAAHook;
using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

namespace {

// A non-null value that is compared but never dereferenced. Output pointers start out with it, so
// a later nullptr proves that the call cleared the output and did not just leave it alone.
IUnknown* const kMarker = reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(0x0BADF00D));

// An engine object that is no tree item; optionally one with a pivot window.
class ForeignObject : public BaseKF::ObjectRoot, public BaseKF::Implements<IzpObjectWithPivotWindow> {
public:
    // Without a window the object still answers the pivot query with S_OK, but hands out 0.
    explicit ForeignObject(HWND pivot = nullptr) : pivot_(pivot) {}
    STDMETHODIMP GetPivotWindow(LONG_PTR* window) override
    {
        ZP_RETURN_IF_FAILED(BaseKF::InitOut(window));
        *window = reinterpret_cast<LONG_PTR>(pivot_);
        return S_OK;
    }
    using InterfaceEntries = Implements::Map;

private:
    HWND pivot_;
};

// A window on its own GUI thread.
struct GuiWindow {
    zpFixtures::GuiThread thread;
    HWND hwnd = nullptr;

    GuiWindow()
    {
        // A window belongs to the thread that creates it, so creation has to run on the GUI thread
        // for that thread to receive the window's messages.
        thread.Run([&] { hwnd = CreateWindowW(L"Static", L"Pivot", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr); });
    }
    ~GuiWindow()
    {
        // DestroyWindow works only on the creating thread. The destructor body runs before the
        // members are destroyed, so the thread is still there to take the call.
        thread.Run([&] { DestroyWindow(hwnd); });
    }
};

ComPtr<IUnknown> MakeForeign(HWND pivot = nullptr)
{
    ComPtr<IUnknown> object;
    EXPECT_EQ(BaseKF::CreateAndQuery<ForeignObject>(object.Put(), pivot), S_OK);
    return object;
}

// The test thread plays an engine thread: multithreaded apartment.
class TreeModuleTest : public ApartmentTest<COINIT_MULTITHREADED> {
protected:
    void SetUp() override
    {
        ApartmentTest::SetUp();
        ASSERT_EQ(CreateTreeModule(module_.Put()), S_OK);
        options_ = module_.As<IzpModuleOptions>();
        ASSERT_TRUE(options_);
    }
    void TearDown() override
    {
        // The patterns, the disabled state, the time-out and the recorder flag are read through
        // free functions that take no module, so they outlive module_. Each is put back here, or
        // the next test would start with this one's settings.
        SetOption(zpOpenAppHook::kClassPatternOption, ScopedVariant());
        SetOption(zpOpenAppHook::kEnableOption, ScopedVariant::OfBool(false));
        SetOption(zpOpenAppHook::kCallTimeoutOption, ScopedVariant::OfI4(3000));
        module_.As<IzpScriptRecorderEventSource>()->RecordingStopped();
        // The interface pointers go before the base class teardown, because a COM pointer must not
        // be released after its apartment has ended.
        options_ = nullptr;
        module_ = nullptr;
        ApartmentTest::TearDown();
    }

    void SetOption(const GUID& option, const ScopedVariant& value) { options_->SetOption(&option, value.Get()); }

    ComPtr<IzpModule> module_;
    ComPtr<IzpModuleOptions> options_;
};

TEST_F(TreeModuleTest, AnswersExactlyItsEightInterfaces)
{
    ComPtr<IUnknown> identity;
    ASSERT_EQ(module_->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    // COM identity rule: a query for IUnknown gives the same pointer whichever interface it is
    // asked through. The S_OK rows below therefore all expect this one pointer.
    IUnknown* const self = identity.Get();
    const zpTest::QueryCase cases[] = {
        {"IzpModule", __uuidof(IzpModule), S_OK, self},
        {"IzpModuleObjects", __uuidof(IzpModuleObjects), S_OK, self},
        {"IzpModuleWindows", __uuidof(IzpModuleWindows), S_OK, self},
        {"IzpModuleControls", __uuidof(IzpModuleControls), S_OK, self},
        {"IzpModuleOptions", __uuidof(IzpModuleOptions), S_OK, self},
        {"IzpModuleHidden", __uuidof(IzpModuleHidden), S_OK, self},
        {"IzpModuleSyncInvoker", __uuidof(IzpModuleSyncInvoker), S_OK, self},
        {"IzpScriptRecorderEventSource", __uuidof(IzpScriptRecorderEventSource), S_OK, self},
        {"IkfDisposable", __uuidof(IkfDisposable), E_NOINTERFACE, nullptr},
        {"IMarshal", IID_IMarshal, E_NOINTERFACE, nullptr},
        {"IDispatch", IID_IDispatch, E_NOINTERFACE, nullptr},
        {"IExternalConnection", IID_IExternalConnection, E_NOINTERFACE, nullptr},
        {"IzpModuleEvents", __uuidof(IzpModuleEvents), E_NOINTERFACE, nullptr},
    };
    zpTest::ExpectQueries(module_.Get(), cases);
}

TEST_F(TreeModuleTest, EveryModuleHasItsOwnKey)
{
    // The second module is alive together with the first, so the keys are compared between two
    // coexisting modules.
    ComPtr<IzpModule> other;
    ASSERT_EQ(CreateTreeModule(other.Put()), S_OK);
    GUID first = GUID_NULL;
    GUID again = GUID_NULL;
    GUID second = GUID_NULL;
    module_->GetKey(&first);
    module_->GetKey(&again);
    other->GetKey(&second);
    // A null output leaves no result to check; the call only has to return.
    module_->GetKey(nullptr);
    EXPECT_FALSE(IsEqualGUID(first, GUID_NULL));
    EXPECT_TRUE(IsEqualGUID(first, again));
    EXPECT_FALSE(IsEqualGUID(first, second));
}

TEST_F(TreeModuleTest, ObjectsThatAreNoTreeItemsGetNothing)
{
    const auto objects = module_.As<IzpModuleObjects>();
    const auto windows = module_.As<IzpModuleWindows>();
    const auto controls = module_.As<IzpModuleControls>();
    const ComPtr<IUnknown> foreign = MakeForeign();

    IUnknown* root = kMarker;
    EXPECT_EQ(objects->GetRootObject(&root), VARIANT_FALSE);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(objects->GetRootObject(nullptr), VARIANT_FALSE);

    // The cast gives both list elements the type IUnknown*; with a bare nullptr the list's type
    // could not be deduced.
    for (IUnknown* object : {foreign.Get(), static_cast<IUnknown*>(nullptr)}) {
        SCOPED_TRACE(object ? "foreign object" : "null object");
        // Starts as a number so that VT_EMPTY afterwards shows the refused call cleared it.
        ScopedVariant children = ScopedVariant::OfI4(42);
        EXPECT_EQ(objects->GetChildren(object, children.Ptr()), VARIANT_FALSE);
        EXPECT_EQ(children.Type(), VT_EMPTY);

        LONG_PTR window = 7;
        EXPECT_EQ(windows->IsWindowObject(object, &window), VARIANT_FALSE);
        // A refused window query leaves the caller's value as it was, unlike the point and focus
        // searches below, which set the window to 0.
        EXPECT_EQ(window, 7);
        // The answer is true even for a foreign or a null object, so it says nothing about whether
        // the object is a tree item.
        EXPECT_EQ(controls->IsControlObject(object), VARIANT_TRUE);

        IDispatch* found = reinterpret_cast<IDispatch*>(kMarker);
        window = 7;
        EXPECT_EQ(controls->GetObjectFromPoint(object, 1, 1, &window, &found), VARIANT_FALSE);
        EXPECT_EQ(found, nullptr);
        EXPECT_EQ(window, 0);

        IUnknown* focused = kMarker;
        window = 7;
        EXPECT_EQ(controls->GetFocusedObject(object, &window, &focused), VARIANT_FALSE);
        EXPECT_EQ(focused, nullptr);
        EXPECT_EQ(window, 0);
    }
    EXPECT_EQ(objects->GetChildren(foreign.Get(), nullptr), VARIANT_FALSE);
}

TEST_F(TreeModuleTest, ClassPatternOptionReplacesThePatternsAndRaisesTheStamp)
{
    // The stamp keeps counting across tests in one process, so only differences from this start
    // value are checked.
    const LONG before = CurrentTreeStamp();
    SetOption(zpOpenAppHook::kClassPatternOption, ScopedVariant::OfString(L"Edit\r\nRichEdit*"));
    // The string is split at the line break and each pattern is stored in upper case, with the
    // wildcard kept.
    EXPECT_EQ(TreeClassPatterns(), (std::vector<std::wstring>{L"EDIT", L"RICHEDIT*"}));
    EXPECT_EQ(CurrentTreeStamp(), before + 1);

    // A value that is not a string counts as an empty list: the two patterns go, and the stamp
    // still rises, to before + 2.
    SetOption(zpOpenAppHook::kClassPatternOption, ScopedVariant::OfI4(1));
    EXPECT_TRUE(TreeClassPatterns().empty());
    EXPECT_EQ(CurrentTreeStamp(), before + 2);

    // An unknown option id and a null id must touch neither the patterns nor the stamp.
    const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    SetOption(unknown, ScopedVariant::OfString(L"Edit"));
    options_->SetOption(nullptr, ScopedVariant::OfString(L"Edit").Get());
    EXPECT_TRUE(TreeClassPatterns().empty());
    EXPECT_EQ(CurrentTreeStamp(), before + 2);
}

TEST_F(TreeModuleTest, EnableOptionRaisesTheModuleGenerationOnlyOnAChange)
{
    GuiWindow gui;
    // This pattern matches every class, so the refusals below come from the disabled state and not
    // from the window's class.
    SetOption(zpOpenAppHook::kClassPatternOption, ScopedVariant::OfString(L"*"));
    const auto windows = module_.As<IzpModuleWindows>();
    const LONG before = zpOpenAppHook::CurrentModuleGeneration();

    struct Step {
        const char* label;
        ScopedVariant value;
        bool disabled;
        LONG generation;
    };
    // The option's sense is reversed: true switches the tree off. The first true raises the
    // generation by 1 and its repeat does not; the number 0 is not taken as false; the first false
    // brings it to before + 2, where the repeat leaves it.
    const Step steps[] = {
        {"true", ScopedVariant::OfBool(true), true, before + 1},
        {"true again", ScopedVariant::OfBool(true), true, before + 1},
        {"a number is ignored", ScopedVariant::OfI4(0), true, before + 1},
        {"false", ScopedVariant::OfBool(false), false, before + 2},
        {"false again", ScopedVariant::OfBool(false), false, before + 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        SetOption(zpOpenAppHook::kEnableOption, step.value);
        EXPECT_EQ(TreeDisabled(), step.disabled);
        EXPECT_EQ(zpOpenAppHook::CurrentModuleGeneration(), step.generation);
        if (step.disabled) {
            IUnknown* object = kMarker;
            EXPECT_EQ(windows->GetWindowObject(reinterpret_cast<LONG_PTR>(gui.hwnd), &object), VARIANT_FALSE);
            EXPECT_EQ(object, nullptr);
        }
    }
}

TEST_F(TreeModuleTest, CallTimeoutOptionTakesTheFirst32BitsOfAnyValue)
{
    SetOption(zpOpenAppHook::kCallTimeoutOption, ScopedVariant::OfI4(250));
    EXPECT_EQ(BaseKF::StartWaitTimeout(), 250u);
    // Built by hand as an unsigned value, to show that the option takes the number without
    // insisting on VT_I4.
    ScopedVariant unsignedValue;
    unsignedValue.Ptr()->vt = VT_UI4;
    unsignedValue.Ptr()->ulVal = 1500;
    SetOption(zpOpenAppHook::kCallTimeoutOption, unsignedValue);
    EXPECT_EQ(BaseKF::StartWaitTimeout(), 1500u);
}

TEST_F(TreeModuleTest, WindowsOutsideThePatternsGetNoTreeObject)
{
    // No pattern is set in this test, so it depends on TearDown having reset the option after
    // earlier tests.
    GuiWindow gui;
    const auto windows = module_.As<IzpModuleWindows>();
    IUnknown* object = kMarker;
    EXPECT_EQ(windows->GetWindowObject(reinterpret_cast<LONG_PTR>(gui.hwnd), &object), VARIANT_FALSE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(windows->GetWindowObject(reinterpret_cast<LONG_PTR>(gui.hwnd), nullptr), VARIANT_FALSE);
}

TEST_F(TreeModuleTest, RecorderEventsSetAndClearTheRecorderFlag)
{
    const auto recorder = module_.As<IzpScriptRecorderEventSource>();
    recorder->RecordingStarted(nullptr);
    EXPECT_TRUE(RecorderActive());
    // A recorded event between start and stop must not change the flag; only the stop clears it.
    recorder->RecordedEvent(nullptr, ScopedVariant::OfI4(3).Get());
    EXPECT_TRUE(RecorderActive());
    recorder->RecordingStopped();
    EXPECT_FALSE(RecorderActive());
}

// Filled in on the GUI thread and read by the test thread after the synchronous call has returned,
// so it needs no lock.
struct InvokeRecord {
    DWORD thread = 0;
    LONG calls = 0;
};

void RecordInvocation(void* argument)
{
    auto& record = *static_cast<InvokeRecord*>(argument);
    record.thread = GetCurrentThreadId();
    ++record.calls;
}

TEST_F(TreeModuleTest, SyncInvokerRunsOnThePivotWindowsThread)
{
    const auto invoker = module_.As<IzpModuleSyncInvoker>();
    // The invoker takes the function as an untyped pointer, so nothing checks the signature here:
    // it has to be a function with one void* argument, like RecordInvocation.
    void* const function = reinterpret_cast<void*>(&RecordInvocation);
    InvokeRecord record;

    // With no object, or an object without a pivot window, nothing runs and the result is S_FALSE.
    // That is a success code, so a caller has to compare with S_OK to know that the function ran.
    EXPECT_EQ(invoker->RunOnObjectThread(nullptr, function, &record), S_FALSE);
    EXPECT_EQ(invoker->RunOnObjectThread(MakeForeign(nullptr).Get(), function, &record), S_FALSE);
    EXPECT_EQ(record.calls, 0);

    DWORD guiThread = 0;
    HWND pivot = nullptr;
    {
        // The inner scope ends the window and its thread before the check on a destroyed pivot
        // window; the handle and thread id are copied out first.
        GuiWindow gui;
        guiThread = gui.thread.Id();
        pivot = gui.hwnd;
        const ComPtr<IUnknown> item = MakeForeign(pivot);
        EXPECT_EQ(invoker->RunOnObjectThread(item.Get(), function, &record), S_OK);
        EXPECT_EQ(record.calls, 1);
        EXPECT_EQ(record.thread, guiThread);

        // A short time-out keeps the wait on the paused thread brief.
        SetOption(zpOpenAppHook::kCallTimeoutOption, ScopedVariant::OfI4(200));
        gui.thread.PausePumping();
        EXPECT_EQ(invoker->RunOnObjectThread(item.Get(), function, &record), RPC_E_TIMEOUT);
        // The thread must pump again before the scope ends, because the GuiWindow destructor runs
        // DestroyWindow on it.
        gui.thread.ResumePumping();
        EXPECT_EQ(record.calls, 1);
    }
    // Stops the test if the handle still names a window, since the next call would then not be
    // about a destroyed one.
    ASSERT_FALSE(IsWindow(pivot));
    EXPECT_EQ(invoker->RunOnObjectThread(MakeForeign(pivot).Get(), function, &record), S_FALSE);
    // Also shows that the call that timed out did not run late, while the thread was pumping again
    // and closing its window.
    EXPECT_EQ(record.calls, 1);
}

}  // namespace

TEST_F(TreeModuleTest, FocusSearchPassesOverObjectsItMetBefore)
{
    using zpHost::EngineObjectTraits;
    auto controls = module_.As<IzpModuleControls>();
    auto engine = BaseKF::MakeObject<zpHost::CEngineModule>();
    EngineObjectTraits visible;
    visible.rect = RECT{0, 0, 100, 100};
    EngineObjectTraits focusedTraits = visible;
    focusedTraits.focused = true;
    // Builds the chain start, outer, inner; the extra child added below leads from inner back to
    // outer and closes a loop.
    auto start = engine->Add(L"start", visible);
    auto outer = engine->Add(L"outer", visible, start.Get());
    auto inner = engine->Add(L"inner", visible, outer.Get());
    // Two groupings of one place, each listed as the other's child.
    inner->AddChild(static_cast<IDispatch*>(outer.Get()));

    LONG_PTR window = 7;
    IUnknown* found = kMarker;
    EXPECT_EQ(controls->GetFocusedObject(start->Identity(), &window, &found), VARIANT_FALSE);
    EXPECT_EQ(found, nullptr);
    // One request each proves that the search went through the loop once and then stopped.
    EXPECT_EQ(outer->ChildRequests(), 1);
    EXPECT_EQ(inner->ChildRequests(), 1);

    // The focused object sits beside the repeated outer in inner's children, so finding it shows
    // that a repeated object is skipped without ending the search.
    auto focused = engine->Add(L"focused", focusedTraits, inner.Get());
    EXPECT_EQ(controls->GetFocusedObject(start->Identity(), &window, &found), VARIANT_TRUE);
    EXPECT_TRUE(BaseKF::SameObject(found, focused->Identity()));
    // The found object arrives with a reference owned by the caller, and the raw pointer does not
    // release it.
    if (found) found->Release();

    // Outer and inner list each other, a cycle that reference counting cannot free; emptying the
    // child lists breaks it.
    for (const auto& object : {start, outer, inner}) object->ClearChildren();
}
