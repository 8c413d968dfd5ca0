#pragma once
// Shared by the legacy model's tests: the apartments the test thread plays in, the legacy
// switches set for one test, a window whose GUI thread stops pumping, and script calls through
// IDispatch by member name.

#include <gtest/gtest.h>
#include <oaidl.h>

#include <string>
#include <vector>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/thread_calls/window_thread_call.h"
#include "fixtures/fixture_window.h"
#include "legacy/legacy_switches.h"
#include "tests/support/leak_checked_test.h"

namespace zpTest {

// Kit objects used directly on the test thread.
using DirectTest = ApartmentTest<COINIT_APARTMENTTHREADED>;
// The test thread plays an engine thread; kit objects live on their windows' GUI threads.
using EngineTest = ApartmentTest<COINIT_MULTITHREADED>;

// The legacy switches for one scope; back to no native synchronisation and no limit after.
class ScopedLegacySwitches {
public:
    ScopedLegacySwitches(bool nativeSynchronisation, LONG maxChildCount) noexcept
    {
        zpMSAAHook::SetLegacySwitches(nativeSynchronisation, maxChildCount);
    }
    ~ScopedLegacySwitches() { zpMSAAHook::SetLegacySwitches(false, -1); }
    ScopedLegacySwitches(const ScopedLegacySwitches&) = delete;
    ScopedLegacySwitches& operator=(const ScopedLegacySwitches&) = delete;
};

// The window's GUI thread stops pumping for one scope, with a short start-wait time-out: a
// step for it cannot run, so whether a call needed it shows.
class PausedWindow {
public:
    explicit PausedWindow(zpFixtures::FixtureWindow& window) : window_(window)
    {
        BaseKF::SetStartWaitTimeout(200);
        window_.PausePumping();
    }
    ~PausedWindow()
    {
        window_.ResumePumping();
        BaseKF::SetStartWaitTimeout(3000);
    }
    PausedWindow(const PausedWindow&) = delete;
    PausedWindow& operator=(const PausedWindow&) = delete;

private:
    zpFixtures::FixtureWindow& window_;
};

// A script's call of a member by name: GetIDsOfNames, then Invoke with the arguments in
// script order. The HRESULT of Invoke is in hr.
BaseKF::ScopedVariant Call(IDispatch* object, const wchar_t* member, WORD flags,
                           const std::vector<BaseKF::ScopedVariant>& arguments, HRESULT& hr);

// A property read that must succeed.
BaseKF::ScopedVariant Get(IDispatch* object, const wchar_t* member,
                          const std::vector<BaseKF::ScopedVariant>& arguments = {});
// A property read that must give an object; null (and a test failure) otherwise.
BaseKF::ComPtr<IDispatch> GetObject(IDispatch* object, const wchar_t* member,
                                    const std::vector<BaseKF::ScopedVariant>& arguments = {});
std::wstring GetText(IDispatch* object, const wchar_t* member);

}  // namespace zpTest
