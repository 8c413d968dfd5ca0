// The plug-in's lifecycle as the engine drives it: the real DLL loaded from the product
// directory through zp_host, GetModuleIntf, the listener lists, Initialize and Finalize with
// the module registration they make, and the notifications at unload. What the modules do
// beyond their keys and disposal is tested with the modules.

#include <gtest/gtest.h>
#include <float.h>
#include <memory>
#include <vector>

#include "host/host_object.h"
#include "host/plugin_loader.h"
#include "host/recording_listener.h"
#include "test_paths.h"
#include "tests/support/engine_call.h"
#include "tests/support/leak_checked_test.h"

using namespace zpTest;

namespace {

using BaseKF::ComObject;
using BaseKF::ComPtr;
using zpHost::HostObject;
using zpHost::RegistryCall;
using Kind = zpHost::RegistryCall::Kind;

// Drives the real DLL through start, stop, restart and unload, and checks the effects from
// outside: the host's log of registry calls, the host's reference count, whether the DLL is still
// mapped, and the notifications that listeners record. COM is initialized once for the whole run,
// in the multithreaded apartment. The fixture loads a fresh DLL for each test and holds two
// interfaces into it, which must be released before the loader lets the DLL go. Tests that unload
// in mid-test fetch the interfaces they need again from the new load.
class ComEnvironment : public testing::Environment {
public:
    // Requires S_OK exactly; S_FALSE would mean that COM was already initialized on this thread.
    void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK); }
    void TearDown() override { CoUninitialize(); }
};
// Registered during static initialization, before the tests run. GoogleTest owns the environment
// and deletes it, so the variable exists only for its initializer.
[[maybe_unused]] testing::Environment* const g_com = testing::AddGlobalTestEnvironment(new ComEnvironment);

class PluginLifecycle : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(loader_.Load(zpTest::ProductDirectory()), S_OK);
        extension_ = loader_.ModuleInterface<IzpOpenAppHookExtension>();
        moduleIntf_ = loader_.ModuleInterface<IkfModuleIntf>();
        ASSERT_TRUE(extension_);
        ASSERT_TRUE(moduleIntf_);
    }

    void TearDown() override
    {
        // Some tests have already unloaded the DLL themselves, so this can be a second call in a
        // row.
        Unload();
        EXPECT_TRUE(zpTest::WaitUntilUnloaded());
        LeakCheckedTest::TearDown();
    }

    // Every reference into the plug-in goes before its code does. A release worker stopped
    // by Finalize may still hold the DLL for a moment.
    void Unload()
    {
        extension_ = nullptr;
        moduleIntf_ = nullptr;
        loader_.Unload();
    }

    static std::vector<RegistryCall> Calls(const ComPtr<ComObject<HostObject>>& host)
    {
        // The log keeps registrations and removals in call order; the tests index into it, with a
        // full start and stop taking four entries.
        return host->Registry()->Calls();
    }

    zpHost::PluginLoader loader_;
    ComPtr<IzpOpenAppHookExtension> extension_;
    ComPtr<IkfModuleIntf> moduleIntf_;
};

TEST_F(PluginLifecycle, GetModuleIntfHandsOutTheSameObjectWithANewReferenceEachTime)
{
    ComPtr<IUnknown> first;
    ComPtr<IUnknown> second;
    ASSERT_EQ(loader_.GetModuleIntf(first.Put()), S_OK);
    ASSERT_EQ(loader_.GetModuleIntf(second.Put()), S_OK);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_TRUE(BaseKF::SameObject(first.Get(), extension_.Get()));
    // Each call added a reference of its own: the object survives one of them going.
    first = nullptr;
    // Left in the list on purpose of the test's end: the log is shared, so it outlives this
    // function for the notification at unload.
    auto listener = zpHost::MakeListener(L"x", std::make_shared<zpHost::NotificationLog>());
    EXPECT_EQ(second.As<IkfModuleIntf>()->AddListener1(listener.Get()), S_OK);
    EXPECT_EQ(loader_.GetModuleIntf(nullptr), E_POINTER);
}

TEST_F(PluginLifecycle, InitializeWithoutHostFailsAndLeavesThePluginStopped)
{
    EXPECT_EQ(extension_->Initialize(nullptr), VARIANT_FALSE);
    // Finalize must also be harmless after a failed start. The two calls counted below are the new
    // host's registrations alone.
    extension_->Finalize();
    auto host = zpHost::MakeHostObject();
    ASSERT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
    EXPECT_EQ(Calls(host).size(), 2u);
    extension_->Finalize();
}

