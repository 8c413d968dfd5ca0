// Tree items over kit windows: listing (order, Ids, monikers, known and new children, each
// provider property read once per child), existence, children changes, naming and the engine's
// identification interfaces; the element registered for the engine's threads on first use. Items are
// made on the kit window's GUI thread and called from the engine's (multithreaded) test thread.
// Not tested here: window items and the tree module (their own tests), role behaviours of the
// script object.

#include "tests/tree/tree_test_support.h"

#include "base/thread_calls/window_thread_call.h"
#include "fixtures/hop_counter.h"
#include "tests/support/engine_call.h"
#include "tests/support/hung_rows.h"
#include "tree/child_list_cache.h"
#include "tree/class_patterns.h"

#include <thread>

using namespace zpTest;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Member;

namespace {

// The captions differ, so no occurrence number enters a moniker and each expected value depends on
// the caption alone. Tests that change the tree reach the elements by position: A is 0, B is 1, C
// is 2.
ElementPtr ThreeButtons() { return Panel({Child(ROLE_SYSTEM_PUSHBUTTON, L"A", 0), Child(ROLE_SYSTEM_PUSHBUTTON, L"B", 1), Child(ROLE_SYSTEM_PUSHBUTTON, L"C", 2)}); }

// Keeps the order of the listing, so one comparison with {0, 1, 2} checks both the Ids and the
// order in which the items came.
std::vector<LONG> IdsOf(const Items& items)
{
    std::vector<LONG> ids;
    for (const auto& item : items) ids.push_back(IdOf(item.Get()));
    return ids;
}

using Monikers = std::vector<std::wstring>;

}  // namespace

TEST_F(TreeItemTest, UnchangedElementListsTheSameItemsTwice)
{
    Serve(ThreeButtons());
    auto root = RootItem();
    // A child's moniker is its parent's followed by "!Type,caption,". The parent's part is read at
    // run time and the expected values are built on it.
    const std::wstring base = MonikerOf(root.Get());
    const Items first = ChildrenOf(root.Get());
    const Items second = ChildrenOf(root.Get());
    const Monikers expected{base + L"!Button,A,", base + L"!Button,B,", base + L"!Button,C,"};
    EXPECT_EQ(MonikersOf(first), expected);
    EXPECT_EQ(MonikersOf(second), expected);
    EXPECT_EQ(IdsOf(first), (std::vector<LONG>{0, 1, 2}));
    EXPECT_EQ(IdsOf(second), (std::vector<LONG>{0, 1, 2}));
    EXPECT_NE(first[0].Get(), second[0].Get()) << "every listing makes new items";
    // Asked after the second listing on purpose: listing an unchanged parent again must not end
    // the items handed out before.
    for (const auto& item : first) EXPECT_TRUE(Exists(item.Get()));
}

// Every listing's items take the parent's current generation: the items of a repeated listing
// stop existing when the parent's children change and when the parent dies.
TEST_F(TreeItemTest, ItemsOfARepeatedListingFollowTheParentsCurrentGeneration)
{
    Serve(ThreeButtons());
    auto root = RootItem();
    // This result is dropped because the items under test must come from a listing whose children
    // are all known already, the case where a stale generation could be handed out.
    ChildrenOf(root.Get());
    const Items repeated = ChildrenOf(root.Get());
    for (const auto& item : repeated) EXPECT_TRUE(Exists(item.Get()));
    Change([&] { root_->Add(Child(ROLE_SYSTEM_PUSHBUTTON, L"New", 5)); });
    // This listing finds the added child and moves the parent's generation. The items in
    // "repeated" are asked only afterwards; A, B and C are still in the tree, so the generation is
    // what ends them.
    const Items after = ChildrenOf(root.Get());
    for (const auto& item : repeated) EXPECT_FALSE(Exists(item.Get())) << "the parent's children changed";

    // These items carry the generation reached after the addition, so they exist until the parent
    // itself is found dead.
    const Items last = ChildrenOf(root.Get());
    for (const auto& item : last) EXPECT_TRUE(Exists(item.Get()));
    root_->Inject(Member::Role, Fault::FailCode);
    // Asking while the role fails is what records the parent's death. The fault is cleared before
    // the children are asked, so their false comes from that record and not from a provider still
    // failing.
    EXPECT_FALSE(Exists(root.Get()));
    root_->ClearFaults();
    for (const auto& item : last) EXPECT_FALSE(Exists(item.Get())) << "the parent died";
}

