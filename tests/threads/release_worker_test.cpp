// The release worker with real registrations in the global interface table: revocation on the
// owner thread (through the element references' release hook), with that thread's message
// filter taken away for the duration and put back; revocation on the worker's own thread when
// no owner is named or the owner is gone; synchronous revocation once the worker is stopped;
// every item waiting in the queue taken at once, in one window-thread call per owner thread and
// in posting order; items that keep coming gathered into few calls, for a limited time; and, in
// child processes started with the switches, synchronous release and the alternative mode that
// leaves cookies registered. Not tested here: the pin on the plug-in's DLL (a test program pins
// itself) and the start from Initialize (the plug-in's lifecycle tests).

#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "base/com_object.h"
#include "base/global_interface_table.h"
#include "base/thread_calls/window_thread_call.h"
#include "fixtures/hop_counter.h"
#include "msaa/release_hook.h"
#include "plugin/services/release_worker.h"
#include "tests/support/inert_dispatch.h"
#include "tests/support/leak_checked_test.h"
#include "fixtures/gui_thread.h"
#include "tests/support/this_program.h"

using namespace zpTest;

using namespace zpMSAA;

using namespace BaseKF;
using zpOpenAppHook::QueueRelease;
using zpOpenAppHook::ReleaseWorkerRunning;
using zpOpenAppHook::StartReleaseWorker;
using zpOpenAppHook::StopReleaseWorker;
using zpFixtures::Apartment;
using zpFixtures::Event;
using zpFixtures::GuiThread;

namespace {

// What the release of a registered object showed about the thread that released it.
struct ReleaseObservation {
    Event released;
    DWORD thread = 0;
    int sequence = 0;  // among all releases of the program
    ApartmentKind apartment = ApartmentKind::Unknown;
    bool messageFilterPresent = false;
};

class Probe : public ObjectRoot, public Implements<InertDispatchFace> {
public:
    explicit Probe(ReleaseObservation* seen) : seen_(seen) {}
    void FinalRelease()
    {
        static std::atomic<int> releases{0};
        seen_->sequence = ++releases;
        seen_->thread = GetCurrentThreadId();
        seen_->apartment = GetApartmentKind();
        if (seen_->apartment == ApartmentKind::SingleThreaded) {
            IMessageFilter* current = nullptr;
            if (SUCCEEDED(CoRegisterMessageFilter(nullptr, &current)) && current) {
                seen_->messageFilterPresent = true;
                CoRegisterMessageFilter(current, nullptr);
                current->Release();
            }
        }
        seen_->released.Set();
        ObjectRoot::FinalRelease();
    }

    using InterfaceEntries = Implements::Map;

private:
    ReleaseObservation* seen_;
};

class Filter : public ObjectRoot, public Implements<IMessageFilter> {
public:
    STDMETHODIMP_(DWORD) HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override { return SERVERCALL_ISHANDLED; }
    STDMETHODIMP_(DWORD) RetryRejectedCall(HTASK, DWORD, DWORD) override { return DWORD(-1); }
    STDMETHODIMP_(DWORD) MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }
    using InterfaceEntries = Implements::Map;
};

// Registers a new probe from the owner's thread (or the calling thread) and keeps no
// reference: the table holds the only one.
DWORD RegisterProbe(ReleaseObservation& seen, GuiThread* owner = nullptr)
{
    auto probe = MakeObject<Probe>(&seen);
    DWORD cookie = 0;
    auto registration = [&] { GitRegister(static_cast<IDispatch*>(probe.Get()), IID_IDispatch, &cookie); };
    if (owner) {
        owner->Run(registration);
    } else {
        registration();
    }
    return cookie;
}

class ReleaseWorkerTest : public ApartmentTest<COINIT_MULTITHREADED> {
protected:
    void SetUp() override
    {
        ApartmentTest::SetUp();
        timeoutBefore_ = StartWaitTimeout();
        StartReleaseWorker();
    }
    void TearDown() override
    {
        SetStartWaitTimeout(timeoutBefore_);
        // A probe signals from its final release, a moment before its destructor gives its
        // module lock back on the worker's thread.
        for (int i = 0; i < 200 && ModuleLockCount() != LocksBefore(); ++i) Sleep(10);
        // A worker left running would serve the later tests' releases and still run while the
        // program's static objects go at exit: the pin that holds back the plug-in's unload
        // does not hold back a program's exit.
        StopReleaseWorker();
        ApartmentTest::TearDown();
    }

private:
    DWORD timeoutBefore_ = 0;
};

}  // namespace

