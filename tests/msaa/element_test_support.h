#pragma once
// Shared by the tests of element-reading functions: an apartment on the test thread, in which
// the provider kit's objects are used directly, and the leak check of the plug-in's objects.

#include <gtest/gtest.h>

#include <objbase.h>

#include "base/module_lock.h"

class ElementTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        liveObjects_ = BaseKF::ModuleLockCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(BaseKF::ModuleLockCount(), liveObjects_);
        CoUninitialize();
    }

private:
    LONG liveObjects_ = 0;
};