// Existence re-reads the role and compares it with the one recorded at initialisation.
TEST_F(TreeItemTest, AnElementThatTakesAnotherRoleNoLongerExists)
{
    auto button = Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 0);
    Serve(Panel({button}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(Exists(children[0].Get()));
    // Name and place stay as they were and nobody lists the parent in between, so the answer rests
    // on the role comparison alone.
    Change([&] { button->role = ROLE_SYSTEM_CHECKBUTTON; });
    EXPECT_FALSE(Exists(children[0].Get()));
}

// The sibling occurrence key holds the type name: a label and an edit of one caption under one
// parent do not number each other, two edits do.
TEST_F(TreeItemTest, SiblingsOfOneCaptionAreNumberedByType)
{
    // With a key of the caption alone the three would be numbered 1, 2, 3. With the type in the
    // key the label has its own count and the result is 1, 1, 2.
    Serve(Panel({Child(ROLE_SYSTEM_STATICTEXT, L"Name", 0), Child(ROLE_SYSTEM_TEXT, L"Name", 1),
                 Child(ROLE_SYSTEM_TEXT, L"Name", 2)}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(GroupIndexOf(children[0].Get()), 1) << "the label";
    EXPECT_EQ(GroupIndexOf(children[1].Get()), 1) << "the first edit";
    EXPECT_EQ(GroupIndexOf(children[2].Get()), 2) << "the second edit";
}

// The control index of nameless siblings is counted per type name: a nameless check box between
// two nameless buttons does not move the second button's number.
TEST_F(TreeItemTest, NamelessSiblingsAreCountedByType)
{
    // One counter shared by all types would give Button 0, CheckBox 1, Button 2. A counter for
    // each type gives 0, 0, 1.
    Serve(Panel({Child(ROLE_SYSTEM_PUSHBUTTON, std::nullopt, 0), Child(ROLE_SYSTEM_CHECKBUTTON, std::nullopt, 1),
                 Child(ROLE_SYSTEM_PUSHBUTTON, std::nullopt, 2)}));
    auto root = RootItem();
    const std::wstring base = MonikerOf(root.Get());
    EXPECT_EQ(MonikersOf(ChildrenOf(root.Get())),
              (Monikers{base + L"!Button,0,", base + L"!CheckBox,0,", base + L"!Button,1,"}));
}

TEST_F(TreeItemTest, ChildAddedInTheMiddleComesLastAndEarlierItemsStopExisting)
{
    Serve(ThreeButtons());
    auto root = RootItem();
    const Items before = ChildrenOf(root.Get());
    // The provider's order is now A, New, B, C. The listing keeps known children in their places
    // with Ids 0, 1, 2 and appends the newcomer with the next Id, 3, so a known child's Id does
    // not shift when something is inserted before it.
    Change([&] { root_->Insert(1, Child(ROLE_SYSTEM_PUSHBUTTON, L"New", 5)); });
    const Items after = ChildrenOf(root.Get());
    const std::wstring base = MonikerOf(root.Get());
    EXPECT_EQ(MonikersOf(after),
              (Monikers{base + L"!Button,A,", base + L"!Button,B,", base + L"!Button,C,", base + L"!Button,New,"}));
    EXPECT_EQ(IdsOf(after), (std::vector<LONG>{0, 1, 2, 3}));
    // A, B and C are still in the tree, yet their earlier items end: an addition moves the
    // parent's generation, and only items of the newest listing carry it. A caller has to list
    // again after an addition.
    for (const auto& item : before) EXPECT_FALSE(Exists(item.Get()));
    for (const auto& item : after) EXPECT_TRUE(Exists(item.Get()));
}

TEST_F(TreeItemTest, RemovedChildLeavesTheOthersInOrderAndAlive)
{
    Serve(ThreeButtons());
    auto root = RootItem();
    const Items before = ChildrenOf(root.Get());
    // Takes out B. Unlike an addition, a removal leaves the generation where it is: the items of A
    // and C from the earlier listing go on existing, and B's item ends by its own role check.
    Change([&] { root_->Children()[1]->Remove(); });
    const Items after = ChildrenOf(root.Get());
    const std::wstring base = MonikerOf(root.Get());
    EXPECT_EQ(MonikersOf(after), (Monikers{base + L"!Button,A,", base + L"!Button,C,"}));
    EXPECT_TRUE(Exists(before[0].Get()));
    EXPECT_FALSE(Exists(before[1].Get())) << "the removed element no longer answers its role";
    EXPECT_TRUE(Exists(before[2].Get()));
}

TEST_F(TreeItemTest, WindowChildrenAreNotListedUnderAPlainItem)
{
    // The child with the window role stands between the two buttons, so the test also shows that
    // skipping it does not end the listing: B still follows A.
    Serve(Panel({Child(ROLE_SYSTEM_PUSHBUTTON, L"A", 0), Child(ROLE_SYSTEM_WINDOW, L"Child window", 1),
                 Child(ROLE_SYSTEM_PUSHBUTTON, L"B", 2)}));
    auto root = RootItem();
    const std::wstring base = MonikerOf(root.Get());
    EXPECT_EQ(MonikersOf(ChildrenOf(root.Get())), (Monikers{base + L"!Button,A,", base + L"!Button,B,"}));
}

TEST_F(TreeItemTest, SimpleElementHasNoChildrenButSaysItMay)
{
    auto simple = Element::Simple(ROLE_SYSTEM_LISTITEM, L"Apple");
    simple->location = zpFixtures::Location{110, 110, 50, 10};
    Serve(Panel({simple}, ROLE_SYSTEM_LIST));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 1u);
    auto item = children[0].As<IzpMSAATreeItem>();
    // Filled by hand with a recognisable value instead of VariantInit. On S_FALSE GetChildren must
    // leave the caller's variant exactly as it was, neither cleared nor set to an empty array, so
    // callers have to look at the result before the variant.
    VARIANT untouched;
    untouched.vt = VT_I4;
    untouched.lVal = 4711;
    EXPECT_EQ(item->GetChildren(&untouched), S_FALSE);
    EXPECT_EQ(untouched.vt, VT_I4);
    EXPECT_EQ(untouched.lVal, 4711);
    // True although the listing just came back empty: the answer means "may have children", and a
    // caller that acts on it must still accept S_FALSE from GetChildren.
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    EXPECT_EQ(item->HasChildren(&hasChildren), S_OK);
    EXPECT_EQ(hasChildren, VARIANT_TRUE);
    EXPECT_EQ(item->GetChildren(nullptr), E_POINTER);
}

TEST_F(TreeItemTest, NamingOfSiblings)
{
    // Children 0, 2, 4 and 6 are buttons without a usable caption: no name, no name, an empty name
    // and spaces only. They take the indexes 0 to 3 in that order; the two OK buttons between them
    // do not use up a number.
    Serve(Panel({Child(ROLE_SYSTEM_PUSHBUTTON, std::nullopt, 0), Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 1),
                 Child(ROLE_SYSTEM_PUSHBUTTON, std::nullopt, 2), Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 3),
                 Child(ROLE_SYSTEM_PUSHBUTTON, L"", 4), Child(ROLE_SYSTEM_LISTITEM, L"Apple, 3 of 12", 5),
                 Child(ROLE_SYSTEM_PUSHBUTTON, L"   ", 6), Child(ROLE_SYSTEM_PAGETAB, L"OptionsTab", 7)},
                ROLE_SYSTEM_WINDOW, std::nullopt));
    auto root = RootItem();
    const std::wstring base = MonikerOf(root.Get());
    EXPECT_EQ(base, L"MSAA" + std::to_wstring(reinterpret_cast<LONG_PTR>(window_->Hwnd())))
        << "an item with the window role has the base alone";
    EXPECT_EQ(IdentifierOf(root.Get()).Type(), VT_EMPTY) << "a nameless window has no identifier";

    // One child's expected naming. The identifier is either a number or a caption, and the type
    // tells which of the two fields counts. The number in schemas is also the expected parameter
    // count.
    struct Row {
        const wchar_t* label;
        VARTYPE type;
        LONG index;              // for VT_I4
        const wchar_t* caption;  // for VT_BSTR
        LONG groupIndex;
        const wchar_t* monikerTail;
        LONG schemas;
    };
    // Rows stand in the order of the children above, since they are matched by position. A group
    // index of 1 adds nothing to the moniker; the second OK has 2, which adds "2," to the moniker
    // and raises the schema count from 1 to 2. "Apple, 3 of 12" loses its position text and
    // "OptionsTab" its suffix before they become captions.
    const Row rows[] = {
        {L"nameless button", VT_I4, 0, nullptr, 1, L"!Button,0,", 1},
        {L"first OK", VT_BSTR, 0, L"OK", 1, L"!Button,OK,", 1},
        {L"second nameless button", VT_I4, 1, nullptr, 1, L"!Button,1,", 1},
        {L"second OK", VT_BSTR, 0, L"OK", 2, L"!Button,OK,2,", 2},
        {L"empty name", VT_I4, 2, nullptr, 1, L"!Button,2,", 1},
        {L"position suffix", VT_BSTR, 0, L"Apple", 1, L"!ListItem,Apple,", 1},
        {L"caption of spaces", VT_I4, 3, nullptr, 1, L"!Button,3,", 1},
        {L"tab suffix", VT_BSTR, 0, L"Options", 1, L"!PageTab,Options,", 1},
    };
    const Items children = ChildrenOf(root.Get());
    // An assertion because the loop indexes rows by the child's number; with more children than
    // rows it would read past the table.
    ASSERT_EQ(children.size(), std::size(rows));
    for (size_t i = 0; i < children.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.label);
        IDispatch* item = children[i].Get();
        const auto identifier = IdentifierOf(item);
        // Must stop the test on a mismatch: below, the variant's union is read by the expected
        // type, and a number read as bstrVal would be followed as a pointer.
        ASSERT_EQ(identifier.Type(), row.type);
        if (row.type == VT_I4) {
            EXPECT_EQ(identifier.Get().lVal, row.index);
        }
        if (row.type == VT_BSTR) {
            EXPECT_STREQ(identifier.Get().bstrVal, row.caption);
        }
        EXPECT_EQ(GroupIndexOf(item), row.groupIndex);
        EXPECT_EQ(MonikerOf(item), base + row.monikerTail);

        auto naming = children[i].As<IzpObjectNaming>();
        BaseKF::ScopedVariant schemas;
        ASSERT_EQ(naming->GetNamingSchemas(schemas.Receive()), S_OK);
        ASSERT_EQ(schemas.Type(), VT_ARRAY | VT_UNKNOWN);
        // Starts at -1 so that a failed bound query counts as 0 schemas, which no row expects. For
        // an array that starts at 0, an upper bound of 1 means two schemas.
        LONG upper = -1;
        SafeArrayGetUBound(schemas.Get().parray, 1, &upper);
        EXPECT_EQ(upper + 1, row.schemas);
        LONG parameters = 0;
        EXPECT_EQ(children[i].As<IzpMethodCallInformation>()->GetParameterCount(&parameters), S_OK);
        EXPECT_EQ(parameters, row.schemas);
    }
}

