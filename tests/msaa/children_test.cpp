// Tests child enumeration and collection on the provider kit's odd providers: child ids and
// enumerators, short deliveries, endless and self-listing enumerators, providers handing out
// new objects, de-duplication across parents, the children signature and the work done per
// child. Objects are used directly on the test thread. Not tested: identity strings themselves
// (identity tests).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/element.h"
#include "msaa/children.h"
#include "msaa/guarded_reads.h"
#include "msaa/identity.h"
#include "tests/msaa/apartment_fixtures.h"

using namespace zpTest;

using namespace zpMSAA;

namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::ChildrenVia;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Location;
using zpFixtures::Member;

// A list whose children are named "item 1" … "item n", at distinct places; every third one a
// simple element, the others full objects.
ElementPtr MakeList(int n)
{
    ElementPtr list = Element::Object(ROLE_SYSTEM_LIST, L"List");
    list->location = Location{0, 0, 500, 5000};
    for (int i = 1; i <= n; ++i) {
        const std::wstring name = L"item " + std::to_wstring(i);
        // Tests choose n by this rule: 2 gives full objects alone, 3 ends in a simple element with
        // child id 3, and 4, 5 and 7 end in a full object.
        ElementPtr child = i % 3 == 0 ? Element::Simple(ROLE_SYSTEM_LISTITEM, name) : Element::Object(ROLE_SYSTEM_PUSHBUTTON, name);
        // The place depends on i alone, so two lists made here repeat the same name at the same
        // place for the same number. The test of shared children builds on that.
        child->location = Location{10, 20 * i, 100, 18};
        list->Add(child);
    }
    return list;
}

// Passes each parent as a whole object, in the order given, and drops the bool result of
// MSAACollectChildren. The optional outputs go straight through to it.
std::vector<CMSAAElementRef> Collect(const std::vector<Element*>& parents, UniqueBstr* signature = nullptr,
                                     BaseKF::StringTable* identities = nullptr)
{
    std::vector<CMSAAElementRef> refs;
    for (Element* p : parents) refs.emplace_back(p->Accessible().Get(), CHILDID_SELF);
    std::vector<CMSAAElementRef> children;
    MSAACollectChildren(refs, children, signature, identities);
    return children;
}

std::vector<std::wstring> NamesOf(const std::vector<CMSAAElementRef>& refs)
{
    std::vector<std::wstring> names;
    for (const CMSAAElementRef& r : refs) {
        // Declared inside the loop so that a failed read cannot show the name of the element
        // before. The child id goes along with the object, because a simple element is read
        // through its parent.
        UniqueBstr name;
        MSAAGetName(r.GetAccessible().Get(), r.ChildId(), name);
        names.push_back(name.Str());
    }
    return names;
}

using Children = EngineThreadTest;

TEST_F(Children, EntriesInProviderOrderWithChildIdsOrEnumerator)
{
    for (ChildrenVia via : {ChildrenVia::ChildIds, ChildrenVia::Enumerator}) {
        SCOPED_TRACE(via == ChildrenVia::ChildIds ? "child ids" : "enumerator");
        // Three children bring both kinds of entry: items 1 and 2 as objects, item 3 as its child
        // id.
        ElementPtr list = MakeList(3);
        list->childrenVia = via;
        std::vector<ScopedVariant> entries;
        MSAAGetChildren(list->Accessible().Get(), entries);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].Type(), VT_DISPATCH);
        EXPECT_EQ(entries[1].Type(), VT_DISPATCH);
        ASSERT_EQ(entries[2].Type(), VT_I4);
        EXPECT_EQ(entries[2].Get().lVal, 3);
        // AccessibleChildren itself asks for the count when the object has no enumerator.
        EXPECT_EQ(list->Calls(Member::ChildCount), via == ChildrenVia::ChildIds ? 2 : 1);
    }
}

