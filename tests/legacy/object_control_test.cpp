// Tests where the windowless control objects' getters read their element: on the pivot
// window's thread whatever the native synchronisation switch (the element's other steps follow
// the switch), an object found at a point (no pivot window) reading where its other steps run,
// a pivot window that is gone not replaced by the main window, and providers that fault while
// the caller is already on the pivot window's thread. Not tested here: the values of a hung thread's
// getters through the real DLL (legacy end-to-end hung-thread table).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/thread_calls/window_thread_call.h"
#include "fixtures/element.h"
#include "fixtures/fixture_window.h"
#include "legacy/msaa_object_control.h"
#include "tests/legacy/legacy_test_support.h"

namespace {

using BaseKF::ComPtr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::FixtureWindow;
using zpFixtures::Location;
using zpFixtures::Member;
using zpFixtures::WindowLayout;
using zpMSAAHook::CzpMSAAObjectWindowlessControl;
using zpTest::PausedWindow;
using zpTest::ScopedLegacySwitches;

// The test thread plays an engine thread; the elements belong to its (multithreaded)
// apartment, so a read on the calling thread does not need a paused GUI thread.
using ControlGetters = zpTest::EngineTest;

ElementPtr Button()
{
    ElementPtr button = Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK");
    button->location = Location{10, 20, 75, 23};
    return button;
}

// A control listed under the pivot window (null: one found at a point).
ComPtr<IzpObjectControl> Control(IAccessible* accessible, HWND pivot)
{
    if (!pivot) return zpMSAAHook::CreateFoundObject(nullptr, accessible, CHILDID_SELF, nullptr).As<IzpObjectControl>();
    const auto control = BaseKF::MakeObject<CzpMSAAObjectWindowlessControl>();
    control->InitListed(zpMSAAHook::MSAAObjectInit{nullptr, nullptr, accessible, CHILDID_SELF, nullptr},
                        CzpMSAAObjectWindowlessControl::Listing{nullptr, pivot, 1, nullptr});
    return control.As<IzpObjectControl>();
}

// A getter that picks its thread, with what it reads for Button() and for a provider whose
// state and location reads fault.
struct Getter {
    const char* label;
    std::function<HRESULT(IzpObjectControl*, LONG&)> read;
    LONG value;
    LONG failing;
};

template <class T>
Getter Read(const char* label, HRESULT (STDMETHODCALLTYPE IzpObjectControl::*member)(T*), LONG value, LONG failing)
{
    const auto read = [member](IzpObjectControl* control, LONG& out) {
        T read{};
        const HRESULT hr = (control->*member)(&read);
        out = static_cast<LONG>(read);
        return hr;
    };
    return Getter{label, read, value, failing};
}

const Getter kGetters[] = {
    Read("Visible", &IzpObjectControl::get_Visible, VARIANT_TRUE, VARIANT_FALSE),
    Read("Left", &IzpObjectControl::get_Left, 10, 0),
    Read("Top", &IzpObjectControl::get_Top, 20, 0),
    Read("Width", &IzpObjectControl::get_Width, 75, 0),
    Read("Height", &IzpObjectControl::get_Height, 23, 0),
    Read("ScreenLeft", &IzpObjectControl::get_ScreenLeft, 10, 0),
    Read("ScreenTop", &IzpObjectControl::get_ScreenTop, 20, 0),
    Read("Enabled", &IzpObjectControl::get_Enabled, VARIANT_TRUE, VARIANT_TRUE),
};

// Every getter answers expected, with Button()'s values when that is S_OK.
void ExpectEveryGetter(IzpObjectControl* control, HRESULT expected)
{
    for (const Getter& getter : kGetters) {
        SCOPED_TRACE(getter.label);
        LONG value = 0;
        EXPECT_EQ(getter.read(control, value), expected);
        if (expected == S_OK) {
            EXPECT_EQ(value, getter.value);
        }
    }
}

// An element step of the same object (Focused put): it follows the native switch.
HRESULT TakeFocus(IzpObjectControl* control) { return control->put_Focused(VARIANT_TRUE); }

TEST_F(ControlGetters, ReadOnThePivotWindowsThreadWhateverTheNativeSwitch)
{
    // The window is also the main window: an object found at a point reads where its other
    // steps run, on the main window's thread unless native synchronisation is on.
    FixtureWindow window(WindowLayout{});
    ASSERT_EQ(BaseKF::FindMainWindow(), window.Hwnd());
    const struct {
        const char* label;
        HWND pivot;
        bool nativeReadsHere;
    } cases[] = {
        {"listed under the window", window.Hwnd(), false},
        {"found at a point", nullptr, true},
    };
    ElementPtr button = Button();
    for (const auto& c : cases) {
        const ComPtr<IzpObjectControl> control = Control(button->Accessible().Get(), c.pivot);
        for (const bool native : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (native ? ", native synchronisation" : ", window threads"));
            const ScopedLegacySwitches switches(native, -1);
            ExpectEveryGetter(control.Get(), S_OK);
            const PausedWindow paused(window);
            ExpectEveryGetter(control.Get(), native && c.nativeReadsHere ? S_OK : RPC_E_TIMEOUT);
            EXPECT_EQ(TakeFocus(control.Get()), native ? S_OK : RPC_E_TIMEOUT);
        }
    }
}

TEST_F(ControlGetters, APivotWindowThatIsGoneIsNotReplacedByTheMainWindow)
{
    FixtureWindow main(WindowLayout{});
    ASSERT_EQ(BaseKF::FindMainWindow(), main.Hwnd());
    HWND gone = nullptr;
    {
        FixtureWindow pivot(WindowLayout{});
        gone = pivot.Hwnd();
    }
    ASSERT_FALSE(IsWindow(gone));
    ElementPtr button = Button();
    const ComPtr<IzpObjectControl> control = Control(button->Accessible().Get(), gone);
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native synchronisation" : "window threads");
        const ScopedLegacySwitches switches(native, -1);
        ExpectEveryGetter(control.Get(), RPC_E_TIMEOUT);
        // The element's other steps fail at once too (or stay here): on the main window's
        // thread they would call into the apartment of a thread that may have ended.
        EXPECT_EQ(TakeFocus(control.Get()), native ? S_OK : RPC_E_TIMEOUT);
    }
}

TEST_F(ControlGetters, AProviderFaultOnThePivotThreadGivesWhatAFailingReadGives)
{
    FixtureWindow pivot(WindowLayout{});
    // The caller is the pivot window's own thread, where the element lives too.
    pivot.Run([&] {
        ElementPtr button = Button();
        button->Inject(Member::State, Fault::AccessViolation);
        button->Inject(Member::Location, Fault::AccessViolation);
        const ComPtr<IzpObjectControl> control = Control(button->Accessible().Get(), pivot.Hwnd());
        for (const Getter& getter : kGetters) {
            SCOPED_TRACE(getter.label);
            LONG value = 0;
            EXPECT_EQ(getter.read(control.Get(), value), S_OK);
            EXPECT_EQ(value, getter.failing);
        }
        EXPECT_GT(button->Calls(Member::State), 0);
        EXPECT_GT(button->Calls(Member::Location), 0);
    });
}

}  // namespace
