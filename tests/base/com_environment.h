#pragma once
// Test support: the main thread joins the multithreaded apartment and the connection registry
// exists, as after the plug-in's process attach.

#include <gtest/gtest.h>
#include <objbase.h>

#include "plugin/frame/stub_manager.h"
#include "tests/support/leak_checked_test.h"

namespace zpTest {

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

}  // namespace zpTest
