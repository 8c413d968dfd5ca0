// Tests the search by role and the reading-order index on kit trees used directly: depth,
// testing the start, simple entries with objects, faulting providers, elements and siblings
// without location. Not tested: the enumeration below them (children tests).

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/element.h"
#include "msaa/element_search.h"
#include "msaa/guarded_reads.h"
#include "tests/msaa/apartment_fixtures.h"

using namespace zpTest;

using namespace zpMSAA;

namespace {

using BaseKF::ComPtr;
using zpFixtures::ChildrenVia;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Location;
using zpFixtures::Member;

// The tree is used directly on the test thread, without a window or a proxy, so found pointers can
// be compared with the elements' own. The plain pointers belong to the tree and are valid as long
// as combo_ is.
class ElementSearch : public EngineThreadTest {
protected:
    // combo box
    //   pane
    //     edit (simple)
    //     drop-down button
    //   push button
    void SetUp() override
    {
        EngineThreadTest::SetUp();
        combo_ = Element::Object(ROLE_SYSTEM_COMBOBOX, L"Fruit");
        pane_ = combo_->Add(Element::Object(ROLE_SYSTEM_PANE, L"inner"));
        // The edit has no object of its own. It is found as the pane's object together with a
        // child id, unlike its neighbours, which answer for themselves under CHILDID_SELF.
        edit_ = pane_->Add(Element::Simple(ROLE_SYSTEM_TEXT, L"Apple"));
        dropDown_ = pane_->Add(Element::Object(ROLE_SYSTEM_BUTTONDROPDOWN, L"Open"));
        push_ = combo_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"Go"));
    }
    void TearDown() override
    {
        // The tree has to be released before the base class counts the live objects and leaves the
        // apartment.
        combo_.reset();
        EngineThreadTest::TearDown();
    }

    ElementPtr combo_;
    Element* pane_ = nullptr;
    Element* edit_ = nullptr;
    Element* dropDown_ = nullptr;
    Element* push_ = nullptr;
};

