// The object bases: interface maps of both families, the free-threaded marshaler across a
// single-threaded and a multithreaded apartment, external connections driven by real standard
// marshaling and by concurrent callers, both live-object registries and their disconnect, the
// IkfDisposable defaults, ReleaseAndDispose and the IEnumVARIANT enumerator. Not tested here:
// the registries' own drain timing (plug-in frame tests).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/automation.h"
#include "base/objects/enum_variant.h"
#include "base/objects/freemarshaled_object.h"
#include "base/global_interface_table.h"
#include "base/objects/kf_objects.h"
#include "base/objects/release_and_dispose.h"
#include "fixtures/gui_thread.h"
#include "tests/base/com_environment.h"
#include "tests/support/disconnect_only_marshal.h"

using namespace zpTest;

using namespace BaseKF;
using zpOpenAppHook::CFreemarshaledObject;
using zpOpenAppHook::ConnectionRegistry;
using zpOpenAppHook::FrameworkObjectRegistry;

namespace {

// Exercises the object bases through minimal subclasses: what they answer to queries, how they
// pass between apartments, and when they enter and leave the two live-object registries. Make
// returns each object behind a single IUnknown reference, so its lifetime depends on COM
// references alone, including those held by COM's stubs. The environment registered here creates
// the connection registry that the tests read. Further down, Probe records in static counters what
// ReleaseAndDispose does to an object, and the last test walks an enumerator and its clone.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

class Waitable : public CkfFreeMarshaledWaitableObject {
};

class AutoObject : public CkfFreeMarshaledAutoIntfObject {
};

class AutoObjectWithoutMarshaler : public CkfFreeMarshaledAutoIntfObject {
public:
    // Without the free-threaded marshaler the object does not answer IMarshal, so COM marshals it
    // the standard way, with stubs. The disconnect test depends on that.
    bool UseFreeThreadedMarshaler() override { return false; }
};

class Framework : public CFreemarshaledObject {
};

// Being kept out of line separates the store from the call that passes the null, and volatile
// keeps the store from being dropped.
__attribute__((noinline)) void WriteThroughNull(int* target) { *static_cast<volatile int*>(target) = 1; }

class FaultingFramework : public CFreemarshaledObject {
public:
    // Faults in the middle of the object's destruction, to show that the object still leaves its
    // registry.
    void OnFinalRelease() override { WriteThroughNull(nullptr); }
};

// Asks the object for its IUnknown instead of converting the pointer, so the result is the one
// that identity comparisons use. It stays empty if the query fails.
ComPtr<IUnknown> UnknownOf(IUnknown* face)
{
    ComPtr<IUnknown> result;
    face->QueryInterface(IID_IUnknown, result.PutVoid());
    return result;
}

template <class T>
ComPtr<IUnknown> Make()
{
    // The temporary holder lives until the end of the full expression, so the new reference is
    // taken before the holder drops its own.
    return UnknownOf(MakeObject<T>()->Identity());
}

struct QueryCase {
    const char* label;
    // A factory instead of an object, so that each row gets a fresh object and one table can cover
    // several classes.
    ComPtr<IUnknown> (*make)();
    const IID& iid;
    HRESULT expected;
};

class ObjectBases : public LeakCheckedTest {
};

}  // namespace