TEST_F(Children, ShortDeliveriesAreAskedAgainFromTheFirstMissingIndex)
{
    struct Case {
        const char* label;
        int children;
        ULONG batch;
        LONG extra;
        size_t expected;
        long nextCalls;
    };
    // A batch of 0 sets no limit per call. Seven children at three per call arrive as 3, 3 and 1,
    // so three calls. With 4 children and 3 extra the count says 7: the first call brings 4, the
    // second brings nothing and ends the asking, so two calls. At two per call that is 2, 2 and
    // none, so three.
    const Case cases[] = {
        {"all at once", 7, 0, 0, 7, 1},
        {"three per call", 7, 3, 0, 7, 3},
        {"one per call", 5, 1, 0, 5, 5},
        {"announces more than it has", 4, 0, 3, 4, 2},
        {"announces more, two per call", 4, 2, 3, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr list = MakeList(c.children);
        list->childrenVia = ChildrenVia::Enumerator;
        list->enumBatch = c.batch;
        list->extraChildCount = c.extra;
        std::vector<ScopedVariant> entries;
        MSAAGetChildren(list->Accessible().Get(), entries);
        ASSERT_EQ(entries.size(), c.expected);
        EXPECT_EQ(entries.back().Type(), VT_DISPATCH) << "the last child is item " << c.children << ", a full object";
        // Checked before Collect below, which enumerates the list again and would raise the number
        // of calls.
        EXPECT_EQ(list->Calls(Member::EnumNext), c.nextCalls);
        EXPECT_EQ(NamesOf(Collect({list.get()})).back(), L"item " + std::to_wstring(c.children));
    }
}

TEST_F(Children, FailingOrFaultingCountGivesNoChildren)
{
    for (Fault fault : {Fault::FailCode, Fault::AccessViolation}) {
        ElementPtr list = MakeList(4);
        // Both faults must end in the same empty result, so the access violation has to be caught
        // below this test. Without a count, no child may be asked for either.
        list->Inject(Member::ChildCount, fault);
        std::vector<ScopedVariant> entries;
        MSAAGetChildren(list->Accessible().Get(), entries);
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(list->SubtreeCalls(Member::Child), 0);
    }
}

TEST_F(Children, EndlessEnumeratorIsBoundedByTheCount)
{
    ElementPtr list = MakeList(3);
    list->childrenVia = ChildrenVia::Enumerator;
    list->endlessEnumerator = true;
    // With one entry per call, the number of calls shows where the asking stops: a count of 3
    // allows three calls. An enumerator that does not run dry would otherwise keep the loop going.
    list->enumBatch = 1;
    std::vector<ScopedVariant> entries;
    MSAAGetChildren(list->Accessible().Get(), entries);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(list->Calls(Member::EnumNext), 3);

    UniqueBstr signature;
    BaseKF::StringTable identities;
    // The three entries are one and the same child, so collecting leaves a single element, and its
    // identity and a line break make up the whole signature.
    const auto children = Collect({list.get()}, &signature, &identities);
    EXPECT_EQ(NamesOf(children), std::vector<std::wstring>{L"item 1"}) << "the same child, listed once";
    ASSERT_EQ(identities.Size(), 1u);
    EXPECT_EQ(std::wstring(signature.View()), std::wstring(identities.KeyAt(0)) + L"\n");
}

TEST_F(Children, ObjectListingItselfIsLeftOut)
{
    ElementPtr list = MakeList(2);
    // If the list came back among its own children, a walk down the tree would meet it again below
    // itself. Both ways of enumerating have to drop it.
    list->listsItself = true;
    for (ChildrenVia via : {ChildrenVia::ChildIds, ChildrenVia::Enumerator}) {
        list->childrenVia = via;
        EXPECT_EQ(NamesOf(Collect({list.get()})), (std::vector<std::wstring>{L"item 1", L"item 2"}));
    }
}

TEST_F(Children, SimpleEntryWithAnObjectBecomesTheObject)
{
    ElementPtr list = MakeList(2);
    list->childrenVia = ChildrenVia::Enumerator;
    list->enumeratesIds = true;
    std::vector<ScopedVariant> entries;
    MSAAGetChildren(list->Accessible().Get(), entries);
    ASSERT_EQ(entries.size(), 2u);
    // MSAAGetChildren leaves the id as the enumerator gave it; it is MSAACollectChildren that
    // turns the id into an object.
    EXPECT_EQ(entries[0].Type(), VT_I4);

    const auto children = Collect({list.get()});
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].ChildId(), CHILDID_SELF);
    // The same pointer shows that the reference holds the child's own object, not the list with
    // child id 1.
    EXPECT_EQ(children[0].GetAccessible().Get(), list->Children()[0]->Accessible().Get());
}

