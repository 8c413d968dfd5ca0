#pragma once
// Shared by the tests that play the engine: the test thread is a multithreaded-apartment
// thread, as the engine's threads are, and the plug-in's objects must all be gone at the end.

#include <gtest/gtest.h>

#include <objbase.h>

#include "base/module_lock.h"

class EngineThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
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