TEST_F(TreeItemTest, NamingSchemasOfAnItem)
{
    // One caption twice gives one item with group index 1 and one with group index 2. Only the
    // second needs the index to be identified, so the two answer differently to the same request.
    Serve(Panel({Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 0), Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 1)}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 2u);
    auto first = children[0].As<IzpObjectNaming>();
    auto second = children[1].As<IzpObjectNaming>();
    BaseKF::UniqueBstr button = BaseKF::UniqueBstr::From(L"Button"), other = BaseKF::UniqueBstr::From(L"button");

    // The item and name pointers are borrowed from the variables above, which therefore have to
    // outlive the table.
    struct Row {
        const char* label;
        IzpObjectNaming* item;
        BSTR name;
        LONG count;
        HRESULT expected;
        std::vector<std::wstring> properties;
    };
    // A request matches only on the exact type name and on the exact number of properties the item
    // needs: 1 for the first button, 2 for the second. Asking the second for 1 gives S_FALSE, not
    // the shorter schema.
    const Row rows[] = {
        {"plain schema", first.Get(), button.Get(), 1, S_OK, {L"ObjectIdentifier"}},
        {"no group index to name", first.Get(), button.Get(), 2, S_FALSE, {}},
        {"type name is case-sensitive", first.Get(), other.Get(), 1, S_FALSE, {}},
        {"with group index", second.Get(), button.Get(), 2, S_OK, {L"ObjectIdentifier", L"ObjectGroupIndex"}},
        {"count must match", second.Get(), button.Get(), 1, S_FALSE, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Starts as a pointer that is neither null nor valid, so the null seen on S_FALSE must
        // have been written by the call. If it were left in place, the holder below would try to
        // release it.
        IzpObjectNamingSchema* schema = reinterpret_cast<IzpObjectNamingSchema*>(0x1);
        ASSERT_EQ(row.item->GetNamingSchema(row.name, row.count, &schema), row.expected);
        // Takes over the reference the call handed out, before the result is looked at, so both
        // paths out of the round release it.
        auto held = ComPtr<IzpObjectNamingSchema>::Attach(schema);
        if (row.expected != S_OK) {
            EXPECT_EQ(schema, nullptr);
            continue;
        }
        BaseKF::UniqueBstr name;
        EXPECT_EQ(held->GetSchemaName(name.Put()), S_OK);
        EXPECT_EQ(name.Str(), L"Button");
        BaseKF::ScopedVariant properties;
        ASSERT_EQ(held->GetSchemaProperties(properties.Receive()), S_OK);
        ASSERT_EQ(properties.Type(), VT_ARRAY | VT_BSTR);
        std::vector<std::wstring> names;
        // Asks for one element more than expected. With one expected property the indexes 0 and 1
        // are read: normally 1 fails and ends the loop, while a surplus element would be added and
        // make the comparison fail.
        for (LONG i = 0; i < static_cast<LONG>(row.properties.size()) + 1; ++i) {
            BSTR element = nullptr;
            if (FAILED(SafeArrayGetElement(properties.Get().parray, &i, &element))) break;
            names.emplace_back(element);
            // SafeArrayGetElement returns a copy of the string, which belongs to the caller.
            SysFreeString(element);
        }
        EXPECT_EQ(names, row.properties);
        EXPECT_EQ(held->GetSchemaName(nullptr), E_POINTER);
    }
}

// These are the siblings of NamelessSiblingsAreCountedByType, so both ways of numbering can be
// compared: counted during a listing or worked out from the provider's order, the third child is
// button 1.
TEST_F(TreeItemTest, ItemWithoutSiblingRegistryTakesItsReadingOrderPosition)
{
    auto third = Child(ROLE_SYSTEM_PUSHBUTTON, std::nullopt, 2);
    Serve(Panel({Child(ROLE_SYSTEM_PUSHBUTTON, std::nullopt, 0), Child(ROLE_SYSTEM_CHECKBUTTON, std::nullopt, 1), third}));
    ComPtr<IDispatch> item;
    // The init structure holds the element as a raw pointer, so the item is made before the local
    // reference ends with the block. An assertion in here leaves only the lambda; the test body
    // would go on with an empty item.
    window_->Run([&] {
        zpMSAAHook::TreeItemInit init;
        // Only the window and the element are filled in. Without a sibling registry the item
        // cannot take a number from a listing and has to find its own.
        init.pivotWindow = window_->Hwnd();
        auto element = third->Accessible();
        init.element = element.Get();
        ASSERT_EQ(zpMSAAHook::CreateTreeItem(init, item.Put()), S_OK);
    });
    const auto identifier = IdentifierOf(item.Get());
    ASSERT_EQ(identifier.Type(), VT_I4);
    EXPECT_EQ(identifier.Get().lVal, 1) << "one button of its role comes before it";
}

