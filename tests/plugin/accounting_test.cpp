// The accounting product: the same DLL with the accounting export beside GetModuleIntf. What it
// reads follows what the plug-in holds: a listing holds objects and global-interface-table
// cookies and a GUI thread's hooks only while a call runs; once everything is released and
// Finalize called, every figure is back to nothing but the resident objects.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/automation.h"
#include "fixtures/fixture_window.h"
#include "host/host_object.h"
#include "host/plugin_loader.h"
#include "plugin/accounting.h"
#include "test_paths.h"
#include "tests/support/leak_checked_test.h"
#include "zpMSAAAppHook.h"

namespace {

using namespace zpTest;

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using zpFixtures::Element;
using zpFixtures::ElementPtr;

constexpr GUID kClassPatternOption = {0x113608F6, 0x48E7, 0x4F3E, {0x9C, 0x3D, 0xE5, 0x1E, 0x3D, 0x82, 0x72, 0x66}};

class PluginAccounting : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(loader_.Load(zpTest::WindowsPath(ZP_ACCOUNTING_PRODUCT_DIR)), S_OK);
        read_ = reinterpret_cast<ZpReadAccountingFunction>(
            reinterpret_cast<void*>(GetProcAddress(loader_.Handle(), "ZpReadAccounting")));
        ASSERT_TRUE(read_);
    }

    void TearDown() override
    {
        loader_.Unload();
        SetEnvironmentVariableW(zpHost::PluginLoader::kProductVariable, nullptr);
        EXPECT_TRUE(zpTest::WaitUntilUnloaded());
        LeakCheckedTest::TearDown();
    }

    ZpAccounting Read() const
    {
        ZpAccounting accounting = {};
        EXPECT_EQ(read_(&accounting), S_OK);
        return accounting;
    }

    // Once the release worker has revoked what was queued and ended (bounded).
    ZpAccounting Settled() const
    {
        ZpAccounting accounting = Read();
        for (int i = 0; i < 250 && (accounting.releaseQueue || accounting.releaseWorker); ++i) {
            Sleep(20);
            accounting = Read();
        }
        return accounting;
    }

    zpHost::PluginLoader loader_;
    ZpReadAccountingFunction read_ = nullptr;
};

TEST_F(PluginAccounting, RefusesANullOutAndReadsOnlyTheResidentObjectsBeforeInitialize)
{
    EXPECT_EQ(read_(nullptr), E_POINTER);
    ComPtr<IUnknown> moduleInterface;
    ASSERT_EQ(loader_.GetModuleIntf(moduleInterface.Put()), S_OK);
    moduleInterface = nullptr;
    const ZpAccounting accounting = Read();
    EXPECT_EQ(accounting.liveObjects, kZpResidentObjects);
    EXPECT_EQ(accounting.frameworkObjects, 0);
    EXPECT_EQ(accounting.gitCookies, 0);
    EXPECT_EQ(accounting.hooks, 0);
    EXPECT_EQ(accounting.releaseQueue, 0);
    EXPECT_EQ(accounting.releaseWorker, 0);
}

TEST_F(PluginAccounting, FollowsAListingAndComesBackToNothingAfterFinalize)
{
    ElementPtr client = Element::Object(ROLE_SYSTEM_CLIENT, L"Counted");
    client->location = zpFixtures::Location{100, 100, 300, 200};
    for (const wchar_t* name : {L"One", L"Two", L"Three"}) {
        ElementPtr child = Element::Object(ROLE_SYSTEM_PUSHBUTTON, std::wstring(name));
        child->location = zpFixtures::Location{110, 110, 50, 20};
        client->Add(child);
    }
    zpFixtures::WindowLayout layout;
    layout.className = L"ZpCountedWindow";
    layout.client = client;
    zpFixtures::FixtureWindow window(layout);

    auto extension = loader_.ModuleInterface<IzpOpenAppHookExtension>();
    ASSERT_TRUE(extension);
    auto host = zpHost::MakeHostObject();
    ComPtr<IUnknown> hostUnknown;
    host->QueryInterface(IID_IUnknown, hostUnknown.PutVoid());
    ASSERT_EQ(extension->Initialize(hostUnknown.Get()), VARIANT_TRUE);
    EXPECT_EQ(Read().releaseWorker, 1);
    {
        const ComPtr<IzpModule> tree = host->Registry()->RegisteredModules().front();
        auto windows = tree.As<IzpModuleWindows>();
        auto objects = tree.As<IzpModuleObjects>();
        const ScopedVariant patterns = ScopedVariant::OfString(L"ZpCountedWindow");
        tree.As<IzpModuleOptions>()->SetOption(&kClassPatternOption, patterns.Get());
        const ZpAccounting before = Read();

        ComPtr<IUnknown> item;
        ASSERT_EQ(windows->GetWindowObject(reinterpret_cast<LONG_PTR>(window.Hwnd()), item.Put()), VARIANT_TRUE);
        ScopedVariant children;
        ASSERT_EQ(objects->GetChildren(item.Get(), children.Ptr()), VARIANT_TRUE);
        const ZpAccounting listed = Read();
        EXPECT_GT(listed.liveObjects, before.liveObjects);
        EXPECT_GT(listed.frameworkObjects, before.frameworkObjects);
        EXPECT_EQ(listed.hooks, 0) << "the GUI thread's hooks go with the last call on it";
        // A script object's parts register the element at once: engine threads call them.
        ComPtr<IDispatch> script;
        ASSERT_EQ(item.As<IzpObject>()->get_Instance(script.Put()), S_OK);
        EXPECT_GT(Read().gitCookies, listed.gitCookies);
    }
    extension->Finalize();
    extension = nullptr;
    host = nullptr;
    const ZpAccounting after = Settled();
    EXPECT_EQ(after.liveObjects, kZpResidentObjects);
    EXPECT_EQ(after.gitCookies, 0);
    EXPECT_EQ(after.frameworkObjects, 0);
    EXPECT_EQ(after.connections, 0);
    EXPECT_EQ(after.hooks, 0);
    EXPECT_EQ(after.releaseQueue, 0);
    EXPECT_EQ(after.releaseWorker, 0);
}

}  // namespace