TEST_F(Children, SharedChildrenAreListedOnceInOrderOfFirstAppearance)
{
    // Two parents reporting the same elements (the same names at the same places) through new
    // objects on every call.
    ElementPtr first = MakeList(2);
    ElementPtr second = MakeList(4);
    for (const ElementPtr& list : {first, second})
        for (const ElementPtr& child : list->Children()) child->freshObjects = true;

    UniqueBstr signature;
    BaseKF::StringTable identities;
    // The entries number 2 + 4 + 2 = 8, and four are left. As each call hands out new objects,
    // comparing pointers would find no duplicates; the identity strings have to do it.
    const auto children = Collect({first.get(), second.get(), first.get()}, &signature, &identities);
    EXPECT_EQ(NamesOf(children), (std::vector<std::wstring>{L"item 1", L"item 2", L"item 3", L"item 4"}));
    ASSERT_EQ(identities.Size(), children.size());
    std::wstring expected;
    for (size_t i = 0; i < children.size(); ++i) {
        const CMSAAElementRef& c = children[i];
        // Identities and children run in parallel: key i belongs to child i. The signature is
        // those keys in the same order, each followed by a line break.
        EXPECT_EQ(std::wstring(identities.KeyAt(i)), MSAAGetIdentityString(c.GetAccessible().Get(), c.ChildId()).Str());
        expected += identities.KeyAt(i);
        expected += L'\n';
    }
    EXPECT_EQ(std::wstring(signature.View()), expected);
}

TEST_F(Children, NoChildrenAndSimpleParents)
{
    ElementPtr empty = Element::Object(ROLE_SYSTEM_LIST, L"Empty");
    ElementPtr list = MakeList(3);
    std::vector<CMSAAElementRef> parents;
    parents.emplace_back(empty->Accessible().Get(), CHILDID_SELF);
    parents.emplace_back(list->Accessible().Get(), 3);  // a simple element has no children
    parents.emplace_back(nullptr, CHILDID_SELF);
    std::vector<CMSAAElementRef> children;
    children.emplace_back(list->Accessible().Get(), 1);  // cleared first
    // The old text must give way to the fixed word for no children, so that a caller does not take
    // a stale signature for a current one.
    UniqueBstr signature = UniqueBstr::From(L"marker");
    EXPECT_FALSE(MSAACollectChildren(parents, children, &signature));
    EXPECT_TRUE(children.empty());
    EXPECT_EQ(std::wstring(signature.View()), L"//EMPTY");
    // The list is passed with child id 3 alone. Ignoring that id would read the list's own
    // children and show up as a count call.
    EXPECT_EQ(list->Calls(Member::ChildCount), 0);
}

TEST_F(Children, ProviderCallsPerChildStayConstant)
{
    auto callsFor = [](int n) {
        ElementPtr list = MakeList(n);
        Collect({list.get()});
        long total = 0;
        // Adds up the calls of each member in the whole subtree, so extra work cannot hide by
        // moving from one member to another.
        for (int m = 0; m < zpFixtures::kMemberCount; ++m) total += list->SubtreeCalls(static_cast<Member>(m));
        return total;
    };
    const long small = callsFor(30);
    const long large = callsFor(300);
    // The differences cancel the fixed cost of a list: 270 more children must cost ten times what
    // 27 more cost. All three sizes divide by 3, so the share of simple elements is equal. Work
    // growing with the square would give 89100 against 8910 and fail.
    EXPECT_EQ(large - small, (small - callsFor(3)) * 10) << "calls grow linearly with the children";
}

TEST_F(Children, WithClientAppendsTheClientsEntries)
{
    ElementPtr window = Element::Object(ROLE_SYSTEM_WINDOW, L"Main");
    window->Add(Element::Object(ROLE_SYSTEM_TITLEBAR, L""));
    Element* client = window->Add(Element::Object(ROLE_SYSTEM_CLIENT, L"Main"));
    client->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"a"));
    client->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"b"));
    // Add returns the new element, so "x" goes below the second client, not below the window.
    window->Add(Element::Object(ROLE_SYSTEM_CLIENT, L"second client"))->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"x"));

    std::vector<ScopedVariant> entries;
    entries.push_back(ScopedVariant::OfI4(99));  // what the caller had stays
    MSAAGetChildrenWithClient(window->Accessible().Get(), entries);
    // One entry from the caller, three children of the window and two of its first client make
    // six. The second client appears as an entry, but its "x" is not added.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].Get().lVal, 99);
    ASSERT_EQ(entries[4].Type(), VT_I4);
    // The id counts within the client, so a caller must pair it with the client's object; with the
    // window, 1 would mean another element.
    EXPECT_EQ(entries[4].Get().lVal, 1) << "a child id of the client object";
    EXPECT_EQ(entries[5].Type(), VT_DISPATCH);
}

}  // namespace
