// Thread calls on real GUI threads of this process: where steps run, the shared hook pair,
// queue order, the start-wait time-out and withdrawal, the engine's lock marker, faulting
// steps, the caller's own message and COM dispatch while it waits, the window and apartment
// queries, the direct-call mode (in a child process that loads "AcroRd32.exe"), and many
// concurrent calls with withdrawals racing the target threads. Not tested here: calls into
// another process (there are none: every call stays in the process).

#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/com_object.h"
#include "base/global_interface_table.h"
#include "base/thread_calls/window_thread_call.h"
#include "tests/support/inert_dispatch.h"
#include "tests/support/leak_checked_test.h"
#include "fixtures/gui_thread.h"
#include "tests/support/this_program.h"

using namespace zpTest;

using namespace BaseKF;
using zpFixtures::Apartment;
using zpFixtures::Event;
using zpFixtures::GuiThread;
using zpFixtures::kLongWait;

namespace {

// Saves the start-wait time-out before each test and puts it back afterwards. The time-out is
// shared state that tests set to values from 1 to INFINITE, so without this one test's choice
// would govern the waits of the next.
class ThreadCallTest : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        timeoutBefore_ = StartWaitTimeout();
    }
    void TearDown() override
    {
        SetStartWaitTimeout(timeoutBefore_);
        LeakCheckedTest::TearDown();
    }

private:
    DWORD timeoutBefore_ = 0;
};

// The thread a call ran on and what the hook table held for it meanwhile.
struct StepTrace {
    // Stays 0 until Record runs, so a zero here also tells a test that the step never ran.
    DWORD thread = 0;
    ThreadHooks hooks;
    // Must be called from inside the step. The hook table is then read while the call is still in
    // progress, so a single hooked call shows a use count of 1 and a direct call shows 0.
    void Record()
    {
        thread = GetCurrentThreadId();
        hooks = HooksOfThread(thread);
    }
};

// Taking the address as a parameter of a function that is not inlined, and writing through a
// volatile pointer, keeps the compiler from seeing the constant null and dropping the store. The
// fault therefore really happens at run time.
__attribute__((noinline)) void WriteThroughNull(volatile int* target)
{
    *target = 1;
}

// Counts runs of a step on a thread; only touched by the steps and read after the calls.
class Tally : public ObjectRoot, public Implements<InertDispatchFace> {
public:
    // Notes which thread COM delivered the call on. The method needs no set-up and takes a single
    // out parameter, which makes it a cheap probe for cross-apartment dispatch.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        lastThread = GetCurrentThreadId();
        return InitOut(count);
    }
    // Atomic because the thread that serves the COM call writes it and the test's thread reads it.
    std::atomic<DWORD> lastThread{0};

    using InterfaceEntries = Implements::Map;
};

}  // namespace

TEST_F(ThreadCallTest, CallToTheCallingThreadRunsAtOnceWithoutHooks)
{
    StepTrace trace;
    auto step = [&] { trace.Record(); };
    EXPECT_TRUE(RunStepOnThread(GetCurrentThreadId(), step));
    EXPECT_EQ(trace.thread, GetCurrentThreadId());
    // A use count of 0 while the step runs shows that the call did not go through the hook path at
    // all.
    EXPECT_EQ(trace.hooks.useCount, 0u);
    EXPECT_EQ(trace.hooks.getMessage, nullptr);
    EXPECT_FALSE(DirectCallModeOn()) << "this process has no AcroRd32.exe";
}

