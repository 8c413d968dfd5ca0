// The live-object registries (CStubManager): membership, the guarded disconnect of every
// member, the drain that waits up to a second for members to go, and members that go away on
// other threads while the registry works with them. Members are real objects that register
// themselves and leave from their final release, as the plug-in's objects do; CoDisconnectObject
// reaches them through their IMarshal. The process-wide registries are checked for their
// lifetime, and for members that go while they are released: the connection registry's
// release at detach, the framework registry's at the end of the process (in a child process).

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "base/com_object.h"
#include "base/objects/freemarshaled_object.h"
#include "base/objects/kf_objects.h"
#include "base/module_lock.h"
#include "plugin/frame/stub_manager.h"
#include "tests/support/disconnect_only_marshal.h"
#include "tests/support/leak_checked_test.h"
#include "test_paths.h"

using namespace zpTest;

namespace {

using BaseKF::ComObject;
using BaseKF::ComPtr;
using zpOpenAppHook::CStubManager;

enum class OnDisconnect {
    Stay,   // S_OK; the object lives on
    Fail,   // E_FAIL
    Fault,  // an access violation when CoDisconnectObject asks for IMarshal
    Go,     // S_OK, and the object's own last reference goes, as when its stubs are released
};

void WriteThroughNull()
{
    static int* volatile nowhere = nullptr;
    *nowhere = 1;
}

class Member;

// The member's identity face; asking for IMarshal faults when the member is told to.
struct MarshalFace {
    template <class T>
    static IUnknown* Face(T* self) noexcept
    {
        return static_cast<IMarshal*>(self);
    }
    template <class T>
    static HRESULT Find(T* self, REFIID iid, void** out)
    {
        if (iid == IID_IMarshal && self->behaviour_ == OnDisconnect::Fault) WriteThroughNull();
        return BaseKF::Expose<IMarshal>::Find(self, iid, out);
    }
};

class Member : public BaseKF::ObjectRoot, public zpTest::DisconnectOnlyMarshal {
public:
    Member(CStubManager* registry, OnDisconnect behaviour) noexcept : registry_(registry), behaviour_(behaviour) {}

    HRESULT FinalConstruct()
    {
        ZP_RETURN_IF_FAILED(ObjectRoot::FinalConstruct());
        return BaseKF::ComBoundary([&] {
            registry_->RegisterObject(static_cast<IMarshal*>(this), this);
            return S_OK;
        });
    }
    void FinalRelease()
    {
        registry_->UnregisterObject(static_cast<IMarshal*>(this));
        ObjectRoot::FinalRelease();
    }

    // Lets the member hold its own last reference until it is disconnected.
    void HoldSelf(ComPtr<IUnknown> self) { self_ = std::move(self); }
    LONG Disconnects() const noexcept { return disconnects_; }

    STDMETHODIMP DisconnectObject(DWORD) override
    {
        InterlockedIncrement(&disconnects_);
        if (behaviour_ == OnDisconnect::Fail) return E_FAIL;
        if (behaviour_ == OnDisconnect::Go) self_ = nullptr;
        return S_OK;
    }

    using InterfaceEntries = BaseKF::InterfaceMap<MarshalFace>;

private:
    friend struct MarshalFace;

    CStubManager* const registry_;
    const OnDisconnect behaviour_;
    ComPtr<IUnknown> self_;
    volatile LONG disconnects_ = 0;
};

ComPtr<ComObject<Member>> MakeMember(CStubManager* registry, OnDisconnect behaviour)
{
    return BaseKF::MakeObject<Member>(registry, behaviour);
}

DWORD MillisecondsOf(CStubManager* registry)
{
    const DWORD start = GetTickCount();
    registry->DisconnectObjectsAndWait();
    return GetTickCount() - start;
}

class StubManager : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        registry_ = BaseKF::MakeObject<CStubManager>();
    }
    void TearDown() override
    {
        EXPECT_EQ(registry_->Count(), 0u);
        registry_ = nullptr;
        LeakCheckedTest::TearDown();
    }

    ComPtr<ComObject<CStubManager>> registry_;
};