TEST_F(ReleaseWorkerTest, RevokesOnTheOwnerThreadWithoutItsMessageFilterAndPutsTheFilterBack)
{
    ASSERT_TRUE(ReleaseWorkerRunning());
    GuiThread owner(Apartment::SingleThreaded);
    auto filter = MakeObject<Filter>();
    owner.Run([&] {
        IMessageFilter* previous = nullptr;
        CoRegisterMessageFilter(filter.Get(), &previous);
        if (previous) previous->Release();
    });
    ReleaseObservation seen;
    const DWORD cookie = RegisterProbe(seen, &owner);
    ASSERT_NE(cookie, 0u);

    MSAARelease(owner.Id(), cookie, nullptr);
    ASSERT_TRUE(seen.released.Wait());
    EXPECT_EQ(seen.thread, owner.Id());
    EXPECT_EQ(seen.apartment, ApartmentKind::SingleThreaded);
    EXPECT_FALSE(seen.messageFilterPresent) << "the filter was taken away for the revocation";

    IMessageFilter* current = nullptr;
    owner.Run([&] { CoRegisterMessageFilter(nullptr, &current); });
    EXPECT_EQ(current, static_cast<IMessageFilter*>(filter.Get())) << "the owner's filter is back";
    if (current) current->Release();
}

TEST_F(ReleaseWorkerTest, RevokesAtOnceWhenReleasedOnTheOwnerThread)
{
    ASSERT_TRUE(ReleaseWorkerRunning());
    GuiThread owner(Apartment::SingleThreaded);
    ReleaseObservation seen;
    const DWORD cookie = RegisterProbe(seen, &owner);
    ASSERT_NE(cookie, 0u);
    bool revokedBeforeReturn = false;
    owner.Run([&] {
        MSAARelease(owner.Id(), cookie, nullptr);
        revokedBeforeReturn = seen.released.Wait(0);
    });
    EXPECT_TRUE(revokedBeforeReturn) << "no hop through the worker";
    EXPECT_EQ(seen.thread, owner.Id());
}

TEST_F(ReleaseWorkerTest, RevokesOnTheWorkerThreadWhenNoOwnerCanBeReached)
{
    SetStartWaitTimeout(100);
    DWORD goneThread = 0;
    std::thread([&] { goneThread = GetCurrentThreadId(); }).join();
    struct Case {
        const char* label;
        DWORD owner;
    };
    const Case cases[] = {
        {"no owner named", 0},
        {"owner thread gone", goneThread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReleaseObservation seen;
        const DWORD cookie = RegisterProbe(seen);
        ASSERT_NE(cookie, 0u);
        QueueRelease(c.owner, cookie, nullptr);
        ASSERT_TRUE(seen.released.Wait());
        EXPECT_NE(seen.thread, GetCurrentThreadId());
        EXPECT_EQ(seen.apartment, ApartmentKind::MultiThreaded) << "the worker's own apartment";
    }
}

TEST_F(ReleaseWorkerTest, RevokesOnTheReleasingThreadOnceStopped)
{
    StopReleaseWorker();
    EXPECT_FALSE(ReleaseWorkerRunning());
    GuiThread owner(Apartment::SingleThreaded);
    ReleaseObservation seen;
    const DWORD cookie = RegisterProbe(seen, &owner);
    ASSERT_NE(cookie, 0u);
    MSAARelease(owner.Id(), cookie, nullptr);
    EXPECT_TRUE(seen.released.Wait(0)) << "revoked before the release returned";
    EXPECT_EQ(seen.thread, GetCurrentThreadId());

    StartReleaseWorker();
    EXPECT_TRUE(ReleaseWorkerRunning()) << "a later start runs a new worker";
    ReleaseObservation again;
    QueueRelease(0, RegisterProbe(again), nullptr);
    ASSERT_TRUE(again.released.Wait());
    EXPECT_NE(again.thread, GetCurrentThreadId());
}

TEST_F(ReleaseWorkerTest, ReleasesRacingTheStopAreAllHandled)
{
    constexpr int kThreads = 6;
    constexpr int kReleasesPerThread = 200;
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        StartReleaseWorker();
        ASSERT_TRUE(ReleaseWorkerRunning());
        std::deque<ReleaseObservation> seen(kThreads * kReleasesPerThread);
        std::vector<DWORD> cookies;
        for (auto& observation : seen) cookies.push_back(RegisterProbe(observation));
        std::atomic<int> released{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                for (int i = 0; i < kReleasesPerThread; ++i) {
                    QueueRelease(0, cookies[t * kReleasesPerThread + i], nullptr);
                    ++released;
                }
            });
        }
        go = true;
        while (released < kThreads * kReleasesPerThread / 2) std::this_thread::yield();
        // Every release is either queued before the stop packet, which the ending worker still
        // handles, or revoked by the releasing thread itself: none waits behind the packet.
        StopReleaseWorker();
        for (auto& thread : threads) thread.join();
        int handled = 0;
        const DWORD start = GetTickCount();
        for (auto& observation : seen) {
            const DWORD elapsed = GetTickCount() - start;
            handled += observation.released.Wait(elapsed < 5000 ? 5000 - elapsed : 0) ? 1 : 0;
        }
        EXPECT_EQ(handled, kThreads * kReleasesPerThread);
    }
}

