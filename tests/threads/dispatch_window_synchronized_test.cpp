// The window-synchronised dispatch wrapper on a real GUI thread: where calls run, how objects
// handed back are wrapped for the same window and disposed with the first wrapper, its own
// key, interface arguments crossing as global objects, a window that is gone, a member that
// faults, creation errors and the query rules. Not tested here: the global objects themselves
// (the base tests).

#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>

#include "base/automation.h"
#include "base/com_object.h"
#include "base/thread_calls/dispatch_window_synchronized.h"
#include "base/thread_calls/window_thread_call.h"
#include "tests/support/inert_dispatch.h"
#include "tests/support/leak_checked_test.h"
#include "fixtures/gui_thread.h"
#include "tests/support/this_program.h"

using namespace zpTest;

using namespace BaseKF;
using zpFixtures::Apartment;
using zpFixtures::GuiThread;

namespace {

// GetIDsOfNames knows just ThreadId; the tests reach the other members by number.
enum Member : DISPID {
    kThreadId = 1,
    kReturnChild = 2,
    kReturnStored = 3,
    kTakeArgument = 4,
    kFault = 5,
    kReturnFaultyObject = 6,
};

// What the scripted objects saw; children of one object share their own log.
struct ScriptLog {
    // Atomic because the window thread writes these while the test thread reads them. argumentCall
    // starts as E_FAIL, so a call that was never made cannot pass for a success.
    std::atomic<DWORD> lastThread{0};
    std::atomic<int> disposals{0};
    std::atomic<bool> argumentWasGlobal{false};
    std::atomic<HRESULT> argumentCall{E_FAIL};
};

// Out of line and through a volatile pointer, so that the compiler cannot see the null at the call
// and drop the store: the access violation must really happen at run time.
__attribute__((noinline)) void WriteThroughNull(volatile int* target)
{
    *target = 1;
}

// A dispatch object with no members.
class InertDispatch : public ObjectRoot, public Implements<InertDispatchFace> {
public:
    using InterfaceEntries = Implements::Map;
};

// An object handed back whose query for the key interface faults, as a broken provider's may.
class FaultyKeyQuery : public InertDispatch {
public:
    struct Faces {
        template <class T>
        static IUnknown* Face(T* self) noexcept
        {
            return static_cast<IDispatch*>(self);
        }
        template <class T>
        static HRESULT Find(T* self, REFIID iid, void** out)
        {
            // Just the query for the key faults. Other queries are answered as usual, so the
            // object can be created, put into a VARIANT and released like a sound one.
            if (iid == __uuidof(IkfKeyItem)) WriteThroughNull(nullptr);
            return Expose<IDispatch>::Find(self, iid, out);
        }
    };
    using InterfaceEntries = InterfaceMap<Faces>;
};

// The object a script reaches through the wrapper: free-threaded, like the plug-in's script
// objects, and created on the GUI thread.
using ScriptedInterfaces = Implements<IDispatch>;

class Scripted : public CkfFreeMarshaledWaitableObject, public ScriptedInterfaces {
public:
    // The logs are borrowed, so they must outlive the object and its children. A child gets
    // childLog for both roles, so its own children would write there too.
    Scripted(ScriptLog* log, ScriptLog* childLog) : log_(log), childLog_(childLog) {}