TEST_F(ObjectBases, InterfaceMapsOfBothFamilies)
{
    const QueryCase cases[] = {
        {"waitable: external connection", Make<Waitable>, IID_IExternalConnection, S_OK},
        {"waitable: marshaler", Make<Waitable>, IID_IMarshal, S_OK},
        {"waitable: disposable", Make<Waitable>, IID_IkfDisposable, S_OK},
        {"waitable: no error info", Make<Waitable>, IID_ISupportErrorInfo, E_NOINTERFACE},
        {"auto: error info", Make<AutoObject>, IID_ISupportErrorInfo, S_OK},
        {"auto: disposable", Make<AutoObject>, IID_IkfDisposable, S_OK},
        {"auto: external connection", Make<AutoObject>, IID_IExternalConnection, S_OK},
        {"auto: marshaler", Make<AutoObject>, IID_IMarshal, S_OK},
        {"auto without marshaler: standard marshaling", Make<AutoObjectWithoutMarshaler>, IID_IMarshal, E_NOINTERFACE},
        {"framework: marshaler", Make<Framework>, IID_IMarshal, S_OK},
        {"framework: no external connection", Make<Framework>, IID_IExternalConnection, E_NOINTERFACE},
        {"framework: no disposable", Make<Framework>, IID_IkfDisposable, E_NOINTERFACE},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto object = c.make();
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(object->QueryInterface(c.iid, &out), c.expected);
        if (c.expected == S_OK) {
            ASSERT_NE(out, nullptr);
            // For IMarshal an answer with another identity is accepted too; the other interfaces
            // have to lead back to the object itself.
            EXPECT_TRUE(SameObject(static_cast<IUnknown*>(out), object.Get()) || c.iid == IID_IMarshal);
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
}

TEST_F(ObjectBases, AutomationObjectsSetNoErrorInformation)
{
    auto info = Make<AutoObject>().As<ISupportErrorInfo>();
    ASSERT_TRUE(info);
    // S_FALSE is COM's way of saying that the interface supplies no error information, so a client
    // should not look for any after a failed call.
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IkfDisposable), S_FALSE);
}

TEST_F(ObjectBases, DisposableDefaults)
{
    for (auto make : {Make<Waitable>, Make<AutoObject>}) {
        // The holder returned by make goes at the end of this statement, and from then on this
        // reference alone keeps the object alive.
        auto disposable = make().As<IkfDisposable>();
        ASSERT_TRUE(disposable);
        EXPECT_EQ(disposable->GetDescription(nullptr), E_INVALIDARG);
        BSTR description = reinterpret_cast<BSTR>(0x1);
        EXPECT_EQ(disposable->GetDescription(&description), S_OK);
        // A null BSTR counts as an empty string, so there is nothing to free here.
        EXPECT_EQ(description, nullptr);
        EXPECT_EQ(disposable->Dispose(), S_OK);
        EXPECT_EQ(disposable->Dispose(), S_OK) << "still answers after Dispose";
    }
}

TEST_F(ObjectBases, FreeThreadedObjectCrossesApartmentsAsTheRawPointer)
{
    auto object = Make<Waitable>().As<IkfDisposable>();
    zpFixtures::GuiThread sta;

    ComPtr<IStream> stream;
    // The interface is packed into the stream on this thread and unpacked on the other one, as COM
    // requires when a pointer moves between apartments.
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IkfDisposable, object.Get(), stream.Put()), S_OK);
    IkfDisposable* arrived = nullptr;
    HRESULT unmarshaled = E_FAIL;
    HRESULT called = E_FAIL;
    sta.RunQueued([&] {
        // The call releases the stream whatever its outcome, so the holder has to give it up first
        // or it would be released twice.
        unmarshaled = CoGetInterfaceAndReleaseStream(stream.Detach(), IID_IkfDisposable, reinterpret_cast<void**>(&arrived));
        if (arrived) {
            called = arrived->Dispose();
            arrived->Release();
        }
    });
    EXPECT_EQ(unmarshaled, S_OK);
    // The reference that arrived was given back on the other thread. The address can still be
    // compared because object keeps the instance alive.
    EXPECT_EQ(arrived, object.Get()) << "the marshaler hands over the raw pointer";
    EXPECT_EQ(called, S_OK);

    // The same check by way of the global interface table. The cookie has to outlive the fetch
    // below, since its holder owns the registration.
    UniqueGitCookie cookie = GitRegisterUnique(object.Get());
    void* fromTable = nullptr;
    sta.RunQueued([&] {
        auto fetched = GitGet<IkfDisposable>(cookie.Get());
        // Only the address leaves the lambda; the fetched reference is dropped on the thread that
        // obtained it.
        fromTable = fetched.Get();
    });
    EXPECT_EQ(fromTable, object.Get());
}