TEST_F(TreeItemTest, ExistenceEndsWithTheTreeStamp)
{
    Serve(ThreeButtons());
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_TRUE(Exists(children[0].Get()));
    VARIANT none;
    VariantInit(&none);
    // Even an empty variant counts as a replacement: the stamp moves and every item held here
    // ends, although window, elements and roles are unchanged.
    zpMSAAHook::ReplaceTreeClassPatterns(none);
    EXPECT_FALSE(Exists(root.Get()));
    EXPECT_FALSE(Exists(children[0].Get()));
    // A new root is needed because the old one belongs to the earlier stamp. The test keeps no
    // reference to this root after the listing, and its child still exists.
    const Items fresh = ChildrenOf(RootItem().Get());
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(Exists(fresh[0].Get())) << "items made under the new stamp exist";
}

TEST_F(TreeItemTest, ExistenceEndsWithThePivotWindow)
{
    Serve(ThreeButtons());
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_TRUE(Exists(children[1].Get()));
    // The items are still held and outlive their window. The child is asked before the root, so
    // its answer does not depend on the root having been asked and found dead first.
    window_.reset();
    EXPECT_FALSE(Exists(children[1].Get()));
    EXPECT_FALSE(Exists(root.Get()));
    EXPECT_EQ(ChildrenOf(root.Get(), S_FALSE).size(), 0u) << "a listing that cannot reach its thread is empty";
}

