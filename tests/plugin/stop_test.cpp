// Stopping the plug-in: a started plug-in gives up the elements of released tree objects on
// their window's thread (through the release worker that Initialize starts), a stopped one on
// the releasing thread. With objects still exported: Finalize disconnects the objects that the
// engine's side holds through standard stubs (made for another process) and they are gone
// within its one-second drain; the DLL's process detach does the same when the process ends
// while such objects live, and ends cleanly also when no module interface was ever asked for
// (both in child processes, whose exit code and output are checked). A release that the
// worker's queue refuses is given up at once on the releasing thread.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/automation.h"
#include "fixtures/fixture_window.h"
#include "host/host_object.h"
#include "host/plugin_loader.h"
#include "plugin/accounting.h"
#include "plugin/frame/settings.h"
#include "test_paths.h"
#include "zpOpenAppServices.h"

namespace {

using BaseKF::ComObject;
using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using zpFixtures::Element;

// References held on an object besides the caller's own.
ULONG OtherReferences(IUnknown* object)
{
    object->AddRef();
    return object->Release() - 1;
}

// The plug-in started by the engine, and a kit window that its tree module serves.
class StartedPlugin {
public:
    explicit StartedPlugin(const std::wstring& productDirectory = zpTest::ProductDirectory())
    {
        EXPECT_EQ(loader_.Load(productDirectory), S_OK);
        extension_ = loader_.ModuleInterface<IzpOpenAppHookExtension>();
        host_ = zpHost::MakeHostObject();
        if (!extension_) return;
        EXPECT_EQ(extension_->Initialize(host_->Identity()), VARIANT_TRUE);
        const auto modules = host_->Registry()->RegisteredModules();
        if (!modules.empty()) tree_ = modules.front();
        zpFixtures::WindowLayout layout;
        layout.className = L"ZpStopForm";
        layout.title = L"Stop form";
        layout.client = Element::Object(ROLE_SYSTEM_CLIENT, L"Stop form");
        layout.client->location = zpFixtures::Location{100, 100, 400, 300};
        // Each request gets an object of its own: the one a tree object holds goes with it.
        layout.client->freshObjects = true;
        client_ = layout.client;
        window_ = std::make_unique<zpFixtures::FixtureWindow>(layout);
        if (auto options = tree_.As<IzpModuleOptions>()) {
            const auto patterns = ScopedVariant::OfString(L"ZpStopForm");
            options->SetOption(&zpOpenAppHook::kClassPatternOption, patterns.Get());
        }
    }

    ComPtr<IUnknown> TreeObject()
    {
        ComPtr<IUnknown> object;
        auto windows = tree_.As<IzpModuleWindows>();
        if (windows) windows->GetWindowObject(reinterpret_cast<LONG_PTR>(window_->Hwnd()), object.Put());
        return object;
    }

    // The window's tree object exported through a standard stub for another process; the stub
    // holds the only reference.
    ComPtr<IStream> ExportTreeObject()
    {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
        ComPtr<IUnknown> object = TreeObject();
        if (!object) return nullptr;
        EXPECT_EQ(CoMarshalInterface(stream.Get(), IID_IUnknown, object.Get(), MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL),
                  S_OK);
        return stream;
    }

    IzpModule* Tree() const noexcept { return tree_.Get(); }
    Element& Client() const noexcept { return *client_; }
    DWORD WindowThread() const noexcept { return window_->ThreadId(); }
    IzpOpenAppHookExtension* Extension() const noexcept { return extension_.Get(); }
    // An export of the accounting product.
    template <class Function>
    Function Export(const char* name) const noexcept
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loader_.Handle(), name)));
    }

    // Every reference into the plug-in goes, then the DLL.
    void Unload()
    {
        tree_ = nullptr;
        extension_ = nullptr;
        loader_.Unload();
    }

private:
    zpHost::PluginLoader loader_;
    ComPtr<IzpOpenAppHookExtension> extension_;
    ComPtr<ComObject<zpHost::HostObject>> host_;
    ComPtr<IzpModule> tree_;
    zpFixtures::ElementPtr client_;
    std::unique_ptr<zpFixtures::FixtureWindow> window_;
};

class ComThread : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

}  // namespace

TEST_F(ComThread, FinalizeDisconnectsObjectsExportedThroughStubsWhichGoWithinTheSecond)
{
    StartedPlugin plugin;
    ASSERT_TRUE(plugin.Tree());
    ComPtr<IzpModule> tree(plugin.Tree());
    auto stream = plugin.ExportTreeObject();
    ASSERT_TRUE(stream);
    // The registry, the plug-in's own field, the plug-in object above and the exported tree
    // object (its internal object is the module) hold the module.
    EXPECT_GE(OtherReferences(tree.Get()), 3u);
    const DWORD start = GetTickCount();
    plugin.Extension()->Finalize();
    EXPECT_LT(GetTickCount() - start, 1500u);
    EXPECT_EQ(OtherReferences(tree.Get()), 1u) << "only the plug-in object above holds it: the tree object is gone";
    tree = nullptr;
    plugin.Unload();
    EXPECT_TRUE(zpTest::WaitUntilUnloaded());
}

