// Listing very many children of one kit element from the engine's thread: the work per child
// (provider calls) must not grow with the number of children, and a second listing of the
// unchanged element hands out the same items in the same order. Work is bounded, not time.

#include "tests/tree/tree_test_support.h"

using namespace zpTest;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Member;
using zpFixtures::kMemberCount;

namespace {

ElementPtr ManyButtons(int n)
{
    auto panel = Element::Object(ROLE_SYSTEM_GROUPING, L"Panel");
    panel->location = zpFixtures::Location{0, 0, 1000, 1000};
    for (int i = 0; i < n; ++i) {
        auto child = Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"item " + std::to_wstring(i));
        child->location = zpFixtures::Location{i % 100, i / 100, 5, 5};
        panel->Add(child);
    }
    return panel;
}

long ProviderCalls(const Element& root)
{
    long calls = 0;
    for (int m = 0; m < kMemberCount; ++m) calls += root.SubtreeCalls(static_cast<Member>(m));
    return calls;
}

class ManyChildrenTest : public TreeItemTest {
protected:
    // Provider calls per child of one listing of n children.
    double CallsPerChildOfListing(int n, Items& listed)
    {
        Serve(ManyButtons(n));
        auto root = RootItem();
        root_->ResetCalls();
        listed = ChildrenOf(root.Get());
        EXPECT_EQ(listed.size(), static_cast<size_t>(n));
        return static_cast<double>(ProviderCalls(*root_)) / n;
    }
};

}  // namespace

TEST_F(ManyChildrenTest, TenThousandChildrenCostNoMorePerChildThanAHundred)
{
    Items few;
    const double perChildOfFew = CallsPerChildOfListing(100, few);
    few.clear();
    window_.reset();

    constexpr int kMany = 10000;
    Serve(ManyButtons(kMany));
    auto root = RootItem();
    root_->ResetCalls();
    const Items first = ChildrenOf(root.Get());
    ASSERT_EQ(first.size(), static_cast<size_t>(kMany));
    const double perChildOfMany = static_cast<double>(ProviderCalls(*root_)) / kMany;
    EXPECT_LE(perChildOfMany, perChildOfFew + 1.0) << "work per child grows with the number of children";
    EXPECT_LE(perChildOfMany, 40.0);

    const Items second = ChildrenOf(root.Get());
    ASSERT_EQ(second.size(), first.size());
    for (size_t i : {size_t(0), size_t(1), size_t(kMany / 2), size_t(kMany - 1)}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MonikerOf(second[i].Get()), MonikerOf(first[i].Get()));
        EXPECT_EQ(IdOf(second[i].Get()), static_cast<LONG>(i));
        EXPECT_TRUE(Exists(first[i].Get()));
    }
    std::vector<std::wstring> firstMonikers = MonikersOf(first), secondMonikers = MonikersOf(second);
    EXPECT_TRUE(firstMonikers == secondMonikers);
}
