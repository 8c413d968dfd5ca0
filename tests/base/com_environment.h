#pragma once
// Test support: the main thread joins the multithreaded apartment and the connection registry
// exists, as after the plug-in's process attach; a fixture base fails a test that leaks objects.

#include <gtest/gtest.h>
#include <objbase.h>

#include "base/module_lock.h"
#include "plugin/stub_manager.h"

class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        zpOpenAppHook::CreateConnectionRegistry();
    }
    void TearDown() override
    {
        zpOpenAppHook::ReleaseConnectionRegistry();
        CoUninitialize();
    }
};

class LeakCheckedTest : public ::testing::Test {
protected:
    void SetUp() override { locksBefore_ = BaseKF::ModuleLockCount(); }
    void TearDown() override { EXPECT_EQ(BaseKF::ModuleLockCount(), locksBefore_) << "objects leaked"; }

private:
    LONG locksBefore_ = 0;
};
