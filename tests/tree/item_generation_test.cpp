// Item generations over a kit window: the number, Invalidate, and CheckChanged against the
// children signature collected on the window's thread, with SetValue and CheckChanged racing
// on two threads. Not tested here: how items use generations (tree item tests).

#include "tests/tree/tree_test_support.h"

#include <thread>

#include "tree/item_generation.h"

using namespace zpMSAA;

using namespace zpTest;
using zpFixtures::ElementPtr;

namespace {

// Serve has to come before GenerationOfRoot, which uses the window and root element it sets up.
// The tests then call the generation from their own thread.
class ItemGenerationTest : public TreeItemTest {
protected:
    ComPtr<IzpGeneration> GenerationOfRoot()
    {
        ComPtr<IzpGeneration> generation;
        // The accessible object belongs to the window's thread, so the reference to it is made and
        // dropped there. CHILDID_SELF names the root itself as the parent whose children form the
        // signature.
        window_->Run([&] {
            std::vector<CMSAAElementRef> parents;
            parents.emplace_back(root_->Accessible().Get(), CHILDID_SELF);
            generation = zpMSAAHook::CreateItemGeneration(window_->Hwnd(), parents);
        });
        return generation;
    }
};

ElementPtr TwoButtons() { return Panel({Child(ROLE_SYSTEM_PUSHBUTTON, L"A", 0), Child(ROLE_SYSTEM_PUSHBUTTON, L"B", 1)}); }

}  // namespace

TEST_F(ItemGenerationTest, FirstCheckOnlyRecordsAndUnchangedChildrenStayUnchanged)
{
    Serve(TwoButtons());
    auto generation = GenerationOfRoot();
    EXPECT_EQ(generation->GetGeneration(), 0);
    // Nothing is recorded yet, so this check has nothing to compare with: it stores the signature,
    // reports no change and leaves the number at 0.
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE);
    EXPECT_EQ(generation->GetGeneration(), 0);
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE);
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE);
    EXPECT_EQ(generation->GetGeneration(), 0);
}

TEST_F(ItemGenerationTest, InvalidateThenCheckMovesTheNumberTwice)
{
    Serve(TwoButtons());
    auto generation = GenerationOfRoot();
    // Invalidate raises the number to 1 and makes the next check report a change even though
    // nothing was recorded and the children are the same. That check raises it to 2, and the one
    // after it is quiet again.
    generation->Invalidate();
    EXPECT_EQ(generation->GetGeneration(), 1);
    EXPECT_EQ(generation->CheckChanged(), VARIANT_TRUE);
    EXPECT_EQ(generation->GetGeneration(), 2);
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE);
}

TEST_F(ItemGenerationTest, ARenameIsOneChange)
{
    Serve(TwoButtons());
    auto generation = GenerationOfRoot();
    // This check records the old names. Without it the check after the rename would be the first
    // one and would only record.
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE);
    Change([&] { root_->Children()[0]->name = L"Renamed"; });
    EXPECT_EQ(generation->CheckChanged(), VARIANT_TRUE);
    EXPECT_EQ(generation->GetGeneration(), 1);
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE);
}

TEST_F(ItemGenerationTest, LosingTheLastChildIsAChange)
{
    Serve(Panel({Child(ROLE_SYSTEM_PUSHBUTTON, L"Only", 0)}));
    auto generation = GenerationOfRoot();
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE);
    // A parent without children still has a signature text, so the loss differs from the recorded
    // one. An empty signature would look like nothing recorded.
    Change([&] { root_->Children()[0]->Remove(); });
    EXPECT_EQ(generation->CheckChanged(), VARIANT_TRUE) << "no children is the signature //EMPTY";
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE);
}

TEST_F(ItemGenerationTest, SetValueOfAnEmptyContentMakesTheNextCheckRecordOnly)
{
    Serve(TwoButtons());
    auto generation = GenerationOfRoot();
    // The content interface belongs to the same object as the generation, so a value set through
    // it is what the next check compares with.
    auto content = generation.As<IzpGenerationContent>();
    ASSERT_TRUE(content);
    BaseKF::UniqueBstr stale = BaseKF::UniqueBstr::From(L"not the children");
    content->SetValue(stale.Get());
    EXPECT_EQ(generation->CheckChanged(), VARIANT_TRUE);
    // A null value clears the record. The next check stores the signature as a first check does,
    // and the number stays at the 1 reached by the stale text.
    content->SetValue(nullptr);
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE);
    EXPECT_EQ(generation->GetGeneration(), 1);
}

TEST_F(ItemGenerationTest, UnreachableThreadGivesANullSignature)
{
    Serve(TwoButtons());
    auto generation = GenerationOfRoot();
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE);
    // The generation outlives the window here, so the following checks can no longer collect a
    // signature.
    window_.reset();
    EXPECT_EQ(generation->CheckChanged(), VARIANT_TRUE) << "a null signature differs from the recorded one";
    EXPECT_EQ(generation->CheckChanged(), VARIANT_FALSE) << "null equals the empty content it left";
}

TEST_F(ItemGenerationTest, SetValueAndCheckChangedOnTwoThreadsAtOnce)
{
    Serve(TwoButtons());
    auto generation = GenerationOfRoot();
    auto content = generation.As<IzpGenerationContent>();
    volatile LONG stop = 0;
    // The writer keeps switching between two texts that are no real signature, so checks on the
    // main thread meet a record that changes under them.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            BaseKF::UniqueBstr value = BaseKF::UniqueBstr::From(i % 2 ? L"odd" : L"even");
            content->SetValue(value.Get());
        }
    });
    for (int i = 0; i < 200; ++i) generation->CheckChanged();
    // The flag must be set before the join, or the writer would loop for ever.
    InterlockedExchange(&stop, 1);
    writer.join();
    const LONG number = generation->GetGeneration();
    // How many checks see a change depends on timing, so only the bounds are fixed: each of the
    // 200 checks raises the number by one at most.
    EXPECT_GE(number, 0);
    EXPECT_LE(number, 200);
}