TEST_F(StubManager, MembersCountOnceAndLeaveWithTheirFinalRelease)
{
    auto member = MakeMember(registry_.Get(), OnDisconnect::Stay);
    registry_->RegisterObject(member->Identity(), member.Get());
    EXPECT_EQ(registry_->Count(), 1u);
    registry_->UnregisterObject(reinterpret_cast<IUnknown*>(&member));
    EXPECT_EQ(registry_->Count(), 1u);
    member = nullptr;
    EXPECT_EQ(registry_->Count(), 0u);
}

TEST_F(StubManager, DrainOfAnEmptyRegistryReturnsAtOnce) { EXPECT_LT(MillisecondsOf(registry_.Get()), 500u); }

TEST_F(StubManager, DrainGivesUpOnAMemberThatStaysAfterAboutOneSecond)
{
    auto member = MakeMember(registry_.Get(), OnDisconnect::Stay);
    const DWORD elapsed = MillisecondsOf(registry_.Get());
    EXPECT_GE(elapsed, 900u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_EQ(registry_->Count(), 1u);
    // A disconnect per round, a round per 50 ms pause.
    EXPECT_GE(member->Disconnects(), 2);
    EXPECT_LE(member->Disconnects(), 25);
    member = nullptr;
}

TEST_F(StubManager, DrainEndsWhenTheMembersGoAway)
{
    for (int i = 0; i < 3; ++i) {
        auto member = MakeMember(registry_.Get(), OnDisconnect::Go);
        member->HoldSelf(ComPtr<IUnknown>(member->Identity()));
    }
    ASSERT_EQ(registry_->Count(), 3u);
    EXPECT_LT(MillisecondsOf(registry_.Get()), 500u);
    EXPECT_EQ(registry_->Count(), 0u);
}

TEST_F(StubManager, AMemberWhoseDisconnectFailsOrFaultsLeavesTheSet)
{
    const struct {
        const char* label;
        OnDisconnect behaviour;
        LONG disconnects;
    } cases[] = {
        {"fails", OnDisconnect::Fail, 1},
        {"faults", OnDisconnect::Fault, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto member = MakeMember(registry_.Get(), c.behaviour);
        auto staying = MakeMember(registry_.Get(), OnDisconnect::Stay);
        registry_->DisconnectObjects();
        EXPECT_EQ(registry_->Count(), 1u);
        EXPECT_EQ(member->Disconnects(), c.disconnects);
        EXPECT_EQ(staying->Disconnects(), 1);
        // The member is no longer known: its release finds nothing to remove.
        member = nullptr;
        EXPECT_EQ(registry_->Count(), 1u);
        staying = nullptr;
    }
}

TEST_F(StubManager, MembersGoingAwayOnOtherThreadsDuringTheDisconnect)
{
    constexpr int kThreads = 3;
    constexpr int kMembersPerThread = 3000;
    std::atomic<int> running{kThreads};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kMembersPerThread; ++i) MakeMember(registry_.Get(), OnDisconnect::Stay);
            --running;
        });
    }
    // The members come and go while the disconnects run; none may be touched once freed.
    go = true;
    do {
        registry_->DisconnectObjects();
    } while (running > 0);
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(registry_->Count(), 0u);
}

TEST(StubManagerRegistries, FrameworkRegistryLivesForTheProcessAndTheConnectionRegistryFromAttachToDetach)
{
    CStubManager* framework = zpOpenAppHook::FrameworkObjectRegistry();
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(zpOpenAppHook::FrameworkObjectRegistry(), framework);

    ASSERT_EQ(zpOpenAppHook::ConnectionRegistry(), nullptr);
    const LONG locks = BaseKF::ModuleLockCount();
    EXPECT_EQ(zpOpenAppHook::CreateConnectionRegistry(), S_OK);
    CStubManager* connections = zpOpenAppHook::ConnectionRegistry();
    ASSERT_NE(connections, nullptr);
    EXPECT_NE(connections, framework);
    EXPECT_EQ(zpOpenAppHook::CreateConnectionRegistry(), S_FALSE);
    EXPECT_EQ(zpOpenAppHook::ConnectionRegistry(), connections);
    zpOpenAppHook::ReleaseConnectionRegistry();
    EXPECT_EQ(zpOpenAppHook::ConnectionRegistry(), nullptr);
    EXPECT_EQ(BaseKF::ModuleLockCount(), locks);
}