TEST_F(ElementSearch, FindByRole)
{
    struct Case {
        const char* label;
        LONG role;
        bool testStart;
        // Children of the start are at depth 1 and grandchildren at depth 2, so the drop-down
        // button under the pane is missed with 1 and found with 2. With 0 nothing is tested, not
        // even the start when testStart is set.
        int depth;
        Element* expected;  // null: not found
    };
    const Case cases[] = {
        {"grandchild, no limit", ROLE_SYSTEM_BUTTONDROPDOWN, false, kMSAANoDepthLimit, dropDown_},
        {"grandchild beyond depth 1", ROLE_SYSTEM_BUTTONDROPDOWN, false, 1, nullptr},
        {"grandchild at depth 2", ROLE_SYSTEM_BUTTONDROPDOWN, false, 2, dropDown_},
        {"simple grandchild", ROLE_SYSTEM_TEXT, false, kMSAANoDepthLimit, edit_},
        {"depth-first: the pane's subtree before the later child", ROLE_SYSTEM_PUSHBUTTON, false, kMSAANoDepthLimit, push_},
        {"start not tested", ROLE_SYSTEM_COMBOBOX, false, kMSAANoDepthLimit, nullptr},
        {"start tested", ROLE_SYSTEM_COMBOBOX, true, kMSAANoDepthLimit, combo_.get()},
        {"depth 0", ROLE_SYSTEM_COMBOBOX, true, 0, nullptr},
        {"absent role", ROLE_SYSTEM_CHECKBUTTON, true, kMSAANoDepthLimit, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IAccessible> found;
        // The value -7 is no child id in this tree, so a search that succeeds without setting the
        // id is noticed.
        LONG childId = -7;
        const bool ok = MSAAFindByRole(combo_->Accessible().Get(), c.role, found, childId, c.testStart, c.depth);
        EXPECT_EQ(ok, c.expected != nullptr);
        if (!c.expected) continue;
        // A simple element is expected as its parent's object with its number there, a full one as
        // its own object with CHILDID_SELF.
        const LONG expectedId = c.expected->IsSimple() ? c.expected->Parent()->ChildIdOf(c.expected) : CHILDID_SELF;
        EXPECT_EQ(found.Get(), c.expected->Accessible().Get());
        EXPECT_EQ(childId, expectedId);
    }
}

TEST_F(ElementSearch, FindByRoleTakesTheObjectBehindASimpleEntry)
{
    pane_->childrenVia = ChildrenVia::Enumerator;
    // The pane now hands out child numbers where it has objects. The search must still return the
    // button's own object with CHILDID_SELF, and not the pane with a number.
    pane_->enumeratesIds = true;
    ComPtr<IAccessible> found;
    LONG childId = -7;
    ASSERT_TRUE(MSAAFindByRole(combo_->Accessible().Get(), ROLE_SYSTEM_BUTTONDROPDOWN, found, childId, false,
                               kMSAANoDepthLimit));
    EXPECT_EQ(found.Get(), dropDown_->Accessible().Get());
    EXPECT_EQ(childId, CHILDID_SELF);
}

TEST_F(ElementSearch, FindByRoleEndsOnObjectsThatListThemselves)
{
    // Both containers appear among their own children, which would make a plain descent endless.
    // Searching for a role that is absent forces the search to visit the whole tree before it may
    // stop.
    combo_->listsItself = true;
    pane_->listsItself = true;
    ComPtr<IAccessible> found;
    LONG childId = -7;
    EXPECT_FALSE(MSAAFindByRole(combo_->Accessible().Get(), ROLE_SYSTEM_CHECKBUTTON, found, childId, true,
                                kMSAANoDepthLimit));
    // AccessibleChildren reads the count too: two reads per listing, one listing per object.
    EXPECT_EQ(combo_->Calls(Member::ChildCount), 2);
    EXPECT_EQ(pane_->Calls(Member::ChildCount), 2);
    EXPECT_TRUE(MSAAFindByRole(combo_->Accessible().Get(), ROLE_SYSTEM_PUSHBUTTON, found, childId, false,
                               kMSAANoDepthLimit));
    EXPECT_EQ(found.Get(), push_->Accessible().Get());
}

TEST_F(ElementSearch, FindByRoleSearchesBelowAnObjectListedManyTimesOnce)
{
    // Each level lists its one child twice: 2^16 ways down to the deepest object.
    constexpr int kLevels = 16;
    auto top = Element::Object(ROLE_SYSTEM_PANE, L"top");
    Element* level = top.get();
    for (int i = 0; i < kLevels; ++i) {
        // The enumerator never runs out and the reported count is one higher than the real one, so
        // the second place is filled with the same child again. This is set on the 16 upper panes;
        // the deepest one, made in the last round, lists normally.
        level->childrenVia = ChildrenVia::Enumerator;
        level->endlessEnumerator = true;
        level->extraChildCount = 1;
        level = level->Add(Element::Object(ROLE_SYSTEM_PANE, L"level"));
    }
    // The levels lie at depths 1 to 16 below the top, which puts this button at 17. A limit of
    // kLevels + 1 therefore reaches it and kLevels does not.
    level->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"bottom"));
    struct Case {
        const char* label;
        LONG role;
        int depth;
        bool found;
    };
    const Case cases[] = {
        {"absent role, no limit", ROLE_SYSTEM_CHECKBUTTON, kMSAANoDepthLimit, false},
        {"the bottom, no limit", ROLE_SYSTEM_PUSHBUTTON, kMSAANoDepthLimit, true},
        {"the bottom, just deep enough", ROLE_SYSTEM_PUSHBUTTON, kLevels + 1, true},
        {"the bottom, one level short", ROLE_SYSTEM_PUSHBUTTON, kLevels, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The counter is cleared for every case, because the limit of two reads applies to a
        // single search.
        level->ResetCalls();
        ComPtr<IAccessible> found;
        LONG childId = -7;
        EXPECT_EQ(MSAAFindByRole(top->Accessible().Get(), c.role, found, childId, false, c.depth), c.found);
        // AccessibleChildren reads the count too: two reads per listing.
        EXPECT_LE(level->Calls(Member::ChildCount), 2) << "the deepest object is listed at most once";
    }
}

