// Tests the guarded reads against the provider kit's members that really fault (writes through
// a null pointer), that return failure codes, on one thread and on several at once, and the
// plain reads around them (role text, parent). Not tested here: enumeration (children tests)
// and calls across apartments (element reference tests).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "fixtures/element.h"
#include "msaa/element_search.h"
#include "msaa/guarded_reads.h"
#include "tests/msaa/apartment_fixtures.h"

using namespace zpTest;

using namespace zpMSAA;

namespace {

using BaseKF::ComPtr;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Location;
using zpFixtures::Member;

// Outputs are filled with this non-zero value before a read. A read that fails and leaves its
// output untouched is then told apart from one that clears it.
constexpr LONG kMarker = 0x5A5A;

// A list with one full child (a button) and one simple child (an item): every read is
// tried on both kinds of element.
class GuardedReads : public EngineThreadTest {
protected:
    // The item is given a state because 0 is also the answer for a failed read; with a non-zero
    // state the two cannot be confused.
    void SetUp() override
    {
        EngineThreadTest::SetUp();
        root_ = Element::Object(ROLE_SYSTEM_LIST, L"Fruit");
        root_->location = Location{100, 100, 300, 200};
        button_ = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
        button_->location = Location{110, 110, 80, 20};
        item_ = root_->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Apple"));
        item_->location = Location{110, 140, 80, 20};
        item_->state = STATE_SYSTEM_SELECTED;
    }
    void TearDown() override
    {
        root_.reset();
        EngineThreadTest::TearDown();
    }

    ElementPtr root_;
    Element* button_ = nullptr;
    Element* item_ = nullptr;
};

// One guarded read and what it answers when its member faults.
struct ReadCase {
    const char* label;
    // The member that is made to fail for this read. Several reads may depend on the same one:
    // role and role text both go through Member::Role.
    Member member;
    // Runs the read on (object, child id); false when the answer is not the failure answer.
    std::function<bool(IAccessible*, LONG)> answersFailure;
};

// The table is built once and shared by the tests. Its functions capture nothing and get the
// object and the id as arguments, so no entry holds on to a fixture that has been destroyed.
const std::vector<ReadCase>& ReadCases()
{
    static const std::vector<ReadCase> cases = {
        {"child count", Member::ChildCount,
         [](IAccessible* o, LONG) {
             LONG count = kMarker;
             // The code alone is not enough: the count must also be 0, so that a caller who
             // ignores the result does not go on with an old number.
             return MSAAGetChildCount(o, count) == E_FAIL && count == 0;
         }},
        {"role", Member::Role, [](IAccessible* o, LONG id) { return MSAAGetRole(id, o) == 0; }},
        {"role text", Member::Role, [](IAccessible* o, LONG id) { return !MSAAGetRoleText(id, o); }},
        {"state", Member::State, [](IAccessible* o, LONG id) { return MSAAGetState(id, o) == 0; }},
        {"name", Member::Name,
         [](IAccessible* o, LONG id) {
             UniqueBstr name = UniqueBstr::From(L"marker");
             // The string put in beforehand must be gone after the failure, or a caller would take
             // it for the element's name.
             return MSAAGetName(o, id, name) == E_FAIL && !name;
         }},
        {"location", Member::Location,
         [](IAccessible* o, LONG id) {
             MSAALocation where{kMarker, kMarker, kMarker, kMarker};
             return !MSAAGetLocation(id, o, where) && where.left == 0 && where.width == 0;
         }},
        {"control index, own location", Member::Location,
         [](IAccessible* o, LONG id) { return MSAAGetControlIndex(o, id) == -1; }},
    };
    return cases;
}

TEST_F(GuardedReads, AnswerWhatTheProviderReports)
{
    for (Element* element : {button_, item_}) {
        SCOPED_TRACE(element == button_ ? "full object" : "simple element");
        const ComPtr<IAccessible> object = element->Accessible();
        // A simple element shares the object of the list and is told apart by its number, so the
        // same reads run with a child id for one and with CHILDID_SELF for the other.
        const LONG id = element->IsSimple() ? root_->ChildIdOf(element) : CHILDID_SELF;
        EXPECT_EQ(MSAAGetRole(id, object.Get()), element->role);
        EXPECT_EQ(MSAAGetState(id, object.Get()), element->state);
        UniqueBstr name;
        EXPECT_EQ(MSAAGetName(object.Get(), id, name), S_OK);
        EXPECT_EQ(name.Str(), *element->name);
        MSAALocation where;
        ASSERT_TRUE(MSAAGetLocation(id, object.Get(), where));
        EXPECT_EQ(where.left, element->location->left);
        EXPECT_EQ(where.top, element->location->top);
        EXPECT_EQ(where.width, element->location->width);
        EXPECT_EQ(where.height, element->location->height);
    }
    LONG count = kMarker;
    EXPECT_EQ(MSAAGetChildCount(root_->Accessible().Get(), count), S_OK);
    // The simple child counts like the full one.
    EXPECT_EQ(count, 2);
}

TEST_F(GuardedReads, FaultBecomesTheFailureAnswerAndTheThreadGoesOn)
{
    for (const ReadCase& c : ReadCases()) {
        for (Element* element : {button_, item_}) {
            // Reading the child count takes no child id, so it cannot be asked of a simple
            // element.
            if (c.member == Member::ChildCount && element->IsSimple()) continue;
            SCOPED_TRACE(testing::Message() << c.label << (element == button_ ? ", full object" : ", simple element"));
            const ComPtr<IAccessible> object = element->Accessible();
            const LONG id = element->IsSimple() ? root_->ChildIdOf(element) : CHILDID_SELF;
            element->Inject(c.member, Fault::AccessViolation);
            const long before = element->Calls(c.member);
            EXPECT_TRUE(c.answersFailure(object.Get(), id));
            // Exactly one more call means that the read neither skipped the provider nor tried
            // again after the fault.
            EXPECT_EQ(element->Calls(c.member), before + 1) << "the provider was really called";
            // The faults have to be cleared before the check below, because in the role cases the
            // member it reads is the one that was made to fail.
            element->ClearFaults();
            EXPECT_EQ(MSAAGetRole(id, object.Get()), element->role) << "thread usable after the fault";
        }
    }
}

TEST_F(GuardedReads, FailureCodesGiveEmptyValues)
{
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.label);
        // E_FAIL is also what the guarded reads return for a fault, so the same table of expected
        // answers fits both kinds of failure.
        button_->Inject(c.member, Fault::FailCode, E_FAIL);
        EXPECT_TRUE(c.answersFailure(button_->Accessible().Get(), CHILDID_SELF));
        button_->ClearFaults();
    }
    // The provider's own code comes back from the HRESULT reads.
    button_->Inject(Member::Name, Fault::FailCode, DISP_E_MEMBERNOTFOUND);
    UniqueBstr name;
    EXPECT_EQ(MSAAGetName(button_->Accessible().Get(), CHILDID_SELF, name), DISP_E_MEMBERNOTFOUND);
    // A failure code passes through unchanged, here E_NOTIMPL, but the count is still set to 0.
    button_->Inject(Member::ChildCount, Fault::FailCode, E_NOTIMPL);
    LONG count = kMarker;
    EXPECT_EQ(MSAAGetChildCount(button_->Accessible().Get(), count), E_NOTIMPL);
    EXPECT_EQ(count, 0);
}