TEST_F(ObjectBases, FrameworkObjectMakesOneMarshalerForRacingQueriesAndCrossesAsTheRawPointer)
{
    // The marshaler is made by the first IMarshal query: threads that query at once all get
    // the one that was kept.
    auto object = Make<Framework>();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    // Sized before the threads start, so each thread writes to a slot of its own and no lock is
    // needed.
    std::vector<void*> marshalers(kThreads, nullptr);
    std::vector<HRESULT> results(kThreads, E_FAIL);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // A start gate: each thread counts itself in and spins until all 8 have arrived, so
            // that the first queries fall as close together as possible.
            ++ready;
            while (ready < kThreads) std::this_thread::yield();
            results[i] = object->QueryInterface(IID_IMarshal, &marshalers[i]);
        });
    }
    // The slots may be read only after the threads have ended.
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], S_OK);
        // Had two racing queries each kept a marshaler of their own, some slot would differ from
        // slot 0.
        EXPECT_EQ(marshalers[i], marshalers[0]) << "thread " << i;
        if (marshalers[i]) static_cast<IUnknown*>(marshalers[i])->Release();
    }

    // A fresh object, never asked for its marshaler, is marshaled by it all the same.
    zpFixtures::GuiThread sta;
    // Unlike the object above, this one meets its first IMarshal query inside COM's own marshaling
    // call.
    auto fresh = Make<Framework>();
    ComPtr<IStream> stream;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, fresh.Get(), stream.Put()), S_OK);
    IUnknown* arrived = nullptr;
    sta.RunQueued([&] { CoGetInterfaceAndReleaseStream(stream.Detach(), IID_IUnknown, reinterpret_cast<void**>(&arrived)); });
    EXPECT_EQ(arrived, fresh.Get()) << "the marshaler hands over the raw pointer";
    if (arrived) arrived->Release();
}

namespace {

// Standard marshaling for another machine: the free-threaded marshaler hands it to COM's stub
// manager, which counts the marshaled reference through IExternalConnection.
ComPtr<IStream> MarshalForAnotherMachine(IUnknown* object, HRESULT* hr)
{
    // Created with TRUE below, so the memory block is freed together with the stream.
    ComPtr<IStream> stream;
    *hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.Put());
    if (SUCCEEDED(*hr))
        *hr = CoMarshalInterface(stream.Get(), IID_IUnknown, object, MSHCTX_DIFFERENTMACHINE, nullptr, MSHLFLAGS_NORMAL);
    // The stream may be empty or incomplete after a failure, so callers check hr before using it.
    return stream;
}

HRESULT ReleaseMarshalData(IStream* stream)
{
    LARGE_INTEGER start{};
    // Marshaling left the position behind the packet, while CoReleaseMarshalData reads from the
    // current position. Without the seek it would not find the packet.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return CoReleaseMarshalData(stream);
}

DWORD Connections(IUnknown* object)
{
    auto connection = ComPtr<IUnknown>(object).As<IExternalConnection>();
    // The cast holds only for objects whose IExternalConnection comes from
    // CzpIExternalConnectionImpl. An object without that interface reads as 0, the same as one
    // without connections.
    return connection ? static_cast<CzpIExternalConnectionImpl*>(connection.Get())->ConnectionCount() : 0;
}

}  // namespace

TEST_F(ObjectBases, StandardMarshalingCountsConnectionsAndRegisters)
{
    for (auto make : {Make<Waitable>, Make<AutoObject>}) {
        auto object = make();
        const size_t before = ConnectionRegistry()->Count();
        HRESULT hr = E_FAIL;
        auto stream = MarshalForAnotherMachine(object.Get(), &hr);
        ASSERT_EQ(hr, S_OK);
        // At least 1, because how many connections one marshaling adds is up to COM. The registry
        // holds the object once however many there are.
        EXPECT_GE(Connections(object.Get()), 1u);
        EXPECT_EQ(ConnectionRegistry()->Count(), before + 1);

        // Giving up the packet ends the connection it stood for; the count falls to 0, and with
        // that the object leaves the registry.
        EXPECT_EQ(ReleaseMarshalData(stream.Get()), S_OK);
        EXPECT_EQ(Connections(object.Get()), 0u);
        EXPECT_EQ(ConnectionRegistry()->Count(), before);
    }
}