    // Holds a reference. A test may store the wrapper of this same object, which ties the two into
    // a cycle; TearDown stores null to break it.
    void Store(IDispatch* object) { stored_ = ComPtr<IDispatch>(object); }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        log_->lastThread = GetCurrentThreadId();
        return InitOut(count);
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override
    {
        ZP_RETURN_IF_FAILED(InitOut(out));
        return DISP_E_BADINDEX;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        log_->lastThread = GetCurrentThreadId();
        if (count != 1 || wcscmp(names[0], L"ThreadId") != 0) return DISP_E_UNKNOWNNAME;
        ids[0] = kThreadId;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT*) override
    {
        log_->lastThread = GetCurrentThreadId();
        switch (id) {
        case kThreadId:
            ScopedVariant::OfI4(static_cast<LONG>(GetCurrentThreadId())).MoveTo(result);
            return S_OK;
        case kReturnChild: {
            // The log tells the child from its parent: what runs on the child shows in childLog_
            // and leaves log_ alone.
            auto child = MakeObject<Scripted>(childLog_, childLog_);
            ScopedVariant::OfDispatch(child.Get()).MoveTo(result);
            return S_OK;
        }
        case kReturnStored:
            ScopedVariant::OfDispatch(stored_.Get()).MoveTo(result);
            return S_OK;
        case kTakeArgument: {
            // Read as punkVal although the test passes VT_DISPATCH: both pointers share the
            // VARIANT's union, and an IDispatch is an IUnknown.
            IUnknown* argument = params->rgvarg[0].punkVal;
            ComPtr<IkfGlobalObject> global;
            argument->QueryInterface(__uuidof(IkfGlobalObject), global.PutVoid());
            log_->argumentWasGlobal = bool(global);
            ComPtr<IDispatch> dispatch;
            argument->QueryInterface(IID_IDispatch, dispatch.PutVoid());
            UINT count = 0;
            // Asking for the interface is not enough; a real call shows that the argument can be
            // used from this thread. If the query fails, argumentCall keeps its E_FAIL.
            if (dispatch) log_->argumentCall = dispatch->GetTypeInfoCount(&count);
            return S_OK;
        }
        case kFault:
            WriteThroughNull(nullptr);
            return S_OK;
        case kReturnFaultyObject:
            // The temporary lets go of its reference at the end of the statement, so the VARIANT
            // is then the owner, and whoever drops the result has to release the object.
            ScopedVariant::OfDispatch(MakeObject<FaultyKeyQuery>().Get()).MoveTo(result);
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }
    STDMETHODIMP Dispose() override
    {
        // Counted instead of flagged, so that a test can tell one disposal from two.
        ++log_->disposals;
        return S_OK;
    }

    using InterfaceEntries = ScriptedInterfaces::ExtendedMap<CkfFreeMarshaledWaitableObject::InterfaceEntries>;

private:
    ScriptLog* log_;
    ScriptLog* childLog_;
    ComPtr<IDispatch> stored_;
};

// An object of the caller's apartment, reached from elsewhere only through COM.
class Apartmented : public ObjectRoot, public Implements<InertDispatchFace> {
public:
    explicit Apartmented(ScriptLog* log) : log_(log) {}
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        // Tells in which apartment the call arrived: unlike Scripted, this class has no
        // free-threaded marshaler, so COM brings calls back to the apartment that made the object.
        log_->lastThread = GetCurrentThreadId();
        return InitOut(count);
    }
    using InterfaceEntries = Implements::Map;

private:
    ScriptLog* log_;
};

// An engine object that synchronises its calls itself.
using SelfSynchronizedInterfaces = Implements<IkfWindowSynchronized>;

// The IkfWindowSynchronized face is what sets it apart from InertDispatch;
// CreateSynchronizedDispatch hands such an object back as it is.
class SelfSynchronized : public InertDispatch, public SelfSynchronizedInterfaces {
public:
    using InterfaceEntries = SelfSynchronizedInterfaces::AppendedMap<InertDispatch::InterfaceEntries>;
};

// Passes no argument or a single one, by position. The return value is that of Invoke, so a test
// can tell a failed crossing from the member's answer in result.
HRESULT Call(IDispatch* object, DISPID id, ScopedVariant& result, VARIANT* argument = nullptr)
{
    DISPPARAMS params{argument, nullptr, argument ? 1u : 0u, 0};
    return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.Receive(), nullptr, nullptr);
}

// Gives the zero GUID for an object without a key interface, so a comparison with GUID{} tells
// whether there is a key at all.
GUID KeyOf(IUnknown* object)
{
    GUID key{};
    ComPtr<IkfKeyItem> keyed;
    object->QueryInterface(__uuidof(IkfKeyItem), keyed.PutVoid());
    if (keyed) keyed->GetKey(&key);
    return key;
}

class SynchronizedDispatchTest : public ApartmentTest<COINIT_MULTITHREADED> {
protected:
    void SetUp() override
    {
        // Comes first: it enters the apartment and takes the object count that the leak check
        // compares with, before anything is made here.
        ApartmentTest::SetUp();
        timeoutBefore_ = StartWaitTimeout();
        // The tests expect RPC_E_TIMEOUT in certain places, so a slow machine must not produce it
        // elsewhere. The old value is kept because the setting outlives the fixture.
        SetStartWaitTimeout(zpFixtures::kLongWait);
        gui_ = std::make_unique<GuiThread>(Apartment::SingleThreaded);
        // Target and wrapper are made on the window thread, while most tests call the wrapper
        // straight from the multithreaded test thread, with no marshalling in between. The
        // creation's HRESULT is not kept; the assertion on wrapper_ below stands for it.
        gui_->Run([&] {
            target_ = MakeObject<Scripted>(&log_, &childLog_);
            CreateSynchronizedDispatch(static_cast<IDispatch*>(target_.Get()), gui_->Window(), wrapper_.Put());
        });
        ASSERT_TRUE(wrapper_);
    }
    void TearDown() override
    {
        // The order matters. The target is let go on the thread that made it, with its stored
        // reference cleared first; the wrapper goes while that thread still runs; and the base
        // class comes last, since it counts the objects left and then leaves the apartment.
        gui_->Run([&] {
            target_->Store(nullptr);
            target_ = nullptr;
        });
        wrapper_ = nullptr;
        gui_.reset();
        SetStartWaitTimeout(timeoutBefore_);
        ApartmentTest::TearDown();
    }