// An object of the base library's free-threaded family: a stub made for another process
// counts a connection, which enters it into the connection registry.
class Exported : public BaseKF::CkfFreeMarshaledWaitableObject {
};

TEST(StubManagerRegistries, AMemberThatGoesDuringTheLastDrainOfTheConnectionRegistryLeavesIt)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    const LONG locks = BaseKF::ModuleLockCount();
    ASSERT_EQ(zpOpenAppHook::CreateConnectionRegistry(), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
    {
        auto exported = BaseKF::MakeObject<Exported>();
        ASSERT_EQ(CoMarshalInterface(stream.Get(), IID_IUnknown, exported->Identity(), MSHCTX_LOCAL, nullptr,
                                     MSHLFLAGS_NORMAL),
                  S_OK);
        EXPECT_EQ(zpOpenAppHook::ConnectionRegistry()->Count(), 1u);
    }
    // The stub holds the only reference. It goes on another thread while the registry's last
    // drain waits; the member must still find the registry to leave it, else the drain waits
    // for it to the end and then touches it after it is gone.
    std::thread peer([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        Sleep(100);
        LARGE_INTEGER origin{};
        stream->Seek(origin, STREAM_SEEK_SET, nullptr);
        CoReleaseMarshalData(stream.Get());
        CoUninitialize();
    });
    const DWORD start = GetTickCount();
    zpOpenAppHook::ReleaseConnectionRegistry();
    const DWORD elapsed = GetTickCount() - start;
    peer.join();
    EXPECT_LT(elapsed, 700u);
    EXPECT_EQ(zpOpenAppHook::ConnectionRegistry(), nullptr);
    EXPECT_EQ(BaseKF::ModuleLockCount(), locks) << "the exported object is gone";
    stream = nullptr;
    CoUninitialize();
}

// A member of the framework registry, as every object of the plug-in's family is, that lives
// until the registry's own final release and goes at its first disconnect there. As it goes it
// writes to standard output whether its final release found the registry to leave it.
class StaysUntilTheLastDrain : public zpOpenAppHook::CFreemarshaledObject, public zpTest::DisconnectOnlyMarshal {
public:
    StaysUntilTheLastDrain() noexcept : registry_(zpOpenAppHook::FrameworkObjectRegistry()) {}
    ~StaysUntilTheLastDrain() override
    {
        const char* told = registry_->Count() == 0 ? "left the framework registry in its last drain\n"
                                                   : "stayed in the framework registry after it went\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), told, static_cast<DWORD>(strlen(told)), &written, nullptr);
    }

    void HoldSelf(ComPtr<IUnknown> self) { self_ = std::move(self); }

    STDMETHODIMP DisconnectObject(DWORD) override
    {
        // The registry refuses a new reference once its final release has begun.
        if (registry_->TryAddRef()) {
            registry_->Release();
            return S_OK;
        }
        self_ = nullptr;
        return S_OK;
    }

    using InterfaceEntries = BaseKF::ExtendMap<CFreemarshaledObject::InterfaceEntries, BaseKF::Expose<IMarshal>>;

private:
    CStubManager* const registry_;
    ComPtr<IUnknown> self_;
};

// In a child process: the process ends with a member of the framework registry alive.
TEST(StubManagerRegistries, DISABLED_ExitWithAMemberOfTheFrameworkRegistry)
{
    const size_t members = zpOpenAppHook::FrameworkObjectRegistry()->Count();
    auto member = BaseKF::MakeObject<StaysUntilTheLastDrain>();
    ASSERT_TRUE(member);
    member->HoldSelf(ComPtr<IUnknown>(member->Identity()));
    EXPECT_EQ(zpOpenAppHook::FrameworkObjectRegistry()->Count(), members + 1);
}

TEST(StubManagerRegistries, AMemberThatGoesDuringTheLastDrainOfTheFrameworkRegistryAtExitLeavesIt)
{
    const zpTest::ChildRun run =
        zpTest::RunThisProgram(L"StubManagerRegistries.DISABLED_ExitWithAMemberOfTheFrameworkRegistry");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("left the framework registry in its last drain"), std::string::npos) << run.output;
}

}  // namespace