TEST_F(ThreadCallTest, StepRunsOnTheTargetThreadUnderItsHooks)
{
    struct Case {
        const char* label;
        Apartment apartment;
    };
    const Case cases[] = {
        {"single-threaded apartment", Apartment::SingleThreaded},
        {"multithreaded apartment", Apartment::MultiThreaded},
        {"no COM", Apartment::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a new GUI thread, so hooks or queued calls left by one case cannot hide
        // in the next.
        GuiThread gui(c.apartment);
        StepTrace trace;
        auto step = [&] { trace.Record(); };
        EXPECT_TRUE(RunStepOnThread(gui.Id(), step));
        EXPECT_EQ(trace.thread, gui.Id());
        EXPECT_EQ(trace.hooks.useCount, 1u);
        EXPECT_NE(trace.hooks.getMessage, nullptr);
        EXPECT_NE(trace.hooks.callWindowProcedure, nullptr);
        // Read straight after the call, with no polling: the hooks have to be gone by the time
        // RunStepOnThread returns, not some time later.
        const ThreadHooks after = HooksOfThread(gui.Id());
        EXPECT_EQ(after.useCount, 0u);
        EXPECT_EQ(after.getMessage, nullptr);
        EXPECT_EQ(PendingCallsOfThread(gui.Id()), 0u);
    }
}

TEST_F(ThreadCallTest, OverlappingCallsShareOneHookPair)
{
    // The second call sits in the queue for as long as the first step blocks the GUI thread. A
    // short time-out could withdraw it before the shared hooks are looked at.
    SetStartWaitTimeout(kLongWait);
    GuiThread gui;
    Event inFirst, releaseFirst, inSecond, releaseSecond;
    ThreadHooks duringSecond;
    // Holds the GUI thread inside the first step until the test releases it, so the state with two
    // calls in flight can be examined at leisure.
    auto first = [&] {
        inFirst.Set();
        releaseFirst.Wait();
    };
    auto second = [&] {
        duringSecond = HooksOfThread(GetCurrentThreadId());
        inSecond.Set();
        releaseSecond.Wait();
    };
    bool firstResult = false, secondResult = false;
    std::thread firstCaller([&] { firstResult = RunStepOnThread(gui.Id(), first); });
    ASSERT_TRUE(inFirst.Wait());
    const ThreadHooks alone = HooksOfThread(gui.Id());
    EXPECT_EQ(alone.useCount, 1u);

    std::thread secondCaller([&] { secondResult = RunStepOnThread(gui.Id(), second); });
    // The count is 1 and not 2 because a call leaves the pending count once its step starts. The
    // first call is already running, so only the second is still pending.
    EXPECT_TRUE(zpFixtures::WaitUntil([&] { return PendingCallsOfThread(gui.Id()) == 1; }));
    const ThreadHooks shared = HooksOfThread(gui.Id());
    EXPECT_EQ(shared.useCount, 2u);
    // Equal handles show that the second call joined the installed pair; a new pair would have
    // different handles.
    EXPECT_EQ(shared.getMessage, alone.getMessage);
    EXPECT_EQ(shared.callWindowProcedure, alone.callWindowProcedure);

    releaseFirst.Set();
    firstCaller.join();
    EXPECT_TRUE(firstResult);
    ASSERT_TRUE(inSecond.Wait());
    EXPECT_EQ(duringSecond.getMessage, alone.getMessage);
    // The second step is still blocked on releaseSecond here, so the count is steady at exactly
    // one use.
    const ThreadHooks afterFirst = HooksOfThread(gui.Id());
    EXPECT_EQ(afterFirst.useCount, 1u) << "the first call's end kept the hooks for the second";
    EXPECT_EQ(afterFirst.getMessage, alone.getMessage);
    EXPECT_EQ(afterFirst.callWindowProcedure, alone.callWindowProcedure);
    releaseSecond.Set();
    secondCaller.join();
    EXPECT_TRUE(secondResult);
    EXPECT_EQ(HooksOfThread(gui.Id()).useCount, 0u);
    EXPECT_EQ(HooksOfThread(gui.Id()).getMessage, nullptr);
}

TEST_F(ThreadCallTest, CallsToOneThreadRunInQueueOrder)
{
    SetStartWaitTimeout(kLongWait);
    GuiThread gui;
    // With pumping stopped no call can start, so all eight pile up and their order in the queue is
    // known before the first one runs.
    gui.PausePumping();
    constexpr int kCalls = 8;
    std::vector<int> order;  // touched only by the steps, on the GUI thread
    std::vector<std::thread> callers;
    std::atomic<int> completed{0};
    for (int i = 0; i < kCalls; ++i) {
        callers.emplace_back([&, i] {
            auto step = [&] { order.push_back(i); };
            if (RunStepOnThread(gui.Id(), step)) ++completed;
        });
        // Starts the next caller only when this one's call is queued. For i = 2 it waits for three
        // pending calls, so queue position equals i whatever way the system schedules the caller
        // threads.
        ASSERT_TRUE(zpFixtures::WaitUntil([&] { return PendingCallsOfThread(gui.Id()) == size_t(i) + 1; }));
    }
    gui.ResumePumping();
    // Joining every caller before reading the vector makes the steps' writes on the GUI thread
    // visible here.
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(completed, kCalls);
    ASSERT_EQ(order.size(), size_t(kCalls));
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(ThreadCallTest, WithdrawnCallNeverRunsLater)
{
    // Short enough to run out while the thread is paused, so the call has to be withdrawn by its
    // caller.
    SetStartWaitTimeout(100);
    GuiThread gui;
    gui.PausePumping();
    bool ran = false;
    auto step = [&] { ran = true; };
    EXPECT_FALSE(RunStepOnThread(gui.Id(), step));
    // Checked while the target is still paused, so it can only be the caller that took the call
    // off the queue and released the hooks.
    EXPECT_EQ(PendingCallsOfThread(gui.Id()), 0u);
    EXPECT_EQ(HooksOfThread(gui.Id()).useCount, 0u);
    gui.ResumePumping();

    SetStartWaitTimeout(kLongWait);
    bool later = false;
    // The probe goes through the same thread's queue after pumping resumes. A withdrawn step that
    // was still queued would get its chance to run before the flag is checked.
    auto probe = [&] { later = true; };
    EXPECT_TRUE(RunStepOnThread(gui.Id(), probe)) << "the thread pumps again";
    EXPECT_TRUE(later);
    EXPECT_FALSE(ran);
}

TEST_F(ThreadCallTest, CallToAnEndedThreadIsWithdrawnAtOnce)
{
    // With the long time-out a call that waited for it would outlast the test's own limit.
    SetStartWaitTimeout(INFINITE);
    DWORD ended = 0;
    // Joined at once, so the identifier belongs to a thread that has finished before the call is
    // made.
    std::thread([&] { ended = GetCurrentThreadId(); }).join();
    bool ran = false;
    auto step = [&] { ran = true; };
    EXPECT_FALSE(RunStepOnThread(ended, step));
    EXPECT_FALSE(ran);
    EXPECT_EQ(PendingCallsOfThread(ended), 0u);
    EXPECT_EQ(HooksOfThread(ended).useCount, 0u);
}

TEST_F(ThreadCallTest, LockedThreadKeepsTheCallerWaitingUntilTheMarkerGoes)
{
    SetStartWaitTimeout(100);
    GuiThread gui;
    wchar_t name[48];
    // The marker's name holds the process and thread identifiers in decimal: process 1234 and
    // thread 5678 give KFTLE1234P5678. Two ten-digit numbers need 27 characters with the
    // terminator, well within the buffer of 48.
    swprintf(name, 48, L"KFTLE%luP%lu", GetCurrentProcessId(), gui.Id());
    // The event's existence is the marker, not its state: it is created unsignalled and is never
    // set. Windows removes the name when the last handle to it closes.
    UniqueHandle marker(CreateEventW(nullptr, TRUE, FALSE, name));
    ASSERT_TRUE(marker);
    EXPECT_TRUE(IsThreadLocked(gui.Id()));

    bool ran = false, result = false;
    Event done;
    auto step = [&] { ran = true; };
    std::thread caller([&] {
        result = RunStepOnThread(gui.Id(), step);
        done.Set();
    });
    // The thread goes on handling messages; its hooks see them and run nothing.
    for (int i = 0; i < 5; ++i) gui.Run([] {});
    EXPECT_FALSE(done.Wait(1000)) << "ten start-wait time-outs have passed";
    EXPECT_FALSE(ran);
    // The call is still queued after the time-outs: a locked thread suspends the withdrawal that
    // WithdrawnCallNeverRunsLater sees for a paused one.
    EXPECT_EQ(PendingCallsOfThread(gui.Id()), 1u);

    marker.Reset();
    // The caller's own look at the marker may hold it open a moment longer.
    EXPECT_TRUE(zpFixtures::WaitUntil([&] { return !IsThreadLocked(gui.Id()); }));
    // The test sends the thread nothing more once the marker is gone, so the waiting call has to
    // get going without outside help.
    EXPECT_TRUE(done.Wait());
    caller.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(ran);
}

TEST_F(ThreadCallTest, FaultingStepCountsAsNotCompleted)
{
    SetStartWaitTimeout(kLongWait);
    GuiThread gui;
    struct Case {
        const char* label;
        ThreadStep step;
    };
    // An access violation, a raised structured exception and a C++ exception. These are plain
    // function steps, for which even the C++ exception only turns the result to false; callable
    // steps behave differently, as the next test shows.
    const Case cases[] = {
        {"write through null", [](void*) { WriteThroughNull(nullptr); }},
        {"raised error", [](void*) { RaiseException(0xE0004321, 0, 0, nullptr); }},
        {"C++ exception", [](void*) { throw std::runtime_error("step"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(RunOnThread(c.step, nullptr, gui.Id()));
        // The call to the own thread skips the hooks, so it needs the same guard on its separate
        // path.
        EXPECT_FALSE(RunOnThread(c.step, nullptr, GetCurrentThreadId())) << "direct call";
        // A harmless step straight after the fault shows that the thread still runs and that its
        // queue and hooks are still usable.
        StepTrace trace;
        auto step = [&] { trace.Record(); };
        EXPECT_TRUE(RunStepOnThread(gui.Id(), step)) << "the thread survives";
        EXPECT_EQ(trace.thread, gui.Id());
    }
}

// A callable step's C++ exception reaches its caller as the HRESULT it carries; a fault that
// the guard stops only makes the call false.
TEST_F(ThreadCallTest, CallableStepHandsItsExceptionToTheCaller)
{
    SetStartWaitTimeout(kLongWait);
    GuiThread gui;
    // Covers both paths, the hooked call to another thread and the direct call, since the
    // exception has to reach the caller in the same way on each.
    for (const DWORD target : {gui.Id(), GetCurrentThreadId()}) {
        SCOPED_TRACE(target == gui.Id() ? "GUI thread" : "calling thread");
        HRESULT caught = S_OK;
        try {
            // Thrown on the target thread and caught on the calling one. If the exception were
            // lost on the way, caught would keep S_OK and the check below would fail.
            RunStepOnThread(target, [] { ThrowHResult(E_ACCESSDENIED); });
        } catch (const HResultError& e) {
            caught = e.Code();
        }
        EXPECT_EQ(caught, E_ACCESSDENIED);
        // ComBoundary turns the exception that arrives into an HRESULT. The lambda returns S_OK
        // when nothing is thrown, so a swallowed bad_alloc would show as S_OK instead of
        // E_OUTOFMEMORY.
        EXPECT_EQ(ComBoundary([&] {
                      RunStepOnThread(target, [] { throw std::bad_alloc(); });
                      return S_OK;
                  }),
                  E_OUTOFMEMORY);
        EXPECT_FALSE(RunStepOnThread(target, [] { WriteThroughNull(nullptr); }));
    }
}

TEST_F(ThreadCallTest, CallerWaitDispatchesItsOwnMessagesAndComCalls)
{
    SetStartWaitTimeout(kLongWait);
    GuiThread caller(Apartment::SingleThreaded);
    GuiThread target(Apartment::SingleThreaded);
    auto tally = MakeObject<Tally>();
    DWORD cookie = 0;
    // Registered on the caller's thread so that the object belongs to that single-threaded
    // apartment. A call from the target then has to be served by the caller's thread.
    caller.Run([&] { GitRegister(static_cast<IDispatch*>(tally.Get()), IID_IDispatch, &cookie); });
    ASSERT_NE(cookie, 0u);

    LRESULT pinged = 0;
    HRESULT called = E_FAIL;
    bool result = false;
    // The caller thread stays inside this lambda for the whole call, so its normal message loop is
    // not running. Whatever reaches it meanwhile can only be dispatched by the wait inside
    // RunStepOnThread.
    caller.Run([&] {
        auto step = [&] {
            DWORD_PTR answer = 0;
            // Sent from the target thread to a window of the waiting caller. The send is bounded
            // by kLongWait, and on failure pinged keeps its 0, so a caller that does not dispatch
            // fails the test instead of hanging it.
            if (SendMessageTimeoutW(caller.Window(), GuiThread::kPingMessage, 0, 0, SMTO_NORMAL, kLongWait, &answer)) {
                pinged = static_cast<LRESULT>(answer);
            }
            // Fetched on the target's thread, which is another apartment, so the call below
            // crosses back to the caller. If nothing is obtained, called keeps E_FAIL.
            auto proxy = GitGet<IDispatch>(cookie);
            UINT count = 7;
            if (proxy) called = proxy->GetTypeInfoCount(&count);
        };
        result = RunStepOnThread(target.Id(), step);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(pinged, 1) << "the window of the waiting caller answered";
    EXPECT_EQ(caller.Pings(), 1);
    EXPECT_EQ(called, S_OK);
    EXPECT_EQ(tally->lastThread, caller.Id()) << "the COM call was dispatched by the waiting caller";
    // Revoked on the thread that registered it, while that thread and its apartment still exist.
    caller.Run([&] { GitRevoke(cookie); });
}

// No lock is held while a step runs or a caller waits: a step may itself call another GUI
// thread, which calls back into the first while that one waits.
TEST_F(ThreadCallTest, StepsMayCallOtherThreadsAndBack)
{
    SetStartWaitTimeout(kLongWait);
    GuiThread first(Apartment::SingleThreaded);
    GuiThread second(Apartment::SingleThreaded);
    StepTrace innermost;
    bool inner = false, outer = false;
    // The chain runs from the test's thread to first, on to second and back to first. At the
    // innermost step first is serving two calls, one waiting and one running, hence the use count
    // of 2 below.
    auto backToFirst = [&] { innermost.Record(); };
    auto onSecond = [&] { inner = RunStepOnThread(first.Id(), backToFirst); };
    auto onFirst = [&] { outer = RunStepOnThread(second.Id(), onSecond); };
    EXPECT_TRUE(RunStepOnThread(first.Id(), onFirst));
    EXPECT_TRUE(outer);
    EXPECT_TRUE(inner);
    EXPECT_EQ(innermost.thread, first.Id());
    EXPECT_EQ(innermost.hooks.useCount, 2u) << "the outer and the inner call to the first thread";
    EXPECT_EQ(HooksOfThread(first.Id()).useCount, 0u);
    EXPECT_EQ(HooksOfThread(second.Id()).useCount, 0u);
}

// A call queued for a thread while that thread runs a step (its hooks do not run again until the
// step returns) runs once the step waits for a call of its own, not after the step.
TEST_F(ThreadCallTest, ACallQueuedBeforeTheTargetStartsWaitingRunsWhileItWaits)
{
    SetStartWaitTimeout(kLongWait);
    GuiThread target(Apartment::SingleThreaded);
    GuiThread other(Apartment::SingleThreaded);
    Event queuedRan;
    bool queued = false, outer = false, ranMeanwhile = false;
    std::thread queueing;
    // Runs on the target thread and keeps it busy while a third thread queues a call for it.
    auto onTarget = [&] {
        queueing = std::thread([&] { queued = RunStepOnThread(target.Id(), [&] { queuedRan.Set(); }); });
        // Makes sure the call is in the queue before the target begins to wait. The wait therefore
        // has to serve calls that were already there, not only those that arrive later.
        ASSERT_TRUE(zpFixtures::WaitUntil([&] { return PendingCallsOfThread(target.Id()) == 1; }));
        // The step on the other thread waits for the queued call, which can run only if the target
        // serves it during this very wait. The limit of 2000 ms turns a missed call into a false
        // flag and not a deadlock.
        outer = RunStepOnThread(other.Id(), [&] { ranMeanwhile = queuedRan.Wait(2000); });
    };
    EXPECT_TRUE(RunStepOnThread(target.Id(), onTarget));
    queueing.join();
    EXPECT_TRUE(outer);
    EXPECT_TRUE(queued);
    EXPECT_TRUE(ranMeanwhile) << "the queued call waited until the step had returned";
}

TEST_F(ThreadCallTest, WindowThreadCall)
{
    SetStartWaitTimeout(kLongWait);
    GuiThread gui;
    HWND child = nullptr;
    // A window belongs to the thread that creates it, so the child has to be made on the GUI
    // thread for its calls to be routed there.
    gui.Run([&] {
        child = CreateWindowExW(0, L"STATIC", L"child", WS_CHILD, 0, 0, 10, 10, gui.Window(), nullptr, nullptr,
                                nullptr);
    });
    ASSERT_NE(child, nullptr);
    HWND gone = nullptr;
    // Gives a handle that was once valid and no longer names a window, a different case from a
    // null handle.
    gui.Run([&] {
        gone = CreateWindowExW(0, L"STATIC", L"gone", WS_CHILD, 0, 0, 10, 10, gui.Window(), nullptr, nullptr, nullptr);
        DestroyWindow(gone);
    });

    struct Case {
        const char* label;
        HWND window;
        bool runs;
    };
    const Case cases[] = {
        {"null window", nullptr, false},
        {"destroyed window", gone, false},
        {"top-level window", gui.Window(), true},
        {"child window", child, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StepTrace trace;
        auto step = [&] { trace.Record(); };
        // Without a usable window the thread is reported as 0. The trace further down also stays 0
        // then, because the step must not run.
        EXPECT_EQ(WindowStepThread(c.window), c.runs ? gui.Id() : 0u);
        EXPECT_EQ(RunStepOnWindowThread(c.window, step), c.runs);
        EXPECT_EQ(trace.thread, c.runs ? gui.Id() : 0u);
    }

    struct Pair {
        void* first = nullptr;
        void* second = nullptr;
        DWORD thread = 0;
    } seen;
    int a = 0, b = 0;
    // The step below has no captures, so that it can be passed as a plain function. It can use a
    // static variable without capturing it, and through this pointer it reaches the local result.
    static Pair* target;
    target = &seen;
    EXPECT_TRUE(RunOnWindowThread(
        child,
        [](void* first, void* second) {
            target->first = first;
            target->second = second;
            target->thread = GetCurrentThreadId();
        },
        &a, &b));
    // Comparing the addresses in order shows that both arguments arrive unchanged and are not
    // swapped.
    EXPECT_EQ(seen.first, &a);
    EXPECT_EQ(seen.second, &b);
    EXPECT_EQ(seen.thread, gui.Id());
}

TEST_F(ThreadCallTest, FindProcessWindow)
{
    GuiThread gui;
    HWND child = nullptr;
    gui.Run([&] {
        child = CreateWindowExW(0, L"STATIC", L"child", WS_CHILD, 0, 0, 10, 10, gui.Window(), nullptr, nullptr,
                                nullptr);
    });
    struct Case {
        const char* label;
        HWND window;
        HWND expected;
    };
    // A window of this process comes back as it was given, a child included: it is not replaced by
    // its top-level parent. Null and a window of another process both give null.
    const Case cases[] = {
        {"null", nullptr, nullptr},
        {"own child", child, child},
        {"own top-level window", gui.Window(), gui.Window()},
        {"desktop of another process", GetDesktopWindow(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FindProcessWindow(c.window), c.expected);
    }
}

TEST_F(ThreadCallTest, FindMainWindowPrefersVisibleWindowsWithoutPopupStyle)
{
    // The windows belong to the test's own thread and are shown without being activated, so they
    // are visible to the search but do not take the focus.
    auto make = [](DWORD style) {
        HWND w = CreateWindowExW(0, L"STATIC", L"top", style, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(w, SW_SHOWNOACTIVATE);
        return UniqueWindow(w);
    };
    UniqueWindow popup = make(WS_POPUP);
    UniqueWindow main = make(WS_OVERLAPPED);
    // The pop-up is visible too and was created first, so the answer depends on the style and not
    // on age or visibility alone.
    EXPECT_EQ(FindMainWindow(), main.Get());
    UniqueWindow later = make(WS_OVERLAPPED);
    EXPECT_EQ(FindMainWindow(), main.Get()) << "remembered while visible";
    // Hiding the remembered window must make the search start afresh, although its handle is still
    // valid.
    ShowWindow(main.Get(), SW_HIDE);
    EXPECT_EQ(FindMainWindow(), later.Get());
    later.Reset();
    main.Reset();
    EXPECT_EQ(FindMainWindow(), popup.Get()) << "only a pop-up is left";
    popup.Reset();
    // Holds only while the process has no other window that qualifies, so a window left over from
    // elsewhere would show up here.
    EXPECT_EQ(FindMainWindow(), nullptr);
}

TEST_F(ThreadCallTest, ApartmentKindIsReadWithoutInitialisingCom)
{
    struct Case {
        const char* label;
        Apartment apartment;
        ApartmentKind expected;
    };
    const Case cases[] = {
        {"no COM", Apartment::None, ApartmentKind::None},
        {"single-threaded", Apartment::SingleThreaded, ApartmentKind::SingleThreaded},
        {"multithreaded", Apartment::MultiThreaded, ApartmentKind::MultiThreaded},
    };
    // Keeps the process's multithreaded apartment alive: a thread without COM then belongs to
    // it implicitly, and still counts as having none of its own.
    Event mtaUp, mtaDone;
    std::thread mta([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        mtaUp.Set();
        mtaDone.Wait();
        CoUninitialize();
    });
    ASSERT_TRUE(mtaUp.Wait());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ApartmentKind kind = ApartmentKind::Unknown;
        HRESULT initialiseAfter = E_FAIL;
        // The apartment is a property of the thread, so each case uses a new one. Joining it at
        // once makes the two results safe to read.
        std::thread([&] {
            if (c.apartment != Apartment::None) {
                CoInitializeEx(nullptr, c.apartment == Apartment::SingleThreaded ? COINIT_APARTMENTTHREADED
                                                                                 : COINIT_MULTITHREADED);
            }
            kind = GetApartmentKind();
            // CoInitializeEx returns S_OK only for the first initialisation on a thread; S_FALSE
            // or RPC_E_CHANGED_MODE would mean that COM was already set up there. S_OK thus shows
            // that the query changed nothing.
            if (c.apartment == Apartment::None) initialiseAfter = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            // Balances exactly one initialisation in each case: the one before the query, or for
            // the case without COM the one after it.
            CoUninitialize();
        }).join();
        EXPECT_EQ(kind, c.expected);
        if (c.apartment == Apartment::None) {
            EXPECT_EQ(initialiseAfter, S_OK) << "the query initialised COM";
        }
    }
    mtaDone.Set();
    mta.join();
}

TEST_F(ThreadCallTest, MessagePumpingWait)
{
    Event signalled, unsignalled;
    signalled.Set();
    // Created signalled, so the wait would succeed if it still reached the event. The handle is
    // closed before use, and that failure is expected as WAIT_TIMEOUT, not WAIT_FAILED.
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    CloseHandle(closed);
    struct Case {
        const char* label;
        HANDLE handle;
        DWORD expected;
    };
    const Case cases[] = {
        {"signalled", signalled.Get(), WAIT_OBJECT_0},
        {"time-out", unsignalled.Get(), WAIT_TIMEOUT},
        {"null handle", nullptr, WAIT_TIMEOUT},
        {"closed handle", closed, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MessagePumpingWait(c.handle, 20), c.expected);
    }
}

// In a child process: "AcroRd32.exe" is loaded before the first thread call.
TEST(ThreadCallChild, DISABLED_DirectCallModeRunsStepsOnTheCallingThread)
{
    // Has to come before the first thread call, because that call settles the mode.
    ASSERT_NE(LoadLibraryW((zpTest::ProgramDirectory() + L"AcroRd32.exe").c_str()), nullptr);
    EXPECT_FALSE(DirectCallModeOn()) << "undecided counts as off";
    GuiThread gui;
    // Until a call has settled the mode, the query still names the window's own thread. After the
    // call below it names the calling thread.
    EXPECT_EQ(WindowStepThread(gui.Window()), gui.Id()) << "reading the mode does not decide it";
    EXPECT_FALSE(DirectCallModeOn());
    StepTrace trace;
    auto step = [&] { trace.Record(); };
    EXPECT_TRUE(RunStepOnThread(gui.Id(), step));
    EXPECT_EQ(trace.thread, GetCurrentThreadId());
    EXPECT_EQ(trace.hooks.useCount, 0u);
    // The call itself switched the mode on: the same query gave false just before it.
    EXPECT_TRUE(DirectCallModeOn());
    EXPECT_EQ(WindowStepThread(gui.Window()), GetCurrentThreadId());
    EXPECT_TRUE(RunStepOnWindowThread(gui.Window(), step));
    EXPECT_EQ(trace.thread, GetCurrentThreadId());
}

TEST_F(ThreadCallTest, DirectCallModeWhenAcroRd32IsLoaded)
{
    // Needs its own process, since other tests here count on the mode being off. Googletest skips
    // names that begin with DISABLED_ in normal runs, so the child runs only when it is started by
    // name, and exit code 0 means that it passed.
    EXPECT_EQ(zpTest::RunThisProgram(L"ThreadCallChild.DISABLED_DirectCallModeRunsStepsOnTheCallingThread", L""), 0);
}

// Many callers against several GUI threads, with a start-wait time-out so short that calls
// are withdrawn while the targets take them. Every call must either have run exactly once and
// report true, or never run and report false; none may hang.
TEST_F(ThreadCallTest, StressConcurrentCallsAndWithdrawals)
{
    constexpr int kRounds = 5;
    constexpr int kCallers = 4;
    constexpr int kCallsPerCaller = 150;
    GuiThread sta(Apartment::SingleThreaded);
    GuiThread mta(Apartment::MultiThreaded);
    GuiThread plain(Apartment::None);
    const DWORD targets[] = {sta.Id(), mta.Id(), plain.Id()};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Rounds 1 and 3 race with a time-out of 1 ms; rounds 0, 2 and 4 use the long one, so that
        // nothing should be withdrawn.
        const bool racing = round % 2 == 1;
        SetStartWaitTimeout(racing ? 1 : kLongWait);
        // A counter and not a flag, so that a step that runs twice shows up as 2.
        std::vector<std::atomic<int>> runs(kCallers * kCallsPerCaller);
        // Holds char and not bool because the callers write neighbouring elements at the same
        // time. A vector of bool packs them into shared storage, where such writes would be a data
        // race.
        std::vector<char> results(runs.size());
        std::vector<std::thread> callers;
        for (int c = 0; c < kCallers; ++c) {
            callers.emplace_back([&, c] {
                // Odd callers wait from the multithreaded apartment and even ones without COM, so
                // both kinds of waiting thread are exercised.
                if (c % 2) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                for (int i = 0; i < kCallsPerCaller; ++i) {
                    // Gives each call its own slot: caller 2, call 5 gets 2 * 150 + 5 = 305. Since
                    // (2 + 5) % 3 is 1, that call goes to the second target.
                    const int id = c * kCallsPerCaller + i;
                    auto step = [&runs, id] { ++runs[id]; };
                    results[id] = RunStepOnThread(targets[(c + i) % 3], step);
                }
                if (c % 2) CoUninitialize();
            });
        }
        for (auto& caller : callers) caller.join();
        // Set back before the flush, which could itself be withdrawn under the 1 ms time-out.
        SetStartWaitTimeout(kLongWait);
        // Lets every target pump through what is left in its queue.
        for (DWORD target : targets) {
            auto flush = [] {};
            EXPECT_TRUE(RunStepOnThread(target, flush));
        }
        int completed = 0, mismatched = 0;
        for (size_t id = 0; id < runs.size(); ++id) {
            completed += results[id];
            // A completed call must have run once and a withdrawn one not at all. A step that ran
            // although its call returned false gives 1 against 0, and one that ran twice gives 2
            // against 1.
            mismatched += runs[id] != (results[id] ? 1 : 0);
        }
        EXPECT_EQ(mismatched, 0);
        // How many calls get through in a racing round depends on timing, so only the other rounds
        // can demand all 4 * 150 = 600.
        if (!racing) {
            EXPECT_EQ(completed, kCallers * kCallsPerCaller);
        }
        for (DWORD target : targets) {
            EXPECT_EQ(HooksOfThread(target).useCount, 0u);
            EXPECT_EQ(PendingCallsOfThread(target), 0u);
        }
    }
}
