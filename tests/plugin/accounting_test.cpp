// The accounting product: the same DLL with the accounting export beside GetModuleIntf. What it
// reads follows what the plug-in holds: a listing holds objects and global-interface-table
// cookies and a GUI thread's hooks only while a call runs; once everything is released and
// Finalize called, every figure is back to nothing but the resident objects. The legacy
// module's call-window-procedure hooks stay until Finalize disposes of the module, which
// disposes of the window objects that the engine still holds.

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

// Loads the accounting build of the plug-in, drives it through a host object as an engine would,
// and compares the counters read through ZpReadAccounting at chosen points. The fixture loads the
// DLL and resolves the export; the tests then call Initialize, take a module from the host's
// registry, set its options by GUID and ask it for window objects. For the final figures a test
// calls Finalize, drops its references and only then waits in Settled, because a reference still
// held would keep an object counted.
constexpr GUID kClassPatternOption = {0x113608F6, 0x48E7, 0x4F3E, {0x9C, 0x3D, 0xE5, 0x1E, 0x3D, 0x82, 0x72, 0x66}};
// Takes a boolean, unlike the class pattern option, which takes a string; here it is set on the
// legacy module alone.
constexpr GUID kEnableOption = {0x3BAA9083, 0xAE46, 0x48CE, {0xBF, 0xF4, 0xA6, 0x56, 0xDE, 0xCF, 0x8E, 0x2F}};

class PluginAccounting : public LeakCheckedTest {
protected:
    // If an assertion fails here, GoogleTest skips the test body but still runs TearDown.
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(loader_.Load(zpTest::WindowsPath(ZP_ACCOUNTING_PRODUCT_DIR)), S_OK);
        // The cast goes through void pointer because a direct cast between unlike function pointer
        // types can raise a compiler warning.
        read_ = reinterpret_cast<ZpReadAccountingFunction>(
            reinterpret_cast<void*>(GetProcAddress(loader_.Handle(), "ZpReadAccounting")));
        ASSERT_TRUE(read_);
    }

    void TearDown() override
    {
        // The DLL has to be gone before the base class finishes its tear-down. The product
        // variable belongs to the whole process, so it is cleared for the tests that follow.
        loader_.Unload();
        SetEnvironmentVariableW(zpHost::PluginLoader::kProductVariable, nullptr);
        EXPECT_TRUE(zpTest::WaitUntilUnloaded());
        LeakCheckedTest::TearDown();
    }

    ZpAccounting Read() const
    {
        ZpAccounting accounting = {};
        // A fatal assertion cannot be used in a function that returns a value, so a failed read is
        // recorded and the structure is returned as it stands.
        EXPECT_EQ(read_(&accounting), S_OK);
        return accounting;
    }

    // Once the release worker has revoked what was queued and ended (bounded).
    ZpAccounting Settled() const
    {
        ZpAccounting accounting = Read();
        // Waits at most 250 times 20 ms, about 5 seconds. On a timeout the last reading is
        // returned, and the caller's checks on the queue and worker then fail.
        for (int i = 0; i < 250 && (accounting.releaseQueue || accounting.releaseWorker); ++i) {
            Sleep(20);
            accounting = Read();
        }
        return accounting;
    }

    zpHost::PluginLoader loader_;
    // Points into the loaded DLL, so it may be called only until loader_.Unload.
    ZpReadAccountingFunction read_ = nullptr;
};

