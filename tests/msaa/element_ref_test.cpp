// Tests element references across threads: made on a kit window's GUI thread (a
// single-threaded apartment serving the element) and used, copied and destroyed on the engine's
// multithreaded test thread, with real marshaling; the registration made on the owner thread
// when another thread first needs the object (once, also for threads that race for it), and
// the first use failing when the owner cannot be reached; destruction through the release hook
// and directly. Not tested: the release worker behind the hook (plug-in tests).

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "base/global_interface_table.h"
#include "base/thread_calls/window_thread_call.h"
#include "fixtures/element.h"
#include "fixtures/hop_counter.h"
#include "fixtures/fixture_window.h"
#include "msaa/children.h"
#include "msaa/element_ref.h"
#include "msaa/guarded_reads.h"
#include "msaa/release_hook.h"
#include "tests/msaa/apartment_fixtures.h"

using namespace zpTest;

using namespace zpMSAA;

namespace {

using BaseKF::ComPtr;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::FixtureWindow;
using zpFixtures::Member;
using zpFixtures::WindowLayout;

// True while the cookie is still registered in the global interface table.
bool Registered(DWORD cookie)
{
    // The pointer obtained for the check is a temporary that is released at the end of the
    // statement, so asking does not keep the object alive.
    return bool(BaseKF::GitGet<IAccessible>(cookie));
}

// The object is a bare pointer that carries a reference, so whoever reads the record has to
// release it, and has to do so on the owner thread.
struct Release {
    DWORD owner;
    DWORD cookie;
    IUnknown* object;  // the reference the hook took over
};
// Written by the hook on the releasing thread, read by the test after the release.
std::vector<Release> g_released;

// This hook stores what it is given and does nothing else: the cookie stays registered and the
// object keeps its reference. A test can therefore examine both, and must then revoke and release
// them itself.
void RecordRelease(DWORD owner, DWORD cookie, IUnknown* object)
{
    g_released.push_back({owner, cookie, object});
}

// The test thread is in the multithreaded apartment, while the tree is served by the window's GUI
// thread. Work that belongs to the owner goes through window_->Run; what a test does outside it
// happens on a foreign thread and needs a proxy.
class ElementRefs : public EngineThreadTest {
protected:
    void SetUp() override
    {
        EngineThreadTest::SetUp();
        client_ = Element::Object(ROLE_SYSTEM_CLIENT, L"Main");
        button_ = client_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
        WindowLayout layout;
        layout.title = L"Main";
        layout.client = client_;
        window_ = std::make_unique<FixtureWindow>(layout);
    }
    void TearDown() override
    {
        // The hook goes first, so that nothing destroyed from here on is handed to RecordRelease.
        // The base class comes last because it compares the number of live objects with the one
        // taken at SetUp and then leaves the apartment, so the window and the tree must be gone by
        // then.
        MSAASetReleaseHook(nullptr);
        g_released.clear();
        window_.reset();
        client_.reset();
        EngineThreadTest::TearDown();
    }

    // A reference to the button made on the GUI thread, as the tree makes them there.
    std::unique_ptr<CMSAAElementRef> MakeOnGuiThread()
    {
        std::unique_ptr<CMSAAElementRef> ref;
        // The reference records the thread that constructs it as its owner, so the construction
        // itself has to run on the GUI thread. The lambda fills a local of this function, which
        // relies on Run returning after the lambda has finished.
        window_->Run([&] { ref = std::make_unique<CMSAAElementRef>(button_->Accessible().Get(), CHILDID_SELF); });
        return ref;
    }
    // The reference is taken by value, so the caller's pointer is empty afterwards and the
    // destructor runs on the owner thread and not on the test thread.
    void DestroyOnGuiThread(std::unique_ptr<CMSAAElementRef> ref)
    {
        window_->Run([&] { ref.reset(); });
    }

