#pragma once
// Test support: fixture bases that fail a test which leaves objects of this module alive
// (BaseKF::ModuleLockCount() back to its value at the start) and, where the test thread plays
// in an apartment of its own, join it for the test only.

#include <gtest/gtest.h>
#include <objbase.h>

#include "base/module_lock.h"

namespace zpTest {

class LeakCheckedTest : public ::testing::Test {
protected:
    void SetUp() override { locksBefore_ = BaseKF::ModuleLockCount(); }
    void TearDown() override { EXPECT_EQ(BaseKF::ModuleLockCount(), locksBefore_) << "objects leaked"; }

    LONG LocksBefore() const noexcept { return locksBefore_; }

private:
    LONG locksBefore_ = 0;
};

// The test thread is in an apartment of the model for the test; the leak check runs before it
// leaves.
template <COINIT Model>
class ApartmentTest : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitializeEx(nullptr, Model), S_OK);
        LeakCheckedTest::SetUp();
    }
    void TearDown() override
    {
        LeakCheckedTest::TearDown();
        CoUninitialize();
    }
};

}  // namespace zpTest