TEST_F(TreeItemTest, ExistenceEndsWhenTheRoleIsNotAnsweredAndNeverComesBack)
{
    auto group = Panel({Child(ROLE_SYSTEM_PUSHBUTTON, L"Inner", 0)});
    Serve(Panel({group, Child(ROLE_SYSTEM_PUSHBUTTON, L"Outer", 9)}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 2u);
    const Items grandchildren = ChildrenOf(children[0].Get());
    ASSERT_EQ(grandchildren.size(), 1u);
    ASSERT_TRUE(Exists(grandchildren[0].Get()));

    group->Inject(Member::Role, Fault::FailCode);
    // Asking the group first records its death. The inner button's own element still answers its
    // role, so the false below it comes from the parent, while the sibling outside the group is
    // untouched.
    EXPECT_FALSE(Exists(children[0].Get()));
    EXPECT_FALSE(Exists(grandchildren[0].Get())) << "a dead item's children stop existing";
    EXPECT_TRUE(Exists(children[1].Get()));
    group->ClearFaults();
    EXPECT_FALSE(Exists(children[0].Get())) << "once false, always false";

    auto faulty = Child(ROLE_SYSTEM_PUSHBUTTON, L"Faulty", 10);
    Change([&] { root_->Add(faulty); });
    // The fault comes only after this listing, so that there is an item to ask about. The addition
    // puts the new child last, at index 2.
    const Items withFaulty = ChildrenOf(root.Get());
    ASSERT_EQ(withFaulty.size(), 3u);
    // The access violation happens inside the provider's role method. The existence check has to
    // turn it into a plain false instead of letting it reach the caller.
    faulty->Inject(Member::Role, Fault::AccessViolation);
    EXPECT_FALSE(Exists(withFaulty[2].Get())) << "a provider that faults does not exist";
}

TEST_F(TreeItemTest, ExistsWithoutOutArgumentLeavesTheItemAlive)
{
    Serve(ThreeButtons());
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    // A false answer is final for an item, so a call refused for its missing argument must not
    // count as one.
    EXPECT_EQ(ObjectOf(children[0].Get())->get_Exists(nullptr), E_POINTER);
    EXPECT_TRUE(Exists(children[0].Get()));
}

TEST_F(TreeItemTest, ChildrenChangedAfterARename)
{
    Serve(ThreeButtons());
    auto root = RootItem();
    auto object = ObjectOf(root.Get());
    // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the comparison below fails if the call
    // succeeds without writing its result.
    VARIANT_BOOL changed = 7;
    EXPECT_EQ(object->ChildrenChanged(&changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE) << "no listing yet: no generation";
    const Items before = ChildrenOf(root.Get());
    EXPECT_EQ(object->ChildrenChanged(&changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE);
    // A rename alone counts as changed children; no element is added, removed or moved.
    Change([&] { root_->Children()[2]->name = L"Renamed"; });
    EXPECT_EQ(object->ChildrenChanged(&changed), S_OK);
    EXPECT_EQ(changed, VARIANT_TRUE);
    // The call that reports a change also takes the new state as known, so a change is reported
    // once. A caller that drops the first answer will not hear of it again.
    EXPECT_EQ(object->ChildrenChanged(&changed), S_OK);
    EXPECT_EQ(changed, VARIANT_FALSE);
    // The item asked here is A, while C was renamed: noticing the change ends the siblings of the
    // earlier listing too, even though no new listing was made.
    EXPECT_FALSE(Exists(before[0].Get())) << "the generation moved";
    EXPECT_EQ(object->ChildrenChanged(nullptr), E_POINTER);
}

TEST_F(TreeItemTest, EngineIdentification)
{
    Serve(Panel({Child(ROLE_SYSTEM_PUSHBUTTON, L"Save as", 0), Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 1),
                 Child(ROLE_SYSTEM_PUSHBUTTON, std::nullopt, 2), Child(ROLE_SYSTEM_STATICTEXT, L"Text", 3)}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 4u);
    // The name is the type with a small first letter followed by the caption's words, each with
    // only its first letter large: "Save as" becomes SaveAs and "OK" becomes Ok. Without a caption
    // the type stands alone.
    const wchar_t* const methodNames[] = {L"buttonSaveAs", L"buttonOk", L"button", L"text"};
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(methodNames[i]);
        BaseKF::UniqueBstr name;
        EXPECT_EQ(children[i].As<IzpMethodCallInformation2>()->GetMethodName(name.Put()), S_OK);
        EXPECT_EQ(name.Str(), methodNames[i]);
    }

    IDispatch* button = children[0].Get();
    auto object = ObjectOf(button);
    BaseKF::UniqueBstr text;
    EXPECT_EQ(object->get_TypeName(text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"NativeMSAA");
    // Success with a null string is the expected answer; COM treats a null BSTR as an empty
    // string. The odd start value proves that the null was written.
    BSTR name = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(object->get_Name(&name), S_OK);
    EXPECT_EQ(name, nullptr);

    auto info = children[0].As<IzpMethodCallInformation>();
    EXPECT_EQ(info->GetCallTypeName(text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"Button");
    EXPECT_EQ(info->GetParameterName(0, text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"ObjectIdentifier");
    // Parameter names go by index and not by how many parameters the item has: this caption occurs
    // once, yet index 1 still has its name. Index 2 is refused.
    EXPECT_EQ(info->GetParameterName(1, text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"ObjectGroupIndex");
    EXPECT_EQ(info->GetParameterName(2, text.Put()), E_INVALIDARG);
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(info->HasIdentifier(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);

    auto names = children[0].As<IzpNameMappingPropertyInformation>();
    LONG count = 0;
    EXPECT_EQ(names->GetPropertyCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    struct Row {
        LONG index;
        const wchar_t* expected;
    };
    // Property names are looser than parameter names: 7 and -1 lie outside the three properties
    // and still succeed with the name that index 2 gives. In each row the mapped name equals the
    // plain one.
    for (const Row& row : {Row{0, L"ObjectType"}, Row{2, L"ObjectGroupIndex"}, Row{7, L"ObjectGroupIndex"},
                           Row{-1, L"ObjectGroupIndex"}}) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(names->GetPropertyName(row.index, text.Put()), S_OK);
        EXPECT_EQ(text.Str(), row.expected);
        EXPECT_EQ(names->GetMappedPropertyName(row.index, text.Put()), S_OK);
        EXPECT_EQ(text.Str(), row.expected);
    }
    EXPECT_EQ(names->GetPropertyName(0, nullptr), E_POINTER);

    auto internal = children[0].As<IzpObjectInternal>();
    IUnknown* internalObject = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(internal->GetInternalObject(&internalObject), S_OK);
    EXPECT_EQ(internalObject, nullptr) << "a root made without an internal object hands none to its children";
    LONG_PTR pivot = 0;
    EXPECT_EQ(children[0].As<IzpObjectWithPivotWindow>()->GetPivotWindow(&pivot), S_OK);
    EXPECT_EQ(pivot, reinterpret_cast<LONG_PTR>(window_->Hwnd()));

    BSTR actionKind = nullptr;
    EXPECT_EQ(children[0].As<IzpCustomControl>()->GetActionKind(&actionKind), S_OK);
    EXPECT_STREQ(actionKind, L"ClickButton");
    // Freed by hand, after which the variable still holds the old pointer. The null checked after
    // the next call must therefore come from that call, which clears its output even on S_FALSE.
    SysFreeString(actionKind);
    EXPECT_EQ(children[3].As<IzpCustomControl>()->GetActionKind(&actionKind), S_FALSE);
    EXPECT_EQ(actionKind, nullptr);
    EXPECT_EQ(children[0].As<IzpCustomControl>()->GetGenericKey(text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"GENERIC@BUTTON");
}

TEST_F(TreeItemTest, PageTabHitTestEndsWhereTheParentChainTurnsBack)
{
    auto tab = Child(ROLE_SYSTEM_PAGETAB, L"Tab", 0);
    Element* outer = tab->Add(Element::Object(ROLE_SYSTEM_PANE, L"outer"));
    // Covers 115 to 135 across and 112 to 122 down, so it contains the point tested below. The
    // inner pane has the same area and is the deeper element there.
    outer->location = zpFixtures::Location{115, 112, 20, 10};
    Element* inner = outer->Add(Element::Object(ROLE_SYSTEM_PANE, L"inner"));
    inner->location = outer->location;
    // The outer pane names the inner one as its parent: inner, outer, inner, …
    outer->reportedParent = inner;
    Serve(Panel({tab}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 1u);
    VARIANT_BOOL hit = 7;
    // The point counts from the item's upper left corner: with the tab at 110, 110 it is 120, 115
    // on the screen.
    EXPECT_EQ(children[0].As<IzpObjectControlTransparent>()->IsTransparent(10, 5, &hit), S_OK);
    EXPECT_EQ(hit, VARIANT_FALSE) << "the tab is not on the chain from the point";
    // The walk goes inner, outer, inner again, and ends on meeting an element it has seen. One
    // parent read for each shows that it does not go round a second time; without that stop it
    // would never end.
    EXPECT_EQ(inner->Calls(Member::Parent), 1);
    EXPECT_EQ(outer->Calls(Member::Parent), 1);
}

TEST_F(TreeItemTest, APageTabUnderAWindowOfAnotherThreadIsSearchedOnThatWindowsThread)
{
    auto tab = Child(ROLE_SYSTEM_PAGETAB, L"Tab", 0);
    // This label reports its real parent, so the chain from the point leads up to the tab and the
    // hit test succeeds, unlike in the test with the circular chain.
    tab->Add(Element::Object(ROLE_SYSTEM_PANE, L"label"))->location = zpFixtures::Location{115, 112, 20, 10};
    Serve(Panel({tab}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 1u);
    const auto transparent = children[0].As<IzpObjectControlTransparent>();
    const auto control = children[0].As<IzpObjectControl>();
    VARIANT_BOOL hit = 7;
    // Settles that the point hits while nothing covers it; otherwise the later false would say
    // nothing about the covering window.
    ASSERT_EQ(transparent->IsTransparent(10, 5, &hit), S_OK);
    ASSERT_EQ(hit, VARIANT_TRUE) << "the tab is at the point";

    // A window of another GUI thread comes over the tab.
    auto cover = zpFixtures::Element::Object(ROLE_SYSTEM_CLIENT, L"Cover");
    cover->location = zpFixtures::Location{100, 100, 200, 100};
    zpFixtures::WindowLayout layout;
    layout.className = L"zpCoverWindow";
    layout.exStyle = WS_EX_TOPMOST;
    layout.bounds = {100, 100, 200, 100};
    layout.client = cover;
    zpFixtures::FixtureWindow over(layout);
    // Precondition for the rest: if some other window lay on top at this point, the results below
    // would not concern the covering window.
    ASSERT_EQ(WindowFromPoint(POINT{120, 115}), over.Hwnd());
    hit = 7;
    EXPECT_EQ(transparent->IsTransparent(10, 5, &hit), S_OK);
    EXPECT_EQ(hit, VARIANT_FALSE) << "the other window is at the point";

    // That window's thread stops pumping: the tab's own thread must not wait for it, and the
    // call gives its failure in time.
    const DWORD savedTimeout = BaseKF::StartWaitTimeout();
    // The timeout is shared by all window-thread calls and is put back at the end. Between here
    // and there only non-fatal checks are used, because an assertion would leave the short timeout
    // and the paused window to what follows.
    BaseKF::SetStartWaitTimeout(kHungTimeoutMs);
    over.PausePumping();
    // The order matters. The first call needs the paused thread and fails. The second needs only
    // the tab's own thread, and its success shows that the first did not leave that thread
    // waiting.
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    } rows[] = {
        {"IsTransparent", [&] { VARIANT_BOOL h = 7; return transparent->IsTransparent(10, 5, &h); }, E_FAIL},
        {"the tab's own thread", [&] { VARIANT_BOOL v = 7; return control->get_Visible(&v); }, S_OK},
    };
    for (const auto& row : rows) {
        EngineCall call(row.call);
        // A bounded wait turns a hang into a reported failure instead of a stuck test run. The
        // margin on top of the timeout leaves the call time to give up by itself.
        if (!call.Wait(kHungTimeoutMs + kHungMarginMs)) {
            ADD_FAILURE() << row.name << " did not return while the other window's thread did not pump";
            over.ResumePumping();  // before the held call is joined
            break;
        }
        EXPECT_EQ(call.Result(), row.expected) << row.name;
    }
    over.ResumePumping();
    BaseKF::SetStartWaitTimeout(savedTimeout);
    hit = 7;
    // The failure belonged to the moment: with the thread pumping again the call succeeds, and its
    // answer is the one from before the pause since the cover is still there.
    EXPECT_EQ(transparent->IsTransparent(10, 5, &hit), S_OK);
    EXPECT_EQ(hit, VARIANT_FALSE);
}

TEST_F(TreeItemTest, GeometryAndStateComeFromTheElement)
{
    auto button = Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 0);
    button->state = STATE_SYSTEM_FOCUSED | STATE_SYSTEM_UNAVAILABLE;
    Serve(Panel({button, Child(ROLE_SYSTEM_PAGETAB, L"Tab", 1)}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 2u);
    auto control = children[0].As<IzpObjectControl>();
    RECT window{};
    // Left is measured from the edge of the whole window, frame included, not from its client
    // area. With a window at 100, a button at 110 on the screen has a Left of 10.
    GetWindowRect(window_->Hwnd(), &window);
    LONG value = -7;
    ULONG size = 0;
    EXPECT_EQ(control->get_ScreenLeft(&value), S_OK);
    EXPECT_EQ(value, 110);
    EXPECT_EQ(control->get_ScreenTop(&value), S_OK);
    EXPECT_EQ(value, 110);
    EXPECT_EQ(control->get_Left(&value), S_OK);
    EXPECT_EQ(value, 110 - window.left);
    EXPECT_EQ(control->get_Width(&size), S_OK);
    EXPECT_EQ(size, 80u);
    EXPECT_EQ(control->get_Height(&size), S_OK);
    EXPECT_EQ(size, 18u);
    VARIANT_BOOL flag = 7;
    // Visible and enabled are answered separately: an unavailable button still counts as visible.
    EXPECT_EQ(control->get_Visible(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(control->get_Enabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(control->get_Focused(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    LONG layer = 7;
    EXPECT_EQ(children[0].As<IzpObjectControlFloating>()->IsFloating(&layer), S_OK);
    EXPECT_EQ(layer, 0) << "disabled";
    EXPECT_EQ(children[0].As<IzpObjectControlTransparent>()->IsTransparent(1, 1, &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE) << "not a page tab";
    // Taking the focus away is declined with S_FALSE. Giving it goes through the provider's select
    // method; the check asks for at least one call so as not to fix how many are made.
    EXPECT_EQ(control->put_Focused(VARIANT_FALSE), S_FALSE);
    EXPECT_EQ(control->put_Focused(VARIANT_TRUE), S_OK);
    EXPECT_GE(button->Calls(Member::Select), 1);
    LONG handle = 7;
    EXPECT_EQ(control->GetInstanceHandle(&handle, &flag), S_OK);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(flag, VARIANT_FALSE);

    button->Inject(Member::Role, Fault::FailCode);
    // The getters only fall back once this check has recorded the death. Their defaults then
    // replace the live values: enabled turns true although the element still says unavailable, and
    // the screen position becomes the window's own corner, a Left of 0 added to the window's left.
    EXPECT_FALSE(Exists(children[0].Get()));
    EXPECT_EQ(control->get_Width(&size), S_FALSE) << "a dead item has no element";
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(control->get_Enabled(&flag), S_FALSE);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(control->get_ScreenLeft(&value), S_FALSE);
    EXPECT_EQ(value, window.left);
    EXPECT_EQ(control->MakeVisible(-1, -1), S_FALSE);
}

// The location is read on the pivot window's thread: when that thread does not take the call,
// every geometry getter says so (RPC_E_TIMEOUT) with its default, never a value computed from
// a location that was never read.
TEST_F(TreeItemTest, GeometryOfAnUnreachablePivotThreadIsATimeOutWithTheDefaults)
{
    Serve(Panel({Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 0)}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 1u);
    auto control = children[0].As<IzpObjectControl>();
    RECT window{};
    GetWindowRect(window_->Hwnd(), &window);
    // The default of ScreenLeft is the window's left edge and that of Left is 0. With the window
    // at 0 the two could not be told apart.
    ASSERT_NE(window.left, 0);
    const DWORD savedTimeout = BaseKF::StartWaitTimeout();
    // Shortened because each getter below waits out the full time by itself.
    BaseKF::SetStartWaitTimeout(100);
    window_->PausePumping();
    struct Getter {
        const char* name;
        // A pointer to a COM method must name the calling convention, or it does not match the
        // interface's methods in a 32-bit build.
        HRESULT (STDMETHODCALLTYPE IzpObjectControl::*read)(LONG*);
        LONG expected;
    };
    const Getter signedGetters[] = {
        {"Left", &IzpObjectControl::get_Left, 0},
        {"Top", &IzpObjectControl::get_Top, 0},
        {"ScreenLeft", &IzpObjectControl::get_ScreenLeft, window.left},
        {"ScreenTop", &IzpObjectControl::get_ScreenTop, window.top},
    };
    for (const Getter& getter : signedGetters) {
        LONG value = 12345;
        EXPECT_EQ((control.Get()->*getter.read)(&value), RPC_E_TIMEOUT) << getter.name;
        EXPECT_EQ(value, getter.expected) << getter.name;
    }
    // Kept apart from the table above because width and height write an unsigned value and so have
    // another signature.
    for (auto read : {&IzpObjectControl::get_Width, &IzpObjectControl::get_Height}) {
        ULONG size = 12345;
        EXPECT_EQ((control.Get()->*read)(&size), RPC_E_TIMEOUT);
        EXPECT_EQ(size, 0u);
    }
    window_->ResumePumping();
    BaseKF::SetStartWaitTimeout(savedTimeout);
    LONG left = 0;
    // A time-out is not taken for the death of the item: the same interface pointer gives the real
    // position as soon as the thread answers.
    EXPECT_EQ(control->get_ScreenLeft(&left), S_OK);
    EXPECT_EQ(left, 110);
}

TEST_F(TreeItemTest, ScriptObjectIsMadeOnceAndShared)
{
    Serve(Panel({Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 0), Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 1)}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    // The second OK is used because its group index of 2 is part of its identification.
    auto object = ObjectOf(children[1].Get());
    ComPtr<IDispatch> first, second;
    ASSERT_EQ(object->get_Instance(first.Put()), S_OK);
    ASSERT_EQ(object->get_Instance(second.Put()), S_OK);
    EXPECT_TRUE(BaseKF::SameObject(first.Get(), second.Get()));

    struct Row {
        const wchar_t* name;
        VARTYPE type;
    };
    // The names are looked up at run time, as a script would do it, so this checks that the object
    // publishes them and not only that the interface has them.
    for (const Row& row : {Row{L"ObjectIdentifier", VT_BSTR}, Row{L"ObjectGroupIndex", VT_I4}}) {
        SCOPED_TRACE(row.name);
        // GetIDsOfNames takes non-const strings but only reads them.
        LPOLESTR names[] = {const_cast<LPOLESTR>(row.name)};
        DISPID dispid = DISPID_UNKNOWN;
        ASSERT_EQ(first->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
        DISPPARAMS none = {};
        BaseKF::ScopedVariant result;
        ASSERT_EQ(first->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result.Receive(),
                                nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(result.Type(), row.type);
    }
}

TEST_F(TreeItemTest, ItemDispatchReachesEveryScriptInterface)
{
    Serve(Panel({Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 0), Child(ROLE_SYSTEM_PUSHBUTTON, L"OK", 1)}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    IDispatch* item = children[1].Get();
    struct Row {
        const wchar_t* name;
        VARTYPE type;
    };
    // The names come from different places: TypeName and Exists from the object interface, Width
    // from the control interface, the last two from the script object. One lookup on the item has
    // to find them all. Width is unsigned here because its getter is.
    for (const Row& row : {Row{L"TypeName", VT_BSTR}, Row{L"Exists", VT_BOOL}, Row{L"Width", VT_UI4},
                           Row{L"ObjectIdentifier", VT_BSTR}, Row{L"ObjectGroupIndex", VT_I4}}) {
        SCOPED_TRACE(row.name);
        LPOLESTR names[] = {const_cast<LPOLESTR>(row.name)};
        DISPID dispid = DISPID_UNKNOWN;
        ASSERT_EQ(item->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid), S_OK);
        DISPPARAMS none = {};
        BaseKF::ScopedVariant result;
        ASSERT_EQ(item->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result.Receive(),
                               nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(result.Type(), row.type);
    }
}

TEST_F(TreeItemTest, PlaceholderInstanceListsTheMembersOfTheRole)
{
    Serve(Panel({Child(ROLE_SYSTEM_CHECKBUTTON, L"Check", 0), Child(ROLE_SYSTEM_PUSHBUTTON, L"Push", 1)}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 2u);
    // Pairs of child index and expected number of type infos. The push button has none and still
    // gets a placeholder object, so callers must accept a count of 0.
    for (auto [index, count] : {std::pair<size_t, UINT>{0, 1}, std::pair<size_t, UINT>{1, 0}}) {
        SCOPED_TRACE(index);
        ComPtr<IDispatch> placeholder;
        ASSERT_EQ(children[index].As<IzpBogusInstance>()->GetBogusInstance(placeholder.Put()), S_OK);
        ASSERT_TRUE(placeholder);
        UINT typeInfos = 7;
        EXPECT_EQ(placeholder->GetTypeInfoCount(&typeInfos), S_OK);
        EXPECT_EQ(typeInfos, count);
    }
}

TEST_F(TreeItemTest, MakeVisibleWaitsOnlyForElementsThatAreNotThere)
{
    auto shown = Child(ROLE_SYSTEM_PUSHBUTTON, L"Shown", 0);
    auto hidden = Child(ROLE_SYSTEM_PUSHBUTTON, L"Hidden", 1);
    hidden->state = STATE_SYSTEM_INVISIBLE;
    auto list = Child(ROLE_SYSTEM_LIST, L"List", 2);
    list->state = STATE_SYSTEM_INVISIBLE;
    Serve(Panel({shown, hidden, list}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 3u);
    // The number of state reads shows whether the call waited. It is given as a range because the
    // count of polls before the deadline depends on timing.
    struct Row {
        const char* label;
        size_t index;
        Element* element;
        long minStateReads;
        long maxStateReads;
    };
    // The list is as invisible as the second button but its state is never read, so the role
    // decides before any look at the element.
    const Row rows[] = {
        {"visible inside the window: one look", 0, shown.get(), 1, 1},
        {"invisible: polled until the deadline", 1, hidden.get(), 10, 20},
        {"a list is never waited for", 2, list.get(), 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Clears what the listing may have read, so that the counts belong to MakeVisible alone.
        row.element->ResetCalls();
        // Success is expected in each row, also for the button that stayed invisible until the
        // deadline. The result therefore does not tell a caller that the element can be seen.
        EXPECT_EQ(children[row.index].As<IzpObjectControl>()->MakeVisible(-1, -1), S_OK);
        EXPECT_GE(row.element->Calls(Member::State), row.minStateReads);
        EXPECT_LE(row.element->Calls(Member::State), row.maxStateReads);
    }
}

// An engine thread fetching the element from the global interface table calls into the GUI
// thread; the GUI thread meanwhile runs existence checks of the same item, which fetch the
// element too. Neither may wait for the other.
TEST_F(TreeItemTest, ElementReadsOnEngineThreadsAndChecksOnTheGuiThreadDoNotWaitForEachOther)
{
    Serve(ThreeButtons());
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_FALSE(children.empty());
    const auto control = children[0].As<IzpObjectControl>();
    ASSERT_TRUE(control);
    constexpr int kRounds = 300;
    // A plain int is enough: only the reader writes it, and the test looks at it after the join.
    int enabledReads = 0;
    std::thread reader([&] {
        // COM is initialised for each thread. The multithreaded apartment makes this a second
        // engine-like thread beside the test thread.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (int i = 0; i < kRounds; ++i) {
            VARIANT_BOOL enabled = VARIANT_FALSE;
            // Successes are counted rather than checked in the loop. A read that times out or
            // falls back to a default lowers the total below 300.
            if (control->get_Enabled(&enabled) == S_OK && enabled == VARIANT_TRUE) ++enabledReads;
        }
        CoUninitialize();
    });
    int existing = 0;
    // Runs while the reader is working, which is the point of the test; each true adds 1, so a
    // single false answer shows in the sum.
    for (int i = 0; i < kRounds; ++i) existing += Exists(children[0].Get());
    reader.join();
    EXPECT_EQ(existing, kRounds);
    EXPECT_EQ(enabledReads, kRounds);
}

TEST_F(TreeItemTest, AListingReadsEachPropertyOncePerChild)
{
    auto a = Child(ROLE_SYSTEM_PUSHBUTTON, L"A", 0);
    auto b = Child(ROLE_SYSTEM_CHECKBUTTON, L"B", 1);
    // Static text leaves its name out of the identity string: the naming reads it, once.
    auto text = Child(ROLE_SYSTEM_STATICTEXT, L"Label", 2);
    Serve(Panel({a, b, text}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 3u);
    // The counters were never reset, so they cover all reads since the elements were made, the
    // making of the root included. A second read anywhere on the way to the finished listing makes
    // a count 2.
    for (const auto* element : {a.get(), b.get(), text.get()}) {
        SCOPED_TRACE(std::wstring(*element->name));
        EXPECT_EQ(element->Calls(Member::Role), 1);
        EXPECT_EQ(element->Calls(Member::Name), 1);
        EXPECT_EQ(element->Calls(Member::Location), 1);
    }
    BaseKF::UniqueBstr moniker;
    // Asked after the counts have been checked, so that reading the moniker cannot influence them.
    EXPECT_EQ(ObjectOf(children[2].Get())->get_Moniker(moniker.Put()), S_OK);
    EXPECT_NE(moniker.Str().find(L"Label"), std::wstring::npos) << "the name read by the naming names the item";
}

TEST_F(TreeItemTest, AnEngineThreadReadsTheElementOnItsGuiThreadOneCallPerRead)
{
    Serve(ThreeButtons());
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 3u);
    // Made after the listing, so the calls that the listing needed are not counted.
    zpFixtures::HopCounter hops(window_->ThreadId());
    const auto visible = [&](IDispatch* item) {
        VARIANT_BOOL flag = 7;
        const HRESULT hr = ComPtr<IDispatch>(item).As<IzpObjectControl>()->get_Visible(&flag);
        return hr == S_OK && flag == VARIANT_TRUE;
    };
    for (const auto& child : children) EXPECT_TRUE(visible(child.Get()));
    hops.WaitUntilQuiet();
    EXPECT_EQ(hops.Hops(), 3) << "one window-thread call per read";
    for (const auto& child : children) EXPECT_TRUE(visible(child.Get()));
    // The counter runs on, so 6 means three more calls in the second pass. The first pass was no
    // dearer than the second, although it used each element from this thread for the first time.
    hops.WaitUntilQuiet();
    EXPECT_EQ(hops.Hops(), 6) << "no registration or fetch besides the read";

    // A read fails while the GUI thread cannot be reached, and works once it can.
    const Items again = ChildrenOf(root.Get());
    ASSERT_EQ(again.size(), 3u);
    const DWORD timeoutBefore = BaseKF::StartWaitTimeout();
    BaseKF::SetStartWaitTimeout(100);
    window_->PausePumping();
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(again[0].As<IzpObjectControl>()->get_Visible(&flag), RPC_E_TIMEOUT);
    EXPECT_EQ(flag, VARIANT_FALSE);
    window_->ResumePumping();
    BaseKF::SetStartWaitTimeout(timeoutBefore);
    EXPECT_TRUE(visible(again[0].Get()));
    // An item whose read timed out has not died. If the time-out were recorded as death, this
    // would stay false for good.
    EXPECT_TRUE(Exists(again[0].Get()));
}

// A listing drops the child list caches of the windows found destroyed, whichever item it lists
// (not only a window item's creation does): memory stays flat, and a window that gets a
// destroyed one's handle starts fresh.
TEST_F(TreeItemTest, AListingDropsTheCachesOfDestroyedWindows)
{
    auto gone = Element::Object(ROLE_SYSTEM_CLIENT, L"Gone");
    gone->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
    Serve(gone);
    // Listing the first window's content gives that window a child list cache, which becomes stale
    // when the window goes.
    EXPECT_EQ(ChildrenOf(RootItem().Get()).size(), 1u);
    auto stays = Element::Object(ROLE_SYSTEM_CLIENT, L"Stays");
    stays->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
    Serve(stays);  // destroys the first window

    EXPECT_EQ(ChildrenOf(RootItem().Get()).size(), 1u);
    // Taken before the explicit clean-up. If the listing had left a destroyed window's cache
    // behind, the clean-up would remove it and the two counts would differ. Comparing counts
    // avoids assuming how many caches there are altogether.
    const size_t afterListing = zpMSAAHook::ChildListCacheCount();
    zpMSAAHook::DropChildListCachesOfDestroyedWindows();
    EXPECT_EQ(zpMSAAHook::ChildListCacheCount(), afterListing) << "the listing has dropped them already";
}

// A combo box item's generic key is read through its element: one with a drop-down opener
// keeps the combo box key, one without is a custom combo box.
TEST_F(TreeItemTest, AComboBoxItemsGenericKeyAsksItsElementForADropDownOpener)
{
    // Both combo boxes have exactly one child, so its role is what decides: a drop-down button for
    // the first, plain text for the second. Neither child is listed as an item; the key has to be
    // found by looking at the element below the combo box.
    auto opens = Child(ROLE_SYSTEM_COMBOBOX, L"Font", 0);
    opens->Add(Element::Simple(ROLE_SYSTEM_BUTTONDROPDOWN, L"Open"));
    auto bare = Child(ROLE_SYSTEM_COMBOBOX, L"Size", 1);
    bare->Add(Element::Object(ROLE_SYSTEM_TEXT, L"12"));
    Serve(Panel({opens, bare}));
    const Items children = ChildrenOf(RootItem().Get());
    ASSERT_EQ(children.size(), 2u);
    BaseKF::UniqueBstr key;
    EXPECT_EQ(children[0].As<IzpCustomControl>()->GetGenericKey(key.Put()), S_OK);
    EXPECT_EQ(key.Str(), L"GENERIC@COMBOBOX");
    EXPECT_EQ(children[1].As<IzpCustomControl>()->GetGenericKey(key.Put()), S_OK);
    EXPECT_EQ(key.Str(), L"CUSTOM@COMBOBOX");
}