    ElementPtr client_;
    Element* button_ = nullptr;
    std::unique_ptr<FixtureWindow> window_;
};

TEST_F(ElementRefs, OwnerThreadGetsTheDirectPointerWithoutARegistration)
{
    window_->Run([&] {
        const ComPtr<IAccessible> object = button_->Accessible();
        CMSAAElementRef ref(object.Get(), CHILDID_SELF);
        EXPECT_EQ(ref.OwnerThreadId(), GetCurrentThreadId());
        // Identical addresses show that the owner gets the object itself and not a proxy to it.
        EXPECT_EQ(ref.GetAccessible().Get(), object.Get());
        EXPECT_TRUE(ref.HoldsObject());
        EXPECT_EQ(ref.Cookie(), 0u) << "no thread but the owner needed the object";
        // A copy made on the owner thread can use the same pointer there, so it too manages
        // without a registration.
        CMSAAElementRef copy(ref);
        EXPECT_EQ(copy.GetAccessible().Get(), object.Get());
        EXPECT_EQ(copy.Cookie(), 0u);
    });
}

TEST_F(ElementRefs, FirstUseOnAnotherThreadRegistersOnTheOwnerThreadOnce)
{
    auto ref = MakeOnGuiThread();
    IAccessible* direct = nullptr;
    // The address is kept for the comparison below and is never called through on this thread, as
    // it belongs to the GUI thread's apartment.
    window_->Run([&] { direct = button_->Accessible().Get(); });
    EXPECT_EQ(ref->Cookie(), 0u);

    // The counter starts after the two calls to Run above, so that it covers what the reference
    // does by itself.
    zpFixtures::HopCounter hops(window_->ThreadId());
    const ComPtr<IAccessible> proxy = ref->GetAccessible();
    ASSERT_TRUE(proxy);
    EXPECT_NE(proxy.Get(), direct) << "the apartment's object is not handed to another apartment";
    const DWORD cookie = ref->Cookie();
    EXPECT_NE(cookie, 0u);
    EXPECT_TRUE(Registered(cookie));
    // The count is taken before the read, so that the difference of one belongs to this call
    // alone.
    const long before = button_->Calls(Member::Name);
    UniqueBstr name;
    EXPECT_EQ(MSAAGetName(proxy.Get(), CHILDID_SELF, name), S_OK);
    EXPECT_EQ(name.Str(), L"OK");
    EXPECT_EQ(button_->Calls(Member::Name), before + 1) << "the call reached the provider on its thread";

    EXPECT_TRUE(ref->GetAccessible());
    EXPECT_EQ(ref->Cookie(), cookie) << "later uses take the same registration";
    hops.WaitUntilQuiet();
    EXPECT_EQ(hops.Hops(), 1) << "one window-thread call, for the registration";
    DestroyOnGuiThread(std::move(ref));
}

TEST_F(ElementRefs, ThreadsRacingForTheFirstUseAllGetTheObject)
{
    auto ref = MakeOnGuiThread();
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start. Each thread writes its own element,
    // so no lock is needed and no reallocation moves a string under another thread.
    std::vector<std::wstring> names(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Every thread enters the multithreaded apartment itself. The inner block makes sure
            // that the string and the proxy are released before CoUninitialize.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                UniqueBstr name;
                MSAAGetName(ref->GetAccessible().Get(), CHILDID_SELF, name);
                names[t] = name.Str();
            }
            CoUninitialize();
        });
    }
    for (auto& thread : threads) thread.join();
    for (const std::wstring& name : names) EXPECT_EQ(name, L"OK");
    const DWORD cookie = ref->Cookie();
    EXPECT_TRUE(Registered(cookie));
    DestroyOnGuiThread(std::move(ref));
    // The cookie of the one reference is gone after its destruction, and no thread used a
    // different reference.
    EXPECT_FALSE(Registered(cookie));
}

TEST_F(ElementRefs, FirstUseFailsWhileTheOwnerCannotBeReached)
{
    auto ref = MakeOnGuiThread();
    const DWORD timeoutBefore = BaseKF::StartWaitTimeout();
    // The shorter timeout keeps the failing fetch brief. The setting is not tied to this window or
    // reference, so the old value is put back before the fetch that has to succeed.
    BaseKF::SetStartWaitTimeout(100);
    window_->PausePumping();
    ComPtr<IAccessible> object;
    EXPECT_EQ(ref->Fetch(object), RPC_E_TIMEOUT);
    EXPECT_FALSE(object);
    // A failed first use leaves the reference as it was, without a cookie. That is why the same
    // reference can try again below.
    EXPECT_EQ(ref->Cookie(), 0u);
    window_->ResumePumping();
    BaseKF::SetStartWaitTimeout(timeoutBefore);
    EXPECT_EQ(ref->Fetch(object), S_OK) << "a later use registers once the owner answers";
    EXPECT_TRUE(object);
    object.Reset();
    DestroyOnGuiThread(std::move(ref));
}