    void DisposeWrapper()
    {
        auto disposable = wrapper_.As<IkfDisposable>();
        ASSERT_TRUE(disposable);
        EXPECT_EQ(disposable->Dispose(), S_OK);
    }

    std::unique_ptr<GuiThread> gui_;
    // Declared before target_, and so destroyed after it, because the scripted objects keep plain
    // pointers to both logs.
    ScriptLog log_;
    ScriptLog childLog_;
    ComPtr<ComObject<Scripted>> target_;
    ComPtr<IDispatch> wrapper_;

private:
    DWORD timeoutBefore_ = 0;
};

}  // namespace

TEST_F(SynchronizedDispatchTest, EveryCallRunsOnTheWindowThread)
{
    ScopedVariant result;
    ASSERT_EQ(Call(wrapper_.Get(), kThreadId, result), S_OK);
    EXPECT_EQ(result.Type(), VT_I4);
    EXPECT_EQ(DWORD(result.Get().lVal), gui_->Id());

    // Preset to 7 so that the 0 expected below proves that the answer was written across threads.
    UINT count = 7;
    EXPECT_EQ(wrapper_->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(log_.lastThread, gui_->Id());

    // The call before left the window thread's id here; without the reset, the check below would
    // pass even if GetIDsOfNames never reached the target.
    log_.lastThread = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"ThreadId");
    DISPID id = 0;
    EXPECT_EQ(wrapper_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, kThreadId);
    EXPECT_EQ(log_.lastThread, gui_->Id());

    EXPECT_EQ(wrapper_->GetTypeInfoCount(nullptr), E_INVALIDARG);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1);
    EXPECT_EQ(wrapper_->GetTypeInfo(0, 0, &info), DISP_E_BADINDEX) << "the target's own answer";
    EXPECT_EQ(info, nullptr);

    HRESULT direct = E_FAIL;
    // A call made on the window thread itself has to run at once: waiting there for the same
    // thread to take up the step would block it.
    gui_->Run([&] { direct = Call(wrapper_.Get(), kThreadId, result); });
    EXPECT_EQ(direct, S_OK);
    EXPECT_EQ(DWORD(result.Get().lVal), gui_->Id());
}

TEST_F(SynchronizedDispatchTest, ReturnedObjectGetsAWrapperForTheSameWindowDisposedWithTheFirst)
{
    ScopedVariant result;
    ASSERT_EQ(Call(wrapper_.Get(), kReturnChild, result), S_OK);
    ASSERT_EQ(result.Type(), VT_DISPATCH);
    // Borrowed from result, which owns the reference. The calls on the child therefore answer into
    // childResult; reusing result would release the child while it is in use.
    IDispatch* child = result.Get().pdispVal;
    EXPECT_NE(KeyOf(child), GUID{}) << "a synchronised wrapper, not the child itself";
    EXPECT_NE(KeyOf(child), KeyOf(wrapper_.Get()));
    ScopedVariant childResult;
    ASSERT_EQ(Call(child, kThreadId, childResult), S_OK);
    EXPECT_EQ(DWORD(childResult.Get().lVal), gui_->Id());
    EXPECT_EQ(childLog_.lastThread, gui_->Id());

    DisposeWrapper();
    EXPECT_EQ(childLog_.disposals, 1) << "the child was disposed through its wrapper";
    EXPECT_EQ(log_.disposals, 1);
    // The references are still held, so both wrappers are alive; after disposal they refuse with
    // E_FAIL instead of reaching their targets.
    EXPECT_EQ(Call(child, kThreadId, childResult), E_FAIL);
    EXPECT_EQ(Call(wrapper_.Get(), kThreadId, childResult), E_FAIL);
}

TEST_F(SynchronizedDispatchTest, MemberReturningTheWrapperItselfComesBackUnwrapped)
{
    gui_->Run([&] { target_->Store(wrapper_.Get()); });
    ScopedVariant result;
    ASSERT_EQ(Call(wrapper_.Get(), kReturnStored, result), S_OK);
    ASSERT_EQ(result.Type(), VT_DISPATCH);
    // Compares COM identity. A second wrapper around the first would answer calls just as well,
    // but would be another object.
    EXPECT_TRUE(SameObject(result.Get().pdispVal, wrapper_.Get()));
}

