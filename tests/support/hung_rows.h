#pragma once
// Tables of engine calls made while a window's GUI thread does not pump: each row's call must
// give its failure within the start-wait time-out plus a margin, no withdrawn step may reach
// the provider afterwards, and the same call must work again once the thread pumps.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/automation.h"
#include "fixtures/element.h"
#include "fixtures/fixture_window.h"
#include "tests/support/engine_call.h"

namespace zpTest {

// What the tables set the call time-out option to.
inline constexpr LONG kHungTimeoutMs = 300;
// What a call may take beyond the time-out on a loaded machine; a call that waits for the
// thread instead is held until the test lets the thread pump again.
inline constexpr DWORD kHungMarginMs = 2000;

// A call prepared while the thread pumps, what it gives while the thread does not, and what
// it gives once the thread pumps again.
struct HungRow {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT whileHung;
    HRESULT later = S_OK;
};

// S_OK when an answer was found, S_FALSE when not: for members that answer with a value.
inline HRESULT Found(bool found) { return found ? S_OK : S_FALSE; }

// A member with one out value, called with a fresh value each time.
template <class T, class F>
std::function<HRESULT()> WithOut(F call)
{
    return [call] {
        T value{};
        return call(&value);
    };
}
template <class F>
std::function<HRESULT()> WithText(F call)
{
    return [call] {
        BaseKF::UniqueBstr text;
        return call(text.Put());
    };
}
template <class F>
std::function<HRESULT()> WithVariant(F call)
{
    return [call] {
        BaseKF::ScopedVariant value;
        return call(value.Ptr());
    };
}

// Every provider call that root's subtree has received.
inline long ProviderCalls(const zpFixtures::Element& root)
{
    long calls = 0;
    for (int m = 0; m < zpFixtures::kMemberCount; ++m) calls += root.SubtreeCalls(static_cast<zpFixtures::Member>(m));
    return calls;
}

// Runs each row on an engine thread of its own while the window's thread does not pump;
// provider is the window's tree, whose calls are counted.
inline void RunHungRows(const std::vector<HungRow>& rows, zpFixtures::FixtureWindow& window,
                        const zpFixtures::Element& provider)
{
    for (const HungRow& row : rows) {
        SCOPED_TRACE(row.name);
        const long callsBefore = ProviderCalls(provider);
        window.PausePumping();
        const DWORD start = GetTickCount();
        {
            EngineCall hung(row.call);
            const bool returned = hung.Wait(kHungTimeoutMs + kHungMarginMs);
            const DWORD elapsed = GetTickCount() - start;
            EXPECT_TRUE(returned) << "held " << elapsed << " ms by a thread that does not pump";
            window.ResumePumping();
            hung.Wait(INFINITE);
            EXPECT_EQ(hung.Result(), row.whileHung);
        }
        // The thread handles what was posted to it meanwhile; a withdrawn step stays away.
        window.Run([] {});
        Sleep(50);
        window.Run([] {});
        EXPECT_EQ(ProviderCalls(provider), callsBefore) << "a withdrawn step reached the provider";
        EXPECT_EQ(row.call(), row.later) << "once the thread pumps again";
    }
}

}  // namespace zpTest