TEST_F(ElementRefs, CopyOnAnotherThreadHasItsOwnRegistration)
{
    auto original = MakeOnGuiThread();
    {
        // This thread is no single-threaded apartment: nothing could reach it later, so the
        // copy registers at once.
        CMSAAElementRef copy(*original);
        // The copy belongs to the thread that made it, not to the owner of the original.
        EXPECT_EQ(copy.OwnerThreadId(), GetCurrentThreadId());
        EXPECT_NE(copy.Cookie(), 0u);
        // Separate cookies let each reference revoke its own. With a shared one, the end of the
        // copy would take the registration away from the original.
        EXPECT_NE(copy.Cookie(), original->Cookie());
        EXPECT_EQ(copy.ChildId(), original->ChildId());
        EXPECT_EQ(MSAAGetRole(copy.ChildId(), copy.GetAccessible().Get()), ROLE_SYSTEM_PUSHBUTTON);

        // Copied on a GUI thread, the copy of the copy holds what that thread can use.
        window_->Run([&] {
            CMSAAElementRef back(copy);
            EXPECT_TRUE(back.GetAccessible());
            // The GUI thread is a single-threaded apartment that can be reached later, so
            // registration is put off again, although the source of this copy had a cookie.
            EXPECT_EQ(back.Cookie(), 0u);
            EXPECT_EQ(MSAAGetRole(back.ChildId(), back.GetAccessible().Get()), ROLE_SYSTEM_PUSHBUTTON);
        });
    }
    EXPECT_TRUE(Registered(original->Cookie())) << "the copy's end leaves the original alone";
    DestroyOnGuiThread(std::move(original));
}

TEST_F(ElementRefs, DestructionRevokesDirectlyWithoutHook)
{
    auto ref = MakeOnGuiThread();
    // This use from another thread is what creates the registration. Without it the cookie would
    // be 0 and there would be nothing to revoke.
    ASSERT_TRUE(ref->GetAccessible());
    const DWORD cookie = ref->Cookie();
    ASSERT_TRUE(Registered(cookie));
    ref.reset();  // on the engine thread, as an item's final release does
    EXPECT_FALSE(Registered(cookie));
}

// The application closes the window while the engine still holds an element of it: the
// owner thread's apartment ends, taking its registrations with it, and the revocation that
// comes with the reference's end fails although the table has let the cookie go.
TEST_F(ElementRefs, ARegistrationWhoseOwnerThreadHasEndedIsNoLongerCountedOnceTheReferenceGoes)
{
    // The number of cookies held is compared with its value at the start, so registrations from
    // elsewhere do not disturb the test.
    const LONG heldBefore = BaseKF::GitCookiesHeld();
    auto ref = MakeOnGuiThread();
    ASSERT_TRUE(ref->GetAccessible());
    const DWORD cookie = ref->Cookie();
    ASSERT_TRUE(Registered(cookie));
    EXPECT_EQ(BaseKF::GitCookiesHeld(), heldBefore + 1);
    // The window has to go before the reference, so that the revocation meets an apartment that
    // has already ended. The reset in TearDown then finds an empty pointer and does nothing.
    window_.reset();
    ref.reset();
    EXPECT_EQ(BaseKF::GitCookiesHeld(), heldBefore) << "the revoked cookie is still counted";
    EXPECT_EQ(BaseKF::GitRevoke(cookie), E_INVALIDARG) << "the table no longer knows the cookie";
}