// The stubs hold the only references, as when the engine's process holds the proxies. Wine's
// free-threaded marshaler does nothing in DisconnectObject, so CoDisconnectObject reaches the
// stubs here only for an object marshaled the standard way; and Wine's stubs, disconnected,
// release the object without releasing its connection first: the object leaves the registry
// as it is destroyed.
TEST_F(ObjectBases, DisconnectEmptiesTheConnectionRegistry)
{
    HRESULT hr = E_FAIL;
    ComPtr<IStream> first = MarshalForAnotherMachine(Make<AutoObjectWithoutMarshaler>().Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    ComPtr<IStream> second = MarshalForAnotherMachine(Make<AutoObjectWithoutMarshaler>().Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    // An absolute number, not one relative to a baseline, so this test needs the registry to be
    // empty when it starts.
    ASSERT_EQ(ConnectionRegistry()->Count(), 2u);

    ConnectionRegistry()->DisconnectObjectsAndWait();
    EXPECT_EQ(ConnectionRegistry()->Count(), 0u);
    // The packets still have to be given up, but the results are not checked, since the objects
    // behind them have already been disconnected.
    ReleaseMarshalData(first.Get());
    ReleaseMarshalData(second.Get());
}

TEST_F(ObjectBases, ConnectionsAddedAndReleasedDirectly)
{
    auto connection = Make<Waitable>().As<IExternalConnection>();
    const size_t before = ConnectionRegistry()->Count();
    struct Step {
        const char* label;
        bool add;
        DWORD count;
        size_t registered;
    };
    // The object is registered while its count is above 0. Releasing at 0 stays at 0 instead of
    // wrapping round to a huge DWORD, so the next add gives 1 and registers the object again.
    const Step steps[] = {
        {"first added", true, 1, 1},  {"second added", true, 2, 1},   {"one released", false, 1, 1},
        {"last released", false, 0, 0}, {"released once more", false, 0, 0}, {"added again", true, 1, 1},
        {"released again", false, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        // Adds as EXTCONN_WEAK but releases as EXTCONN_STRONG: the expected numbers hold only if
        // both kinds share one count.
        const DWORD count = s.add ? connection->AddConnection(EXTCONN_WEAK, 0) : connection->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
        EXPECT_EQ(count, s.count);
        EXPECT_EQ(ConnectionRegistry()->Count(), before + s.registered);
    }
}

TEST_F(ObjectBases, ConcurrentConnectionsKeepRegistrationConsistent)
{
    auto connection = Make<Waitable>().As<IExternalConnection>();
    const size_t before = ConnectionRegistry()->Count();
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    std::atomic<int> registeredWhileHeld{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // With four threads adding and releasing, the count keeps crossing between 0 and
                // 1, where registering and unregistering could overtake each other.
                connection->AddConnection(EXTCONN_STRONG, 0);
                // This thread's connection is held: the object must be registered now.
                if (ConnectionRegistry()->Count() == before + 1) ++registeredWhileHeld;
                connection->ReleaseConnection(EXTCONN_STRONG, 0, FALSE);
            }
        });
    }
    for (auto& t : threads) t.join();
    // All 4 * 5000 = 20000 looks must have found the object registered. If one thread's late
    // unregistering undid another thread's registering, at least one look would miss it.
    EXPECT_EQ(registeredWhileHeld.load(), kThreads * kRounds);
    EXPECT_EQ(static_cast<CzpIExternalConnectionImpl*>(connection.Get())->ConnectionCount(), 0u);
    EXPECT_EQ(ConnectionRegistry()->Count(), before);
}

TEST_F(ObjectBases, FrameworkObjectsAreRegisteredForTheirWholeLife)
{
    const size_t before = FrameworkObjectRegistry()->Count();
    {
        // No connection is added here: unlike the other family, a framework object is registered
        // by merely existing.
        auto object = Make<Framework>();
        EXPECT_EQ(FrameworkObjectRegistry()->Count(), before + 1);
        // Destroyed first at the end of the block, as locals go in reverse order, so its fault
        // comes while the other object is still registered.
        auto faulting = Make<FaultingFramework>();
        EXPECT_EQ(FrameworkObjectRegistry()->Count(), before + 2);
    }
    EXPECT_EQ(FrameworkObjectRegistry()->Count(), before) << "a fault in OnFinalRelease is swallowed";
}