// In a child process: a thread that holds the loader lock (a library's detach releasing an
// object) releases while the worker starts, which loads the plug-in's file once more.
TEST(ReleaseWorkerChild, DISABLED_StartWhileAReleasingThreadIsInsideTheLoader)
{
    using LoaderLock = NTSTATUS(NTAPI*)(ULONG, ULONG*, ULONG_PTR*);
    using LoaderUnlock = NTSTATUS(NTAPI*)(ULONG, ULONG_PTR);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto lockLoader = reinterpret_cast<LoaderLock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    auto unlockLoader =
        reinterpret_cast<LoaderUnlock>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    ASSERT_TRUE(lockLoader && unlockLoader);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        ReleaseObservation seen;
        const DWORD cookie = RegisterProbe(seen);
        Event inLoader;
        std::thread releasing([&] {
            ULONG_PTR magic = 0;
            lockLoader(0, nullptr, &magic);
            inLoader.Set();
            // Long enough for the start to be waiting for the loader.
            Sleep(300);
            QueueRelease(0, cookie, nullptr);
            unlockLoader(0, magic);
        });
        ASSERT_TRUE(inLoader.Wait());
        StartReleaseWorker();
        releasing.join();
        EXPECT_TRUE(ReleaseWorkerRunning());
        EXPECT_TRUE(seen.released.Wait());
        StopReleaseWorker();
    }
    CoUninitialize();
}

TEST(ReleaseWorkerStart, DoesNotWaitForTheLoaderWhileReleasingThreadsWaitForIt)
{
    EXPECT_EQ(zpTest::RunThisProgram(L"ReleaseWorkerChild.DISABLED_StartWhileAReleasingThreadIsInsideTheLoader", L""), 0);
}

// In a child process with "/zpUseSyncMSAAFree" or "-zpUseSyncMSAAFree".
TEST(ReleaseWorkerChild, DISABLED_SynchronousRelease)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    StartReleaseWorker();
    EXPECT_FALSE(ReleaseWorkerRunning());
    {
        GuiThread owner(Apartment::SingleThreaded);
        ReleaseObservation seen;
        MSAARelease(owner.Id(), RegisterProbe(seen, &owner), nullptr);
        EXPECT_TRUE(seen.released.Wait(0));
        EXPECT_EQ(seen.thread, GetCurrentThreadId());
    }
    CoUninitialize();
}

// In a child process with "/zpUseAltMSAAFree" or "-zpUseAltMSAAFree".
TEST(ReleaseWorkerChild, DISABLED_AlternativeModeLeavesCookiesRegistered)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    StartReleaseWorker();
    EXPECT_FALSE(ReleaseWorkerRunning());
    {
        GuiThread owner(Apartment::SingleThreaded);
        ReleaseObservation seen;
        const DWORD cookie = RegisterProbe(seen, &owner);
        MSAARelease(owner.Id(), cookie, nullptr);
        EXPECT_FALSE(seen.released.Wait(200));
        EXPECT_TRUE(GitGet<IDispatch>(cookie)) << "still registered";
        GitRevoke(cookie);
        EXPECT_TRUE(seen.released.Wait());
    }
    CoUninitialize();
}