TEST_F(ElementRefs, DestructionHandsTheRegistrationAndTheDirectPointerToTheHook)
{
    MSAASetReleaseHook(RecordRelease);
    struct Case {
        const char* label;
        bool usedElsewhere;
    };
    // The two cases differ in what the hook receives: cookie 0 when no other thread asked for the
    // object, and a real cookie after a use on this thread. The direct pointer is handed over in
    // both.
    for (const Case c : {Case{"only the owner used it", false}, Case{"used on another thread", true}}) {
        SCOPED_TRACE(c.label);
        // The list is emptied in every round, so that a size of one means one release for this
        // reference.
        g_released.clear();
        auto ref = MakeOnGuiThread();
        if (c.usedElsewhere) {
            ASSERT_TRUE(ref->GetAccessible());
        }
        // The cookie has to be read before the reference is destroyed, as it is needed afterwards
        // to compare and to revoke.
        const DWORD cookie = ref->Cookie();
        EXPECT_EQ(cookie != 0, c.usedElsewhere);
        ref.reset();
        ASSERT_EQ(g_released.size(), 1u);
        EXPECT_EQ(g_released[0].owner, window_->ThreadId());
        EXPECT_EQ(g_released[0].cookie, cookie);
        IUnknown* const object = g_released[0].object;
        ASSERT_NE(object, nullptr);
        bool direct = false;
        window_->Run([&] {
            // The comparison comes before Release, because the pointer may not be used once the
            // reference is given up.
            direct = BaseKF::SameObject(object, button_->Accessible().Get());
            object->Release();  // giving it up on its thread is the hook's business
        });
        EXPECT_TRUE(direct) << "the direct pointer, for its owner thread";
        if (cookie) {
            EXPECT_TRUE(Registered(cookie)) << "revoking is the hook's business";
            // The table holds a reference to the object for as long as the cookie is registered,
            // so the test revokes it here to let the button go before the leak check.
            EXPECT_EQ(BaseKF::GitRevoke(cookie), S_OK);
        }
    }
}

TEST_F(ElementRefs, MovesKeepOwnerAndRegistration)
{
    auto ref = MakeOnGuiThread();
    ASSERT_TRUE(ref->GetAccessible());
    const DWORD cookie = ref->Cookie();
    std::vector<CMSAAElementRef> list;
    // Moving transfers the owner thread and the cookie as they are, even though the move happens
    // on a different thread. A copy made here would belong to this thread and have a cookie of its
    // own.
    list.push_back(std::move(*ref));
    // The source is left empty. Its destruction at the end of the test therefore cannot revoke a
    // cookie that has passed to the list.
    EXPECT_EQ(ref->Cookie(), 0u);
    EXPECT_FALSE(ref->HoldsObject());
    EXPECT_EQ(list[0].Cookie(), cookie);
    EXPECT_EQ(list[0].OwnerThreadId(), window_->ThreadId());
    EXPECT_TRUE(list[0].GetAccessible());
    list.clear();
    EXPECT_FALSE(Registered(cookie));
    ref.reset();
}

// A name read through the proxy on a thread of its own, as a second engine thread makes it.
class NameReader {
public:
    // The thread is started in the constructor's body, when all members exist, since it writes to
    // two of them. The reference passed in is not copied until the thread runs, so it has to
    // outlive the reader's work.
    explicit NameReader(const CMSAAElementRef& ref) : ref_(ref)
    {
        thread_ = std::thread([this] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                // The copy is made on the reader's thread and belongs to it. It is destroyed at
                // the end of the inner block, while the apartment is still open.
                const CMSAAElementRef own(ref_);
                UniqueBstr name;
                result_ = MSAAGetName(own.GetAccessible().Get(), CHILDID_SELF, name);
                name_ = name.Str();
            }
            CoUninitialize();
        });
    }
    // A test that leaves early still waits for the thread here, because destroying a joinable
    // std::thread ends the process.
    ~NameReader()
    {
        if (thread_.joinable()) thread_.join();
    }
    // The results are written without a lock, so Join has to come before Result and Name are read.
    // The destructor then finds nothing left to join.
    void Join() { thread_.join(); }
    HRESULT Result() const { return result_; }
    const std::wstring& Name() const { return name_; }

private:
    const CMSAAElementRef& ref_;
    // The start value is a failure, so a read that never took place cannot pass for S_OK.
    HRESULT result_ = E_UNEXPECTED;
    std::wstring name_;
    std::thread thread_;
};