TEST_F(ObjectBases, FrameworkObjectLeavesWhenTheStubLetsGo)
{
    HRESULT hr = E_FAIL;
    ComPtr<IStream> stream;
    const size_t before = FrameworkObjectRegistry()->Count();
    {
        auto object = Make<Framework>();
        stream = MarshalForAnotherMachine(object.Get(), &hr);
        ASSERT_EQ(hr, S_OK);
    }
    EXPECT_EQ(FrameworkObjectRegistry()->Count(), before + 1) << "the stub keeps it alive";
    // Giving up the packet makes the stub drop the last reference, which destroys the object and
    // takes it out of the registry.
    EXPECT_EQ(ReleaseMarshalData(stream.Get()), S_OK);
    EXPECT_EQ(FrameworkObjectRegistry()->Count(), before);
}

namespace {

// Counts what ReleaseAndDispose does to it. IMarshal is answered so that CoDisconnectObject
// reaches the object itself.
class Probe : public ObjectRoot, public IkfDisposable, public IkfWaitable, public zpTest::DisconnectOnlyMarshal {
public:
    Probe(bool disposable, bool waitable, HANDLE handle) : disposable_(disposable), waitable_(waitable), handle_(handle) {}

    HRESULT AnswerOptional(REFIID iid, void** out)
    {
        // The map is fixed at compile time, so this function makes the two interfaces depend on
        // the flags of the instance, and calls Expose itself for the ones switched on.
        if (iid == IID_IkfDisposable && disposable_) return Expose<IkfDisposable>::Find(this, iid, out);
        if (iid == IID_IkfWaitable && waitable_) return Expose<IkfWaitable>::Find(this, iid, out);
        return E_NOINTERFACE;
    }

    STDMETHODIMP GetDescription(BSTR* d) override { return InitOut(d); }
    STDMETHODIMP Dispose() override
    {
        ++disposed;
        // Dispose and DisconnectObject both report failure, so the cases also show that
        // ReleaseAndDispose carries on regardless: the slot is emptied and the object released.
        return E_UNEXPECTED;
    }
    STDMETHODIMP Wait(ULONG) override { return E_NOTIMPL; }
    // Hands out the handle itself, not a duplicate, and Probe does not close it. The cases
    // therefore pass in handles that the receiver may close.
    STDMETHODIMP GetWaitHandle(HANDLE* handle) override
    {
        *handle = handle_;
        return S_OK;
    }
    STDMETHODIMP DisconnectObject(DWORD) override
    {
        ++disconnected;
        return E_UNEXPECTED;
    }

    // Static because the object is already destroyed when the test reads the numbers.
    static inline int disposed = 0;
    static inline int disconnected = 0;

private:
    bool disposable_;
    bool waitable_;
    HANDLE handle_;

public:
    using InterfaceEntries = InterfaceMap<Expose<IMarshal>, Answer<&Probe::AnswerOptional>>;
};

// The query fails for a closed handle. Windows may reuse the value for a handle opened later, so
// the answer means something only directly after the call under test.
bool HandleIsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

}  // namespace

TEST_F(ObjectBases, ReleaseAndDisposeOfEmptySlots)
{
    // Null pointer to a slot, slot holding null, empty holder: with nothing to release, each
    // counts as finished and gives true.
    EXPECT_TRUE(ReleaseAndDispose(static_cast<IUnknown**>(nullptr)));
    IUnknown* empty = nullptr;
    EXPECT_TRUE(ReleaseAndDispose(&empty));
    ComPtr<IkfDisposable> emptyHolder;
    EXPECT_TRUE(ReleaseAndDispose(emptyHolder));
}