TEST_F(ComThread, ATreeObjectReleasedOnAnEngineThreadGivesUpItsElementOnTheWindowThreadUntilFinalize)
{
    StartedPlugin plugin;
    ASSERT_TRUE(plugin.Tree());
    for (const bool started : {true, false}) {
        SCOPED_TRACE(started ? "started: the release worker revokes" : "after Finalize: the releasing thread revokes");
        if (!started) plugin.Extension()->Finalize();
        ComPtr<IUnknown> object = plugin.TreeObject();
        ASSERT_TRUE(object);
        plugin.Client().objectGoneOnThread = 0;
        object = nullptr;
        DWORD gone = 0;
        for (int pause = 0; pause < 500 && !(gone = plugin.Client().objectGoneOnThread); ++pause) Sleep(10);
        EXPECT_EQ(gone, started ? plugin.WindowThread() : GetCurrentThreadId());
    }
}

TEST_F(ComThread, AReleaseThatTheWorkersQueueRefusesIsGivenUpOnTheReleasingThreadAtOnce)
{
    StartedPlugin plugin(zpTest::WindowsPath(ZP_ACCOUNTING_PRODUCT_DIR));
    ASSERT_TRUE(plugin.Tree());
    const auto failPosts = plugin.Export<ZpFailCompletionPostsFunction>("ZpFailCompletionPosts");
    const auto read = plugin.Export<ZpReadAccountingFunction>("ZpReadAccounting");
    ASSERT_TRUE(failPosts && read);
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "the queue refuses" : "the queue takes it again");
        ZpAccounting before = {};
        read(&before);
        ComPtr<IUnknown> object = plugin.TreeObject();
        ASSERT_TRUE(object);
        plugin.Client().objectGoneOnThread = 0;
        constexpr LONG kFailures = 100;
        if (refused) {
            ASSERT_EQ(failPosts(kFailures), 0);
        }
        object = nullptr;
        if (refused) {
            EXPECT_LT(failPosts(0), kFailures) << "the release went to the queue first";
            EXPECT_EQ(plugin.Client().objectGoneOnThread, GetCurrentThreadId()) << "given up before the release returned";
        }
        DWORD gone = 0;
        for (int pause = 0; pause < 500 && !(gone = plugin.Client().objectGoneOnThread); ++pause) Sleep(10);
        EXPECT_EQ(gone, refused ? GetCurrentThreadId() : plugin.WindowThread());
        ZpAccounting after = {};
        read(&after);
        for (int pause = 0; pause < 500 && after.releaseQueue; ++pause, read(&after)) Sleep(10);
        EXPECT_EQ(after.releaseQueue, 0) << "a refused item counts as queued";
        EXPECT_EQ(after.gitCookies, before.gitCookies) << "every cookie of the object was revoked";
        EXPECT_EQ(after.releaseWorker, 1) << "the worker still runs";
    }
    plugin.Extension()->Finalize();
    plugin.Unload();
    EXPECT_TRUE(zpTest::WaitUntilUnloaded());
}

// In a child process: the engine lets the plug-in go without Finalize while a tree object is
// exported; the running worker keeps the DLL until the process ends, and its detach stops it.
TEST_F(ComThread, DISABLED_ExitWithAnExportedObject)
{
    StartedPlugin plugin;
    ASSERT_TRUE(plugin.Tree());
    auto stream = plugin.ExportTreeObject();
    ASSERT_TRUE(stream);
    plugin.Unload();
    EXPECT_TRUE(GetModuleHandleW(L"zpMSAAAppHook.dll"));
    stream.Detach();
}

// In a child process: the DLL is loaded and unloaded without its module interface.
TEST(PluginDetachChild, DISABLED_UnloadWithoutModuleInterface)
{
    zpHost::PluginLoader loader;
    ASSERT_EQ(loader.Load(zpTest::ProductDirectory()), S_OK);
    loader.Unload();
    EXPECT_TRUE(zpTest::WaitUntilUnloaded());
}

TEST(PluginDetach, EndsCleanlyWithExportedObjectsAliveAndWithoutASingleton)
{
    for (const wchar_t* child : {L"ComThread.DISABLED_ExitWithAnExportedObject",
                                 L"PluginDetachChild.DISABLED_UnloadWithoutModuleInterface"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(child)));
        const zpTest::ChildRun run = zpTest::RunThisProgram(child);
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    }
}