TEST_F(PluginLifecycle, InitializeRegistersTheTreeModuleBeforeTheLegacyModule)
{
    auto host = zpHost::MakeHostObject();
    ASSERT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
    const auto calls = Calls(host);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Kind::Register);
    EXPECT_EQ(calls[1].kind, Kind::Register);
    // The keys have to be real and distinct, because Finalize names the modules to the registry by
    // key.
    EXPECT_NE(calls[0].key, GUID_NULL);
    EXPECT_NE(calls[1].key, GUID_NULL);
    EXPECT_NE(calls[0].key, calls[1].key);
    const auto modules = host->Registry()->RegisteredModules();
    ASSERT_EQ(modules.size(), 2u);
    // The tree module has no disposal; the legacy module has.
    EXPECT_FALSE(modules[0].As<IkfDisposable>());
    EXPECT_TRUE(modules[1].As<IkfDisposable>());
    extension_->Finalize();
}

TEST_F(PluginLifecycle, FinalizeUnregistersBothModulesByKeyInRegistrationOrder)
{
    auto host = zpHost::MakeHostObject();
    ASSERT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
    extension_->Finalize();
    const auto calls = Calls(host);
    ASSERT_EQ(calls.size(), 4u);
    // Entries 0 and 1 are the registrations, 2 and 3 the removals. The tree module goes first
    // again, so the order is not reversed.
    EXPECT_EQ(calls[2], (RegistryCall{Kind::Unregister, calls[0].key}));
    EXPECT_EQ(calls[3], (RegistryCall{Kind::Unregister, calls[1].key}));
    EXPECT_TRUE(host->Registry()->RegisteredModules().empty());
}

TEST_F(PluginLifecycle, FinalizeFindsNothingToUnregisterWithoutInitializeOrTheSecondTime)
{
    extension_->Finalize();
    auto host = zpHost::MakeHostObject();
    ASSERT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
    extension_->Finalize();
    extension_->Finalize();
    // Two registrations and two removals; a second Finalize that repeated its work would make it
    // six.
    EXPECT_EQ(Calls(host).size(), 4u);
}

TEST_F(PluginLifecycle, InitializeWhileStartedKeepsTheModulesRegistered)
{
    auto host = zpHost::MakeHostObject();
    ASSERT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
    // Succeeds without registering again. Starts are not counted either: the single Finalize below
    // removes both modules.
    EXPECT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
    EXPECT_EQ(Calls(host).size(), 2u);
    extension_->Finalize();
    EXPECT_EQ(Calls(host).size(), 4u);
}

TEST_F(PluginLifecycle, RestartRegistersNewModulesWithNewKeys)
{
    auto host = zpHost::MakeHostObject();
    ASSERT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
    extension_->Finalize();
    ASSERT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
    const auto calls = Calls(host);
    // Two registrations, two removals and two new registrations, so the second start is found at
    // indexes 4 and 5.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4].kind, Kind::Register);
    EXPECT_EQ(calls[5].kind, Kind::Register);
    for (const auto& earlier : {calls[0].key, calls[1].key}) {
        EXPECT_NE(calls[4].key, earlier);
        EXPECT_NE(calls[5].key, earlier);
    }
    extension_->Finalize();
}

// References held on a host object besides the caller's own.
ULONG OtherReferences(const ComPtr<ComObject<HostObject>>& host)
{
    // Release returns the remaining count, from which the caller's own reference is taken off.
    // With one more holder the count goes from 2 to 3 and back to 2, giving 1. The result is right
    // only while the caller holds exactly one reference.
    host->AddRef();
    return host->Release() - 1;
}