TEST_F(SynchronizedDispatchTest, InterfaceArgumentsCrossAsGlobalObjects)
{
    auto argumentObject = MakeObject<Apartmented>(&childLog_);
    auto argument = ScopedVariant::OfDispatch(argumentObject.Get());
    // A bitwise copy without a reference of its own: argument stays the owner, so this one must
    // not be cleared. It is compared after the call to show that the swap for a global object took
    // place elsewhere.
    VARIANT callerArgument = argument.Get();
    ScopedVariant result;
    ASSERT_EQ(Call(wrapper_.Get(), kTakeArgument, result, &callerArgument), S_OK);
    EXPECT_TRUE(log_.argumentWasGlobal);
    EXPECT_EQ(log_.argumentCall, S_OK) << "usable on the window thread";
    // Not compared with the test thread's id, because a call into the multithreaded apartment may
    // arrive on another of its threads. The S_OK above shows that the call did run, so the initial
    // 0 cannot pass by accident.
    EXPECT_NE(childLog_.lastThread, gui_->Id()) << "the argument ran in its own apartment";
    EXPECT_EQ(callerArgument.vt, VT_DISPATCH);
    EXPECT_EQ(callerArgument.pdispVal, static_cast<IDispatch*>(argumentObject.Get())) << "the caller's array is untouched";
}

TEST_F(SynchronizedDispatchTest, UnreachableWindowGivesTimeoutAndAFaultingMemberFails)
{
    ScopedVariant result;
    // Here the fault happens inside the target's Invoke and comes back as E_FAIL; a fault outside
    // it, as in the test of the faulty handed-back object, gives RPC_E_TIMEOUT.
    EXPECT_EQ(Call(wrapper_.Get(), kFault, result), E_FAIL) << "the global object's guard answers first";
    EXPECT_EQ(Call(wrapper_.Get(), kThreadId, result), S_OK) << "the window thread survived";

    HWND child = nullptr;
    ComPtr<IDispatch> orphan;
    // One step makes the window, wraps the target for it and destroys it, so the wrapper is
    // created for a live window that is gone before the first call. DestroyWindow works just on
    // the thread that created the window.
    gui_->Run([&] {
        child = CreateWindowExW(0, L"STATIC", L"gone", WS_CHILD, 0, 0, 10, 10, gui_->Window(), nullptr, nullptr,
                                nullptr);
        CreateSynchronizedDispatch(static_cast<IDispatch*>(target_.Get()), child, orphan.Put());
        DestroyWindow(child);
    });
    ASSERT_TRUE(orphan);
    EXPECT_EQ(Call(orphan.Get(), kThreadId, result), RPC_E_TIMEOUT);
    UINT count = 0;
    EXPECT_EQ(orphan->GetTypeInfoCount(&count), RPC_E_TIMEOUT);
}

TEST_F(SynchronizedDispatchTest, AHandedBackObjectThatFaultsIsDroppedWithEveryReferenceToIt)
{
    ScopedVariant result;
    // Invoke itself succeeds; the fault comes afterwards, when the returned object is asked for
    // its key. By then the result already holds a reference, which has to be released although the
    // step was cut short.
    EXPECT_EQ(Call(wrapper_.Get(), kReturnFaultyObject, result), RPC_E_TIMEOUT) << "a fault in the step";
    EXPECT_EQ(result.Type(), VT_EMPTY) << "nothing of the window thread's apartment reaches the caller";
    // The leak check at the end finds the object gone.
}

TEST_F(SynchronizedDispatchTest, CreationAndQueries)
{
    ComPtr<IDispatch> out;
    EXPECT_EQ(CreateSynchronizedDispatch(nullptr, gui_->Window(), out.Put()), E_INVALIDARG);
    EXPECT_EQ(CreateSynchronizedDispatch(wrapper_.Get(), gui_->Window(), nullptr), E_INVALIDARG);

    auto synchronizesItself = MakeObject<SelfSynchronized>();
    IDispatch* same = static_cast<IDispatch*>(synchronizesItself.Get());
    ASSERT_EQ(CreateSynchronizedDispatch(same, gui_->Window(), out.Put()), S_OK);
    // The very same pointer, not merely the same COM identity: no wrapper was put around it.
    EXPECT_EQ(out.Get(), same);

    struct Case {
        const char* label;
        const IID& iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"own key", __uuidof(IkfKeyItem), S_OK},
        {"own disposal", __uuidof(IkfDisposable), S_OK},
        {"free-threaded marshaler", IID_IMarshal, S_OK},
        {"never a global object", __uuidof(IkfGlobalObject), E_NOINTERFACE},
        {"nothing the target lacks", __uuidof(IkfWindowSynchronized), E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Fresh for each row, so that an interface obtained by one row is released before the
        // next.
        ComPtr<IUnknown> answer;
        EXPECT_EQ(wrapper_->QueryInterface(c.iid, answer.PutVoid()), c.expected);
    }
}