TEST_F(GuardedReads, FaultsOnSeveralThreadsAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 250;
    button_->Inject(Member::Name, Fault::AccessViolation);
    button_->Inject(Member::Location, Fault::AccessViolation);
    // Both pointers are fetched once, before the threads start. The threads join the same
    // multithreaded apartment as the test thread, so they may call the objects directly without a
    // proxy.
    const ComPtr<IAccessible> button = button_->Accessible();
    const ComPtr<IAccessible> list = root_->Accessible();
    // The threads only add up wrong answers, and the test checks the sum once at the end instead
    // of reporting from every round.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            for (int i = 0; i < kRounds; ++i) {
                UniqueBstr name;
                MSAALocation where;
                if (MSAAGetName(button.Get(), CHILDID_SELF, name) != E_FAIL || name) ++wrong;
                if (MSAAGetLocation(CHILDID_SELF, button.Get(), where)) ++wrong;
                // A good read on another element follows the two faults in each round, which shows
                // that a thread still gets right answers after faulting many times.
                if (MSAAGetRole(CHILDID_SELF, list.Get()) != ROLE_SYSTEM_LIST) ++wrong;
            }
            CoUninitialize();
        });
    }
    // The threads have to be finished before the counters are compared: four threads with 250
    // rounds make 1000 calls for each of the two members, and a lost or repeated call would change
    // that.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(button_->Calls(Member::Name), kThreads * kRounds);
    EXPECT_EQ(button_->Calls(Member::Location), kThreads * kRounds);
}

TEST_F(GuardedReads, RoleTextOfNumberAndTextRoles)
{
    // The expected text is asked of the system and not written out, so the test does not depend on
    // the language. The buffer has one element more than the size passed on, which keeps a
    // terminating zero at the end.
    wchar_t expected[261] = {};
    ASSERT_GT(GetRoleTextW(ROLE_SYSTEM_PUSHBUTTON, expected, 260), 0u);
    EXPECT_EQ(MSAAGetRoleText(CHILDID_SELF, button_->Accessible().Get()).Str(), expected);
    // The text replaces the number the button was created with, so the same element then gives its
    // text as the role text and 0 as the role.
    button_->roleText = L"fancy button";
    EXPECT_EQ(MSAAGetRoleText(CHILDID_SELF, button_->Accessible().Get()).Str(), L"fancy button");
    EXPECT_EQ(MSAAGetRole(CHILDID_SELF, button_->Accessible().Get()), 0) << "a text role is no number";
}

TEST_F(GuardedReads, ParentOfSimpleElementAndOfObject)
{
    const ComPtr<IAccessible> list = root_->Accessible();
    ComPtr<IAccessible> parent;
    EXPECT_TRUE(MSAAGetParent(root_->ChildIdOf(item_), list.Get(), parent));
    EXPECT_EQ(parent.Get(), list.Get());
    // The counts are taken straight after the first lookup. The lookups that follow do ask the
    // provider and would no longer leave them at 0.
    const long parentCalls = item_->Calls(Member::Parent) + root_->Calls(Member::Parent);
    EXPECT_EQ(parentCalls, 0) << "a simple element's parent is its object, no call needed";

    EXPECT_TRUE(MSAAGetParent(CHILDID_SELF, button_->Accessible().Get(), parent));
    EXPECT_EQ(parent.Get(), list.Get());
    // The parent variable still holds the list from the lookup before. The failing call has to
    // clear it, or the root would seem to be its own parent.
    EXPECT_FALSE(MSAAGetParent(CHILDID_SELF, list.Get(), parent)) << "the root has no parent";
    EXPECT_FALSE(parent);
}

}  // namespace