TEST(ReleaseWorkerSwitches, TakeEffectInAChildProcess)
{
    struct Case {
        const wchar_t* commandLineSwitch;
        const wchar_t* childTest;
    };
    const Case cases[] = {
        {L"/zpUseSyncMSAAFree", L"ReleaseWorkerChild.DISABLED_SynchronousRelease"},
        {L"-zpUseSyncMSAAFree", L"ReleaseWorkerChild.DISABLED_SynchronousRelease"},
        {L"/zpUseAltMSAAFree", L"ReleaseWorkerChild.DISABLED_AlternativeModeLeavesCookiesRegistered"},
        {L"-zpUseAltMSAAFree", L"ReleaseWorkerChild.DISABLED_AlternativeModeLeavesCookiesRegistered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commandLineSwitch);
        EXPECT_EQ(zpTest::RunThisProgram(c.childTest, c.commandLineSwitch), 0);
    }
}

TEST_F(ReleaseWorkerTest, TakesEveryWaitingItemInOneCallPerOwnerThreadInPostingOrder)
{
    ASSERT_TRUE(ReleaseWorkerRunning());
    // The worker waits for a blocked thread while the other items queue up behind it.
    GuiThread blocked(Apartment::SingleThreaded);
    GuiThread first(Apartment::SingleThreaded);
    GuiThread second(Apartment::SingleThreaded);
    ReleaseObservation blockedSeen;
    const DWORD blockedCookie = RegisterProbe(blockedSeen, &blocked);
    constexpr int kPerOwner = 12;
    std::vector<ReleaseObservation> firstSeen(kPerOwner), secondSeen(kPerOwner);
    std::vector<DWORD> firstCookies, secondCookies;
    for (int i = 0; i < kPerOwner; ++i) {
        firstCookies.push_back(RegisterProbe(firstSeen[i], &first));
        secondCookies.push_back(RegisterProbe(secondSeen[i], &second));
    }
    zpFixtures::HopCounter firstHops(first.Id());
    zpFixtures::HopCounter secondHops(second.Id());
    ASSERT_TRUE(firstHops.Installed() && secondHops.Installed());

    blocked.PausePumping();
    QueueRelease(blocked.Id(), blockedCookie, nullptr);
    ASSERT_TRUE(zpFixtures::WaitUntil([&] { return PendingCallsOfThread(blocked.Id()) == 1; }));
    for (int i = 0; i < kPerOwner; ++i) {
        QueueRelease(first.Id(), firstCookies[i], nullptr);
        QueueRelease(second.Id(), secondCookies[i], nullptr);
    }
    blocked.ResumePumping();
    ASSERT_TRUE(blockedSeen.released.Wait());
    EXPECT_EQ(blockedSeen.thread, blocked.Id());

    for (auto* seen : {&firstSeen, &secondSeen}) {
        const DWORD owner = seen == &firstSeen ? first.Id() : second.Id();
        for (int i = 0; i < kPerOwner; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE((*seen)[i].released.Wait());
            EXPECT_EQ((*seen)[i].thread, owner);
            if (i > 0) {
                EXPECT_GT((*seen)[i].sequence, (*seen)[i - 1].sequence) << "posting order";
            }
        }
    }
    // A call may run on a message taken before its wake-up message, which comes after it.
    firstHops.WaitUntilQuiet();
    secondHops.WaitUntilQuiet();
    EXPECT_EQ(firstHops.Hops(), 1) << "one window-thread call for all the items of that thread";
    EXPECT_EQ(secondHops.Hops(), 1);
}

TEST_F(ReleaseWorkerTest, GivesAReferenceBackToItsOwnerThread)
{
    ASSERT_TRUE(ReleaseWorkerRunning());
    SetStartWaitTimeout(100);
    DWORD goneThread = 0;
    std::thread([&] { goneThread = GetCurrentThreadId(); }).join();
    GuiThread owner(Apartment::SingleThreaded);
    struct Case {
        const char* label;
        DWORD owner;
        DWORD releasedOn;  // 0: the worker's thread
    };
    const Case cases[] = {
        {"owner reachable: released there", owner.Id(), owner.Id()},
        {"owner gone: released by the worker", goneThread, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReleaseObservation seen;
        IUnknown* reference = nullptr;
        {
            auto probe = MakeObject<Probe>(&seen);
            reference = static_cast<IDispatch*>(probe.Get());
            reference->AddRef();
        }
        MSAARelease(c.owner, 0, reference);
        ASSERT_TRUE(seen.released.Wait());
        if (c.releasedOn) {
            EXPECT_EQ(seen.thread, c.releasedOn);
        } else {
            EXPECT_NE(seen.thread, GetCurrentThreadId());
            EXPECT_EQ(seen.apartment, ApartmentKind::MultiThreaded) << "the worker's own apartment";
        }
    }
}

TEST_F(ReleaseWorkerTest, ReleasesThatKeepComingGoInFewCalls)
{
    ASSERT_TRUE(ReleaseWorkerRunning());
    // An engine thread releasing a listing's items posts one item after the other; a worker
    // that took only what waits would catch up with it after nearly every item.
    GuiThread owner(Apartment::SingleThreaded);
    constexpr int kItems = 400;
    std::vector<ReleaseObservation> seen(kItems);
    std::vector<DWORD> cookies;
    for (int i = 0; i < kItems; ++i) cookies.push_back(RegisterProbe(seen[i], &owner));
    zpFixtures::HopCounter hops(owner.Id());
    ASSERT_TRUE(hops.Installed());

    LARGE_INTEGER frequency{}, now{}, next{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&next);
    for (int i = 0; i < kItems; ++i) {
        // A quarter of a millisecond apart, about what a window-thread call takes here.
        next.QuadPart += frequency.QuadPart / 4000;
        do {
            QueryPerformanceCounter(&now);
        } while (now.QuadPart < next.QuadPart);
        QueueRelease(owner.Id(), cookies[i], nullptr);
    }
    for (int i = 0; i < kItems; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(seen[i].released.Wait());
        EXPECT_EQ(seen[i].thread, owner.Id());
        if (i > 0) {
            EXPECT_GT(seen[i].sequence, seen[i - 1].sequence) << "posting order";
        }
    }
    hops.WaitUntilQuiet();
    EXPECT_LE(hops.Hops(), kItems / 10) << "the items that follow each other closely go in one batch";
}

TEST_F(ReleaseWorkerTest, ABatchStopsGatheringAtItsLimitWhileReleasesKeepComing)
{
    ASSERT_TRUE(ReleaseWorkerRunning());
    // An engine thread that releases without a pause for far longer than a batch may gather:
    // its first items are given up while it still releases, not once it stops.
    GuiThread owner(Apartment::SingleThreaded);
    constexpr int kItems = 600;  // half a millisecond apart: 300 ms in all
    std::vector<ReleaseObservation> seen(kItems);
    std::vector<DWORD> cookies;
    for (int i = 0; i < kItems; ++i) cookies.push_back(RegisterProbe(seen[i], &owner));

    int postedWhenFirstReleased = -1;
    LARGE_INTEGER frequency{}, now{}, next{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&next);
    for (int i = 0; i < kItems; ++i) {
        next.QuadPart += frequency.QuadPart / 2000;
        do {
            QueryPerformanceCounter(&now);
        } while (now.QuadPart < next.QuadPart);
        QueueRelease(owner.Id(), cookies[i], nullptr);
        if (postedWhenFirstReleased < 0 && seen[0].released.Wait(0)) postedWhenFirstReleased = i;
    }
    for (int i = 0; i < kItems; ++i) ASSERT_TRUE(seen[i].released.Wait()) << i;
    EXPECT_GE(postedWhenFirstReleased, 0) << "the first item waited until the releases stopped";
    EXPECT_LT(postedWhenFirstReleased, kItems / 2);
}

// A GUI thread that ends takes its apartment's registrations with it: its objects are let go,
// and the revocation that comes later fails (the marshal data names an apartment that is gone)
// although the table has taken the entry out. What is counted as held is what the table holds.
TEST_F(ReleaseWorkerTest, ACookieWhoseOwnerThreadHasEndedIsNoLongerCountedOnceRevoked)
{
    ASSERT_TRUE(ReleaseWorkerRunning());
    SetStartWaitTimeout(100);
    const LONG heldBefore = GitCookiesHeld();
    ReleaseObservation seen;
    DWORD cookie = 0;
    DWORD ownerId = 0;
    {
        GuiThread owner(Apartment::SingleThreaded);
        ownerId = owner.Id();
        cookie = RegisterProbe(seen, &owner);
        ASSERT_NE(cookie, 0u);
        EXPECT_EQ(GitCookiesHeld(), heldBefore + 1);
    }
    ASSERT_TRUE(seen.released.Wait()) << "the apartment's end let the object go";
    QueueRelease(ownerId, cookie, nullptr);
    // An item leaves the queue once its cookie has been revoked.
    ASSERT_TRUE(zpFixtures::WaitUntil([] { return zpOpenAppHook::ReleaseQueueLength() == 0; }));
    EXPECT_EQ(GitCookiesHeld(), heldBefore) << "the revoked cookie is still counted";
    EXPECT_EQ(GitRevoke(cookie), E_INVALIDARG) << "the table no longer knows the cookie";
    EXPECT_EQ(GitCookiesHeld(), heldBefore) << "an unknown cookie is not given up twice";
}
