// Giving up references to foreign objects whose Release faults (an application's accessible
// object may): the fault costs the reference it dropped and reaches no caller, whichever holder
// gives the reference up. Not tested here: faults in the other members of foreign objects (the
// guarded calls' tests).

#include <gtest/gtest.h>
#include <windows.h>

#include "base/automation.h"
#include "base/com_object.h"
#include "base/com_ptr.h"
#include "tests/support/inert_dispatch.h"
#include "tests/support/leak_checked_test.h"

using namespace BaseKF;

namespace {

// Read through a volatile so the compiler cannot see the null and emit a trap instead.
volatile int* volatile g_nowhere = nullptr;

// Drops the reference, then faults, except in the release of the last reference (which frees
// the object).
class FaultingRelease : public ObjectRoot, public Implements<zpTest::InertDispatchFace> {
public:
    ULONG InternalRelease() noexcept
    {
        const ULONG left = ObjectRoot::InternalRelease();
        if (left > 0) *g_nowhere = 0x0BAD;
        return left;
    }

    using InterfaceEntries = Implements::Map;
};

using ForeignRelease = zpTest::LeakCheckedTest;

}  // namespace

TEST_F(ForeignRelease, AFaultingReleaseCostsTheReferenceAndReachesNoCaller)
{
    struct Case {
        const char* label;
        // Gives up the one reference it is handed.
        void (*giveUp)(IDispatch* object);
    };
    const Case cases[] = {
        {"ComPtr going", [](IDispatch* object) { ComPtr<IDispatch>::Attach(object); }},
        {"ComPtr reset", [](IDispatch* object) { ComPtr<IDispatch>::Attach(object).Reset(); }},
        {"ScopedVariant of VT_DISPATCH going",
         [](IDispatch* object) { ScopedVariant::AttachInterface(VT_DISPATCH, object); }},
        {"ScopedVariant of VT_UNKNOWN reset",
         [](IDispatch* object) { ScopedVariant::AttachInterface(VT_UNKNOWN, object).Reset(); }},
        {"VariantArray going",
         [](IDispatch* object) {
             VariantArray slots(2);
             slots[1].vt = VT_DISPATCH;
             slots[1].pdispVal = object;
         }},
        {"VARIANT cleared",
         [](IDispatch* object) {
             VARIANT value;
             value.vt = VT_DISPATCH;
             value.pdispVal = object;
             ClearVariant(value);
             EXPECT_EQ(value.vt, VT_EMPTY);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto object = MakeObject<FaultingRelease>();
        object->AddRef();
        c.giveUp(object.Get());
        // The reference handed over is gone: this release is the last one.
        EXPECT_EQ(object.Detach()->Release(), 0u);
    }
}