TEST_F(PluginLifecycle, AHostThatGivesNoRegistryLeavesNothingRegisteredRunningOrHeld)
{
    const struct {
        const char* label;
        zpHost::ServiceKind kind;
    } cases[] = {
        {"no service object", zpHost::ServiceKind::None},
        {"service object without registry", zpHost::ServiceKind::WithoutRegistry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto failing = zpHost::MakeHostObject(c.kind);
        EXPECT_EQ(extension_->Initialize(failing->Identity()), VARIANT_FALSE);
        // The host is asked for its service once, with no second attempt after the failure.
        EXPECT_EQ(failing->ServiceRequests(), 1);
        EXPECT_EQ(OtherReferences(failing), 0u) << "the host is not kept";
        // No worker holds the DLL: it goes with the loader's last reference.
        Unload();
        // Doubles as the check that the failed start left no worker behind, since a running one
        // would keep the DLL mapped.
        EXPECT_TRUE(zpTest::WaitUntilUnloaded());
        ASSERT_EQ(loader_.Load(zpTest::ProductDirectory()), S_OK);
        // Unload cleared both interfaces; only the one this test uses is fetched again.
        extension_ = loader_.ModuleInterface<IzpOpenAppHookExtension>();
        ASSERT_TRUE(extension_);
        // The next start with a registry is a whole one.
        auto host = zpHost::MakeHostObject();
        ASSERT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
        extension_->Finalize();
        EXPECT_EQ(Calls(host).size(), 4u);
        EXPECT_EQ(OtherReferences(host), 0u) << "released by Finalize";
    }
}

TEST_F(PluginLifecycle, InitializeStartsTheReleaseWorkerWhichHoldsTheDllUntilFinalize)
{
    auto host = zpHost::MakeHostObject();
    ASSERT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
    EXPECT_EQ(OtherReferences(host), 1u) << "kept until Finalize";
    // Drops all of the test's references without calling Finalize, so the worker is what remains
    // to hold the DLL.
    Unload();
    // Gives an unpinned DLL time to go, so that the next check does not pass merely by being
    // early.
    Sleep(100);
    EXPECT_TRUE(GetModuleHandleW(L"zpMSAAAppHook.dll")) << "the running worker pins the DLL";
    // The DLL never left memory, so this load finds the same running state, and Finalize through
    // the new pointer ends the start made through the old one.
    ASSERT_EQ(loader_.Load(zpTest::ProductDirectory()), S_OK);
    extension_ = loader_.ModuleInterface<IzpOpenAppHookExtension>();
    ASSERT_TRUE(extension_);
    extension_->Finalize();
    EXPECT_EQ(OtherReferences(host), 0u);
    // The stopped worker lets the DLL go once its queue is done (the fixture's tear-down waits).
}

TEST_F(PluginLifecycle, InitializeAndFinalizeMaskTheInvalidOperationException)
{
    // A zero mask changes nothing and just reads the current control word.
    const unsigned int original = _controlfp(0, 0);
    auto host = zpHost::MakeHostObject();
    // The order matters: Finalize then runs on a plug-in that is really started.
    for (const bool start : {true, false}) {
        SCOPED_TRACE(start ? "Initialize" : "Finalize");
        unsigned int word = 0;
        // Clearing the bit unmasks the exception, so each call begins in the state it is expected
        // to change. The resulting word is kept for comparison.
        ASSERT_EQ(_controlfp_s(&word, 0, _EM_INVALID), 0);
        if (start) {
            ASSERT_EQ(extension_->Initialize(host->Identity()), VARIANT_TRUE);
        } else {
            extension_->Finalize();
        }
        const unsigned int after = _controlfp(0, 0);
        EXPECT_EQ(after & _EM_INVALID, static_cast<unsigned int>(_EM_INVALID));
        // The other control bits must be as they were before the call; only the invalid-operation
        // mask may differ.
        EXPECT_EQ(after & ~_EM_INVALID, word & ~_EM_INVALID);
    }
    unsigned int restored = 0;
    // The control word belongs to the thread, so the exception masks are put back for the tests
    // that follow.
    _controlfp_s(&restored, original, _MCW_EM);
}

// Pointers to member functions let one test body run against either list.
struct ListenerOperations {
    const char* label;
    HRESULT (STDMETHODCALLTYPE IkfModuleIntf::*add)(IUnknown*);
    HRESULT (STDMETHODCALLTYPE IkfModuleIntf::*remove)(IUnknown*);
};

constexpr ListenerOperations kListenerLists[] = {
    {"list 1", &IkfModuleIntf::AddListener1, &IkfModuleIntf::RemoveListener1},
    {"list 2", &IkfModuleIntf::AddListener2, &IkfModuleIntf::RemoveListener2},
};

TEST_F(PluginLifecycle, ListenerListsRefuseDuplicatesAndForgiveUnknownRemovals)
{
    auto log = std::make_shared<zpHost::NotificationLog>();
    for (const auto& list : kListenerLists) {
        SCOPED_TRACE(list.label);
        auto listener = zpHost::MakeListener(L"listener", log);
        auto stranger = zpHost::MakeListener(L"stranger", log);
        IkfModuleIntf* intf = moduleIntf_.Get();
        EXPECT_EQ((intf->*list.add)(listener.Get()), S_OK);
        // A duplicate is refused with an error, whereas removing a listener that is not in the
        // list succeeds, both for a stranger and for a second removal.
        EXPECT_EQ((intf->*list.add)(listener.Get()), E_FAIL);
        EXPECT_EQ((intf->*list.remove)(stranger.Get()), S_OK);
        EXPECT_EQ((intf->*list.remove)(listener.Get()), S_OK);
        EXPECT_EQ((intf->*list.remove)(listener.Get()), S_OK);
        // Removed for good: it can be added again.
        EXPECT_EQ((intf->*list.add)(listener.Get()), S_OK);
        EXPECT_EQ((intf->*list.add)(nullptr), E_INVALIDARG);
    }
}

// A listener whose last release waits for another thread that adds a listener, as one that
// hands its teardown to a thread of its own does. The thread is joined by the test.
class ListenerReleasedThroughAnotherThread : public zpHost::RecordingListener {
public:
    // Takes plain pointers to the test's variables, which must outlive the listener because its
    // last release writes through them.
    ListenerReleasedThroughAnotherThread(std::shared_ptr<zpHost::NotificationLog> log, IkfModuleIntf* intf,
                                         IUnknown* late, std::unique_ptr<EngineCall>* add, bool* added) noexcept
        : RecordingListener(L"released", std::move(log)), intf_(intf), late_(late), add_(add), added_(added)
    {
    }
    void FinalRelease()
    {
        // Copied into locals so that the lambda does not capture this: if the wait times out, the
        // other thread may still be running after the listener is gone.
        IkfModuleIntf* intf = intf_;
        IUnknown* late = late_;
        *add_ = std::make_unique<EngineCall>([intf, late] { return intf->AddListener1(late); });
        *added_ = (*add_)->Wait(2000);
        // Comes last, after the final use of this object's members.
        RecordingListener::FinalRelease();
    }

private:
    IkfModuleIntf* const intf_;
    IUnknown* const late_;
    std::unique_ptr<EngineCall>* const add_;
    bool* const added_;
};

TEST_F(PluginLifecycle, ARemovedListenerIsReleasedOutsideTheModuleLock)
{
    auto log = std::make_shared<zpHost::NotificationLog>();
    const auto late = zpHost::MakeListener(L"late", log);
    for (const auto& list : kListenerLists) {
        SCOPED_TRACE(list.label);
        // Declared outside the inner block because the listener fills them in when the list drops
        // it, after that block has ended.
        std::unique_ptr<EngineCall> add;
        bool added = false;
        IkfModuleIntf* intf = moduleIntf_.Get();
        // An uncounted pointer. It stays valid past the inner block because the list holds a
        // reference, and it must not be used after the removal.
        IUnknown* identity = nullptr;
        {
            auto listener = BaseKF::MakeObject<ListenerReleasedThroughAnotherThread>(log, intf, late.Get(), &add, &added);
            identity = listener->Identity();
            ASSERT_EQ((intf->*list.add)(identity), S_OK);
        }
        // The list holds the last reference.
        EXPECT_EQ((intf->*list.remove)(identity), S_OK);
        // Stays empty if the removal did not cause the last release, in which case the test would
        // prove nothing.
        ASSERT_TRUE(add);
        // If the removal released the listener under the lock, AddListener1 would block and the
        // wait would give up after 2 seconds, leaving this false instead of hanging.
        EXPECT_TRUE(added) << "another thread took the module lock while the removed listener went";
        add.reset();
        // The late listener goes into list 1 in both rounds, so it is taken out again; otherwise
        // the second round would add a duplicate.
        EXPECT_EQ(intf->RemoveListener1(late.Get()), S_OK);
    }
}

TEST_F(PluginLifecycle, UnloadNotifiesListListenersOfList1BeforeList2EachOnce)
{
    auto log = std::make_shared<zpHost::NotificationLog>();
    // Kept as a bare address for comparison only, since the object is gone when the entries are
    // checked.
    const void* intf = moduleIntf_.Get();
    // Additions to the two lists are interleaved, starting with list 2, so the expected order
    // cannot come from the order of the calls alone. Within a list, the order of addition holds.
    ASSERT_EQ(moduleIntf_->AddListener2(zpHost::MakeListener(L"second-a", log).Get()), S_OK);
    ASSERT_EQ(moduleIntf_->AddListener1(zpHost::MakeListener(L"first-a", log).Get()), S_OK);
    auto removed = zpHost::MakeListener(L"removed", log);
    ASSERT_EQ(moduleIntf_->AddListener1(removed.Get()), S_OK);
    ASSERT_EQ(moduleIntf_->AddListener1(zpHost::MakeListener(L"first-b", log).Get()), S_OK);
    ASSERT_EQ(moduleIntf_->AddListener2(zpHost::MakeListener(L"second-b", log).Get()), S_OK);
    ASSERT_EQ(moduleIntf_->RemoveListener1(removed.Get()), S_OK);
    // Adding and removing do not notify by themselves.
    EXPECT_TRUE(log->Entries().empty());

    Unload();
    // The notifications are made at unload, so the log is complete only once the DLL has really
    // gone.
    ASSERT_TRUE(zpTest::WaitUntilUnloaded());
    const auto entries = log->Entries();
    const wchar_t* expected[] = {L"first-a", L"first-b", L"second-a", L"second-b"};
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].listener, expected[i]);
        EXPECT_EQ(entries[i].moduleName, L"zpMSAAHook.dll");
        EXPECT_EQ(entries[i].moduleIntf, intf);
    }
}

}  // namespace