TEST_F(PluginAccounting, RefusesANullOutAndReadsOnlyTheResidentObjectsBeforeInitialize)
{
    EXPECT_EQ(read_(nullptr), E_POINTER);
    ComPtr<IUnknown> moduleInterface;
    ASSERT_EQ(loader_.GetModuleIntf(moduleInterface.Put()), S_OK);
    // The reference goes before the reading, so what is still counted are objects the plug-in
    // keeps for itself.
    moduleInterface = nullptr;
    const ZpAccounting accounting = Read();
    EXPECT_EQ(accounting.liveObjects, kZpResidentObjects);
    EXPECT_EQ(accounting.frameworkObjects, 0);
    EXPECT_EQ(accounting.gitCookies, 0);
    EXPECT_EQ(accounting.hooks, 0);
    EXPECT_EQ(accounting.releaseQueue, 0);
    EXPECT_EQ(accounting.releaseWorker, 0);
    EXPECT_EQ(accounting.windowProcedureHooks, 0);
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
    ASSERT_EQ(extension->Initialize(host->Identity()), VARIANT_TRUE);
    // The worker already counts as running when Initialize returns.
    EXPECT_EQ(Read().releaseWorker, 1);
    {
        // The tree module is registered first, hence front. The enclosing block releases these
        // module and item pointers before Finalize.
        const ComPtr<IzpModule> tree = host->Registry()->RegisteredModules().front();
        auto windows = tree.As<IzpModuleWindows>();
        auto objects = tree.As<IzpModuleObjects>();
        const ScopedVariant patterns = ScopedVariant::OfString(L"ZpCountedWindow");
        tree.As<IzpModuleOptions>()->SetOption(&kClassPatternOption, patterns.Get());
        // Read after the option is set, so the growth checked below comes from the listing and not
        // from the setup.
        const ZpAccounting before = Read();

        ComPtr<IUnknown> item;
        ASSERT_EQ(windows->GetWindowObject(reinterpret_cast<LONG_PTR>(window.Hwnd()), item.Put()), VARIANT_TRUE);
        ScopedVariant children;
        ASSERT_EQ(objects->GetChildren(item.Get(), children.Ptr()), VARIANT_TRUE);
        // The item and its children are still held here, so their objects count, while the hooks
        // of the finished calls must already be gone.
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
    // Queued releases are carried out by the worker, so the figures can lag behind Finalize and
    // have to be waited for.
    const ZpAccounting after = Settled();
    EXPECT_EQ(after.liveObjects, kZpResidentObjects);
    EXPECT_EQ(after.gitCookies, 0);
    EXPECT_EQ(after.frameworkObjects, 0);
    EXPECT_EQ(after.connections, 0);
    EXPECT_EQ(after.hooks, 0);
    EXPECT_EQ(after.releaseQueue, 0);
    EXPECT_EQ(after.releaseWorker, 0);
    EXPECT_EQ(after.windowProcedureHooks, 0);
}

TEST_F(PluginAccounting, FinalizeDisposesOfTheLegacyWindowObjectsTheEngineHoldsAndRemovesTheirHooks)
{
    // Builds a new layout for each call, so the two windows do not share their client and window
    // elements.
    const auto layout = [] {
        zpFixtures::WindowLayout layout;
        layout.className = L"ZpCountedLegacyWindow";
        layout.client = Element::Object(ROLE_SYSTEM_CLIENT, L"Counted");
        layout.client->location = zpFixtures::Location{100, 100, 300, 200};
        layout.window = zpFixtures::MakeWindowObject(L"Counted", zpFixtures::FrameParts{}, layout.client);
        return layout;
    };
    zpFixtures::FixtureWindow first(layout());
    zpFixtures::FixtureWindow second(layout());

    auto extension = loader_.ModuleInterface<IzpOpenAppHookExtension>();
    ASSERT_TRUE(extension);
    auto host = zpHost::MakeHostObject();
    ASSERT_EQ(extension->Initialize(host->Identity()), VARIANT_TRUE);
    // The engine holds the module and one of its window objects across Finalize.
    ComPtr<IzpModule> legacy;
    // Declared outside the block below so that it survives into the checks after Finalize.
    ComPtr<IzpObjectInternal> held;
    {
        const auto modules = host->Registry()->RegisteredModules();
        // The legacy module is the second one registered; the size is asserted before index 1 is
        // used.
        ASSERT_EQ(modules.size(), 2u);
        legacy = modules[1];
        const auto options = legacy.As<IzpModuleOptions>();
        const ScopedVariant enabled = ScopedVariant::OfBool(true);
        const ScopedVariant patterns = ScopedVariant::OfString(L"ZpCountedLegacyWindow");
        options->SetOption(&kEnableOption, enabled.Get());
        options->SetOption(&kClassPatternOption, patterns.Get());
        const auto windows = legacy.As<IzpModuleWindows>();
        ComPtr<IUnknown> object;
        ASSERT_EQ(windows->GetWindowObject(reinterpret_cast<LONG_PTR>(first.Hwnd()), object.Put()), VARIANT_TRUE);
        held = object.As<IzpObjectInternal>();
        ASSERT_TRUE(held);
        object = nullptr;
        ASSERT_EQ(windows->GetWindowObject(reinterpret_cast<LONG_PTR>(second.Hwnd()), object.Put()), VARIANT_TRUE);
        EXPECT_EQ(Read().windowProcedureHooks, 2) << "one hook on each window's thread";
        // Put reuses the pointer, so the test no longer holds the second window's object, yet the
        // hook count below stays at 2.
        ASSERT_EQ(windows->GetWindowObject(reinterpret_cast<LONG_PTR>(first.Hwnd()), object.Put()), VARIANT_TRUE);
        EXPECT_TRUE(BaseKF::SameObject(object.Get(), held.Get())) << "the module keeps its window objects";
        EXPECT_EQ(Read().windowProcedureHooks, 2) << "a thread that has its hook gets no second one";
        ComPtr<IUnknown> module;
        // The counterpart of the check after Finalize: until then the window object still hands
        // out its module.
        EXPECT_EQ(held->GetInternalObject(module.Put()), S_OK);
        EXPECT_TRUE(module);
    }
    extension->Finalize();
    // Read directly and not through Settled: the hooks must be gone by the time Finalize returns.
    EXPECT_EQ(Read().windowProcedureHooks, 0);
    ComPtr<IUnknown> module;
    // The call still succeeds on a disposed object; only the pointer it hands out is null.
    EXPECT_EQ(held->GetInternalObject(module.Put()), S_OK);
    EXPECT_FALSE(module) << "the held window object was disposed of and let its module go";
    // The window object, module, extension and host all go before the count, which would otherwise
    // stay above the resident objects.
    held = nullptr;
    legacy = nullptr;
    extension = nullptr;
    host = nullptr;
    const ZpAccounting after = Settled();
    EXPECT_EQ(after.liveObjects, kZpResidentObjects);
    EXPECT_EQ(after.gitCookies, 0);
}

}  // namespace
