// The exception guard against real faults: writes through a null pointer, raised software
// exceptions, C++ exceptions, on several threads at once. Not tested here: faults in the
// plug-in's own code outside a guard (they are meant to crash).

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/seh_guard.h"

namespace {

// Kept out of line so that the fault arises one call below the guarded step, in a frame of its
// own. The volatile store has to be made even though nothing reads the value back.
__attribute__((noinline)) void WriteThroughNull(void* target)
{
    *static_cast<volatile int*>(target) = 42;
}

void FaultingStep(void*)
{
    WriteThroughNull(nullptr);
}

struct Counter {
    int calls = 0;
};

// Casts its argument without a check, so it must be given a live Counter; with a null argument the
// step itself would fault.
void CountingStep(void* argument)
{
    ++static_cast<Counter*>(argument)->calls;
}

}  // namespace

TEST(SehGuard, ReturnsTrueWhenTheCallReturns)
{
    Counter counter;
    EXPECT_TRUE(BaseKF::RunGuarded(CountingStep, &counter));
    EXPECT_EQ(counter.calls, 1);
}

TEST(SehGuard, CatchesFaultsAndRaisedErrors)
{
    struct Case {
        const char* label;
        BaseKF::GuardedFunction step;
    };
    const Case cases[] = {
        {"access violation", FaultingStep},
        {"raised error", [](void*) { RaiseException(0xE0001234, 0, 0, nullptr); }},
        {"non-continuable raise", [](void*) { RaiseException(0xC0000025, EXCEPTION_NONCONTINUABLE, 0, nullptr); }},
        {"C++ exception", [](void*) { throw std::runtime_error("provider"); }},
    };
    // Each failing step is followed by a normal one on the same thread, with a fresh counter. A
    // guard that returned false but left the thread's exception handling damaged would show up
    // there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(BaseKF::RunGuarded(c.step, nullptr));
        Counter counter;
        EXPECT_TRUE(BaseKF::RunGuarded(CountingStep, &counter)) << "thread still usable";
        EXPECT_EQ(counter.calls, 1);
    }
}

TEST(SehGuard, LetsInformationalExceptionsPass)
{
    // OutputDebugStringA works by raising an exception that is handled within the system. The
    // guard must let it through and report true, since the call does return normally.
    EXPECT_TRUE(BaseKF::RunGuarded([](void*) { OutputDebugStringA("guarded debug output\n"); }, nullptr));
}

TEST(SehGuard, InnerGuardCatchesFirstAndOuterGoesOn)
{
    struct State {
        bool inner = true;
        int after = 0;
    } state;
    // The inner fault is used up by the inner guard, so the outer step runs on to its end. The
    // flag starts as true and can only turn false through the inner result; the count of 1 shows
    // that execution resumed right behind the inner call.
    const bool outer = BaseKF::RunGuarded(
        [](void* p) {
            auto* s = static_cast<State*>(p);
            s->inner = BaseKF::RunGuarded(FaultingStep, nullptr);
            ++s->after;
        },
        &state);
    EXPECT_TRUE(outer);
    EXPECT_FALSE(state.inner);
    EXPECT_EQ(state.after, 1);
}

TEST(SehGuard, LeavesTheExceptionChainAsItWas)
{
    NT_TIB* tib = nullptr;
    // On 32-bit x86 the word at fs:0x18 holds the address of the thread's own information block,
    // whose ExceptionList is the head of its handler chain.
    asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
    auto* before = tib->ExceptionList;
    BaseKF::RunGuarded(FaultingStep, nullptr);
    // After a fault the guard is left by another way than after a normal return, so the chain is
    // compared after each of the two.
    EXPECT_EQ(tib->ExceptionList, before);
    Counter counter;
    BaseKF::RunGuarded(CountingStep, &counter);
    EXPECT_EQ(tib->ExceptionList, before);
}

TEST(SehGuard, ManyFaultsOnSeveralThreadsAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kFaultsPerThread = 500;
    std::atomic<int> caught{0};
    std::atomic<int> completed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kFaultsPerThread; ++i) {
                // Worker threads only count; the checks wait until all have joined. With 4 threads
                // of 500 rounds both totals must be 2000, so a single missed fault or failed call
                // after one is noticed.
                if (!BaseKF::RunGuarded(FaultingStep, nullptr)) ++caught;
                Counter counter;
                if (BaseKF::RunGuarded(CountingStep, &counter) && counter.calls == 1) ++completed;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(caught.load(), kThreads * kFaultsPerThread);
    EXPECT_EQ(completed.load(), kThreads * kFaultsPerThread);
}
