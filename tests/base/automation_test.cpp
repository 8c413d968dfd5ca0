// The automation holders' array of VARIANTs: what it clears and what it leaves alone.
// Not tested here: ScopedVariant and UniqueBstr, which every other test program uses.

#include <gtest/gtest.h>

#include "base/automation.h"
#include "base/com_object.h"
#include "tests/support/leak_checked_test.h"

using namespace zpTest;

using namespace BaseKF;

namespace {

class Counted : public ObjectRoot, public Implements<IUnknown> {
public:
    using InterfaceEntries = Implements::Map;
};

// A slot holding one reference of a new object; the caller keeps one of its own.
ComPtr<IUnknown> PutObject(VARIANT& slot)
{
    ComPtr<IUnknown> object(MakeObject<Counted>()->Identity());
    slot.vt = VT_UNKNOWN;
    slot.punkVal = object.Get();
    object->AddRef();
    return object;
}

ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

using VariantArrayTest = LeakCheckedTest;

}  // namespace

TEST_F(VariantArrayTest, SlotsStartEmptyAndAreClearedWhenTheArrayGoes)
{
    ComPtr<IUnknown> object;
    {
        VariantArray slots(3);
        ASSERT_EQ(slots.Size(), 3u);
        for (const VARIANT& slot : slots) EXPECT_EQ(slot.vt, VT_EMPTY);
        object = PutObject(slots[1]);
        EXPECT_EQ(References(object.Get()), 2u);
    }
    EXPECT_EQ(References(object.Get()), 1u) << "the slot's reference was released";
}

TEST_F(VariantArrayTest, AbandonedSlotsAreFreedWithoutClearing)
{
    ComPtr<IUnknown> object;
    {
        VariantArray slots(2);
        object = PutObject(slots[0]);
        slots.Abandon();
        EXPECT_EQ(slots.Size(), 0u);
    }
    ASSERT_EQ(References(object.Get()), 2u) << "an abandoned slot is not released";
    object->Release();
}