// A row of items in reading order: two lines of three, one without a location.
class ControlIndex : public EngineThreadTest {
protected:
    void SetUp() override
    {
        EngineThreadTest::SetUp();
        parent_ = Element::Object(ROLE_SYSTEM_LIST, L"Grid");
        parent_->location = Location{0, 0, 400, 100};
        // The cells are added from right to left, so listing order and reading order differ. The
        // last cell of the second row is fourth in the listing but has index 5 in reading order,
        // and an index taken from the listing would be noticed.
        for (int row = 0; row < 2; ++row)
            for (int col = 2; col >= 0; --col) {  // listed right to left
                // The middle column has another role, which leaves four list items among the six
                // cells for the test of the role filter.
                Element* e = parent_->Add(Element::Simple(col == 1 ? ROLE_SYSTEM_CHECKBUTTON : ROLE_SYSTEM_LISTITEM, L"cell"));
                e->location = Location{10 + 100 * col, 10 + 30 * row, 90, 20};
                cells_[row][col] = e;
            }
        unplaced_ = parent_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"nowhere"));
    }
    void TearDown() override
    {
        parent_.reset();
        EngineThreadTest::TearDown();
    }

    // The default filter of -1 counts siblings of every role. For a simple cell the object passed
    // on is the parent's, so the id has to come from the parent as well.
    LONG IndexOf(Element* e, LONG roleFilter = -1)
    {
        const LONG id = e->IsSimple() ? parent_->ChildIdOf(e) : CHILDID_SELF;
        return MSAAGetControlIndex(e->Accessible().Get(), id, roleFilter);
    }

    ElementPtr parent_;
    Element* cells_[2][3] = {};
    Element* unplaced_ = nullptr;
};

TEST_F(ControlIndex, ReadingOrderAmongSiblings)
{
    EXPECT_EQ(IndexOf(cells_[0][0]), 0);
    EXPECT_EQ(IndexOf(cells_[0][2]), 2);
    EXPECT_EQ(IndexOf(cells_[1][0]), 3);
    EXPECT_EQ(IndexOf(cells_[1][2]), 5);
    // Three list items come before this cell: the two outer ones of the first row and the first of
    // the second row. The check buttons in the middle column are skipped.
    EXPECT_EQ(IndexOf(cells_[1][2], ROLE_SYSTEM_LISTITEM), 3) << "only list items counted";
    EXPECT_EQ(IndexOf(unplaced_), -1) << "no location";
}

TEST_F(ControlIndex, SiblingsWithoutLocationOrAtTheSamePlaceAreNotCounted)
{
    Element* twin = parent_->Add(Element::Object(ROLE_SYSTEM_LISTITEM, L"twin"));
    // The twin shares the exact place of the first row's middle cell. Neither counts as being
    // before the other, so both get index 1 from the one cell to their left.
    twin->location = cells_[0][1]->location;
    EXPECT_EQ(IndexOf(cells_[0][1]), 1);
    EXPECT_EQ(IndexOf(twin), 1);
    // The cell to the left is what gave index 1. Once its location cannot be read it drops out of
    // the count, while the search for the others goes on.
    cells_[0][0]->Inject(Member::Location, Fault::AccessViolation);
    EXPECT_EQ(IndexOf(cells_[0][1]), 0) << "a sibling whose location faults is left out";
}

TEST_F(ControlIndex, FullObjectFindsItsSiblingsThroughItsParent)
{
    Element* button = parent_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"placed"));
    // The three cells of the first row lie above the button, and the cell at its own place is not
    // counted, which gives 3.
    button->location = Location{10, 40, 90, 20};  // level with the second row's first cell
    EXPECT_EQ(IndexOf(button), 3);
    EXPECT_EQ(button->Calls(Member::Parent), 1);
}

TEST_F(ControlIndex, ProviderFaultsGiveMinusOne)
{
    Element* button = parent_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"placed"));
    button->location = Location{10, 40, 90, 20};
    // Without the parent there is no list of siblings to count in, so the answer is -1 and not 0,
    // which would mean first in reading order.
    button->Inject(Member::Parent, Fault::AccessViolation);
    EXPECT_EQ(IndexOf(button), -1);
    button->ClearFaults();
    // Inside AccessibleChildren, before it holds anything: its first get_accChild.
    Element* first = parent_->ListingAt(0);
    first->Inject(Member::Child, Fault::AccessViolation);
    EXPECT_EQ(IndexOf(button), -1);
    // The call count proves that the fault really happened in this member, and that -1 did not
    // come from an earlier failure.
    EXPECT_EQ(first->Calls(Member::Child), 1);
    first->ClearFaults();
    // The same call gives the right index once the faults are cleared, so neither failure left
    // anything behind that affects later reads.
    EXPECT_EQ(IndexOf(button), 3) << "the thread goes on";
}

}  // namespace