TEST_F(ObjectBases, ReleaseAndDisposeCases)
{
    // Both events are manual-reset, so a wait that succeeds does not use up the signal. They
    // differ only in the initial state, the third argument.
    UniqueHandle signalled(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    UniqueHandle pending(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE signalledCopy = nullptr;
    HANDLE pendingCopy = nullptr;
    // The cases give away the copies, which ReleaseAndDispose may close, while the originals stay
    // with their holders. A copy refers to the same event, so setting the original signals the
    // copy too.
    DuplicateHandle(GetCurrentProcess(), signalled.Get(), GetCurrentProcess(), &signalledCopy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    DuplicateHandle(GetCurrentProcess(), pending.Get(), GetCurrentProcess(), &pendingCopy, 0, FALSE, DUPLICATE_SAME_ACCESS);

    struct Case {
        const char* label;
        bool disposable;
        bool waitable;
        HANDLE handle;
        // False means that the object is gone but its handle was not signalled yet; the last case
        // is the only one, and it also adds one entry to the pending list.
        bool expected;
        int disposals;
        size_t pendingAdded;
        bool handleOpenAfter;
    };
    const Case cases[] = {
        {"neither disposable nor waitable", false, false, nullptr, true, 0, 0, false},
        {"disposable", true, false, nullptr, true, 1, 0, false},
        {"waitable without a handle", false, true, nullptr, true, 0, 0, false},
        {"signalled handle: closed at once", true, true, signalledCopy, true, 1, 0, false},
        {"handle not signalled: pending", false, true, pendingCopy, false, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Reset for each case, because the expected numbers are per case and the counters are
        // shared.
        Probe::disposed = Probe::disconnected = 0;
        const size_t pendingBefore = PendingWaitHandleCount();
        // Read before the probe exists, so finding the same value afterwards means that the probe
        // was destroyed.
        const LONG locks = ModuleLockCount();
        ComPtr<IUnknown> slot = UnknownOf(MakeObject<Probe>(c.disposable, c.waitable, c.handle)->Identity());
        EXPECT_EQ(ReleaseAndDispose(slot), c.expected);
        EXPECT_FALSE(slot);
        EXPECT_EQ(ModuleLockCount(), locks) << "released";
        EXPECT_EQ(Probe::disposed, c.disposals);
        // Expected in each case, whether or not the object can be disposed of or waited for.
        EXPECT_EQ(Probe::disconnected, 1);
        EXPECT_EQ(PendingWaitHandleCount(), pendingBefore + c.pendingAdded);
        // Cases without a handle have nothing to check, and their last column is not used.
        if (c.handle) {
            EXPECT_EQ(HandleIsOpen(c.handle), c.handleOpenAfter);
        }
    }
    // The pending list waits for its handle when the program ends.
    SetEvent(pending.Get());
}

TEST_F(ObjectBases, EnumeratorOverACopyOfValues)
{
    CEnumVariant::Values values;
    for (LONG i = 1; i <= 3; ++i) values.push_back(ScopedVariant::OfI4(i));
    ComPtr<IEnumVARIANT> e;
    ASSERT_EQ(CreateVariantEnumerator(std::move(values), e.Put()), S_OK);

    // Filled by the first Next and then reused without clearing, which is fine only because VT_I4
    // values own nothing; strings or interface pointers would have to be cleared between calls.
    VARIANT out[2];
    ULONG fetched = 99;
    EXPECT_EQ(e->Next(2, out, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[0].lVal, 1);
    EXPECT_EQ(out[1].lVal, 2);
    ComPtr<IEnumVARIANT> clone;
    // Taken after two of the three values, so the clone also has just the 3 left.
    ASSERT_EQ(e->Clone(clone.Put()), S_OK);
    // One value is left for a request of two: S_FALSE, a fetched count of 1, and the unused second
    // slot set to VT_EMPTY.
    EXPECT_EQ(e->Next(2, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(out[0].lVal, 3);
    EXPECT_EQ(out[1].vt, VT_EMPTY);
    // The fetched count may be left out only when a single value is requested, as in the clone's
    // call below; otherwise the caller could not tell how many slots were filled.
    EXPECT_EQ(e->Next(2, out, nullptr), E_POINTER);
    EXPECT_EQ(clone->Next(1, out, nullptr), S_OK) << "the clone keeps the position it was made at";
    EXPECT_EQ(out[0].lVal, 3);
    // The clone now stands at the end, so skipping even one falls short. After Reset, skipping
    // exactly all three still succeeds.
    EXPECT_EQ(clone->Skip(1), S_FALSE);
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Skip(3), S_OK);
}