TEST_F(ElementRefs, CallsWaitWhileTheGuiThreadDoesNotPump)
{
    auto ref = MakeOnGuiThread();
    const long before = button_->Calls(Member::Name);
    window_->PausePumping();
    NameReader reader(*ref);
    EXPECT_EQ(button_->Calls(Member::Name), before) << "nothing reaches a thread that does not pump";
    // Pumping has to resume before Join, since the reader needs an answer from the GUI thread and
    // this thread would be waiting for the reader.
    window_->ResumePumping();
    reader.Join();
    EXPECT_EQ(reader.Result(), S_OK);
    EXPECT_EQ(button_->Calls(Member::Name), before + 1);
    DestroyOnGuiThread(std::move(ref));
}

TEST_F(ElementRefs, BlockedProviderCallHoldsItsThreadUntilReleased)
{
    auto ref = MakeOnGuiThread();
    button_->Inject(Member::Name, Fault::Block);
    // The gate for blocked calls is shared by the whole kit and not tied to one element. It is
    // closed before the reader starts and closed again at the end, so that the next test finds it
    // in the same state.
    zpFixtures::BlockCallsAgain();
    NameReader reader(*ref);
    // The loop waits until the call has arrived in the provider. It gives up after 10000 rounds,
    // so a call that never arrives fails the check below and does not hang the test.
    for (int i = 0; i < 10000 && zpFixtures::BlockedCalls() == 0; ++i) Sleep(1);
    EXPECT_EQ(zpFixtures::BlockedCalls(), 1);
    zpFixtures::UnblockCalls();
    reader.Join();
    EXPECT_EQ(reader.Result(), S_OK);
    EXPECT_EQ(reader.Name(), L"OK");
    EXPECT_EQ(zpFixtures::BlockedCalls(), 0);
    zpFixtures::BlockCallsAgain();
    DestroyOnGuiThread(std::move(ref));
}

TEST_F(ElementRefs, TreeChangesOnTheGuiThreadShowThroughTheProxies)
{
    Element* cancel = nullptr;
    // The tree is changed on the GUI thread, which also serves the calls that read it, so a change
    // and a read cannot overlap.
    window_->Run([&] { cancel = client_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"Cancel")); });
    std::unique_ptr<CMSAAElementRef> parent;
    window_->Run([&] { parent = std::make_unique<CMSAAElementRef>(client_->Accessible().Get(), CHILDID_SELF); });
    // Each call lists the children anew, so the names come from the tree as it is at that moment
    // and not from references collected earlier.
    auto namesNow = [&] {
        std::vector<CMSAAElementRef> children;
        MSAACollectChildren({*parent}, children);
        std::vector<std::wstring> names;
        for (const CMSAAElementRef& c : children) {
            UniqueBstr name;
            MSAAGetName(c.GetAccessible().Get(), c.ChildId(), name);
            names.push_back(name.Str());
        }
        return names;
    };
    EXPECT_EQ(namesNow(), (std::vector<std::wstring>{L"OK", L"Cancel"}));

    CMSAAElementRef removed(*parent);
    // The variable starts as a copy made on this thread. The assignment runs on the GUI thread, so
    // the reference it ends up with is owned there.
    window_->Run([&] { removed = CMSAAElementRef(cancel->Accessible().Get(), CHILDID_SELF); });
    window_->Run([&] {
        button_->name = L"Yes";
        cancel->Remove();
    });
    EXPECT_EQ(namesNow(), std::vector<std::wstring>{L"Yes"});
    EXPECT_EQ(MSAAGetRole(CHILDID_SELF, removed.GetAccessible().Get()), 0) << "a removed element answers nothing";
    // Both references were made on the GUI thread and are given up there. Assigning an empty
    // reference releases what removed was holding.
    window_->Run([&] {
        removed = CMSAAElementRef();
        parent.reset();
    });
}

TEST_F(ElementRefs, NullObjectHasNoRegistration)
{
    // The child id is kept although there is no object. On this thread a copy normally registers
    // at once, so the cookie of 0 in the copy below shows that a null object is never registered.
    CMSAAElementRef ref(nullptr, 3);
    EXPECT_EQ(ref.Cookie(), 0u);
    EXPECT_FALSE(ref.HoldsObject());
    EXPECT_EQ(ref.ChildId(), 3);
    EXPECT_FALSE(ref.GetAccessible());
    CMSAAElementRef copy(ref);
    EXPECT_EQ(copy.Cookie(), 0u);
    EXPECT_EQ(copy.ChildId(), 3);
}

}  // namespace
