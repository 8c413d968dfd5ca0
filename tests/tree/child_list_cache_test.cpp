// The child list cache: the order in which a listing hands out known and new children, and the
// claim that serialises listings of one moniker. Not tested here: the listing itself (tree item
// tests).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/thread_calls/window_thread_call.h"
#include "base/unique_any.h"
#include "tree/child_list_cache.h"

using namespace zpMSAAHook;

namespace {

// How a listing hands its identity strings to the cache: as views only, or with its own table
// of them, which the cache may take over (the tree items' listing does so).
enum class Handed { Views, ListingTable };

// Lists the given identities through the cache and returns them in hand-out order.
std::vector<std::wstring> List(CChildListCache& cache, const std::vector<std::wstring>& identities, bool* anyNew = nullptr,
                               Handed handed = Handed::Views)
{
    // Each identity is stored with its position as value: 0, 1, 2 and so on. The table and the
    // accepted list must grow in step, because the key just inserted is fetched at the index
    // accepted has before the push.
    BaseKF::StringTable table;
    std::vector<std::wstring_view> accepted;
    for (const std::wstring& identity : identities) {
        table.Insert(identity, static_cast<LONG>(table.Size()));
        accepted.push_back(handed == Handed::ListingTable ? table.KeyAt(accepted.size()) : std::wstring_view(identity));
    }
    // The claim lasts until this object goes out of scope at the return, so calls made one after
    // another on the same cache do not refuse each other.
    CChildListCache::Listing listing(cache);
    // A function that returns a value cannot use ASSERT_TRUE, so a refused claim is only reported
    // here and the listing goes on.
    EXPECT_TRUE(listing.Claimed());
    auto arrangement = listing.Arrange(accepted);
    // Arrange only works out the order; Commit makes this listing the one that the next call is
    // compared with. It comes after the last use of accepted, whose views may point into the table
    // handed over here.
    listing.Commit(accepted, arrangement, handed == Handed::ListingTable ? &table : nullptr);
    if (anyNew) *anyNew = arrangement.anyNew;
    std::vector<std::wstring> order;
    // The hand-out order is a list of indices into the given identities. With a, b, c known and a,
    // x, b, c given, it is 0, 2, 3, 1, which reads a, b, c, x.
    for (size_t index : arrangement.handOut) order.push_back(identities[index]);
    return order;
}

using Order = std::vector<std::wstring>;

}  // namespace

TEST(ChildListCache, KnownChildrenKeepTheirOrderAndNewOnesComeLast)
{
    // Both ways of handing over the strings must give the same orders. Each gets a cache of its
    // own, so its first listing finds nothing known.
    for (Handed handed : {Handed::Views, Handed::ListingTable}) {
        SCOPED_TRACE(handed == Handed::Views ? "views" : "listing table");
        CChildListCache cache;
        bool anyNew = false;
        EXPECT_EQ(List(cache, {L"a", L"b", L"c"}, &anyNew, handed), (Order{L"a", L"b", L"c"}));
        EXPECT_TRUE(anyNew);
        EXPECT_EQ(List(cache, {L"a", L"b", L"c"}, &anyNew, handed), (Order{L"a", L"b", L"c"}));
        EXPECT_FALSE(anyNew);
        EXPECT_EQ(List(cache, {L"a", L"x", L"b", L"c"}, &anyNew, handed), (Order{L"a", L"b", L"c", L"x"}));
        EXPECT_TRUE(anyNew);
        EXPECT_EQ(List(cache, {L"x", L"c", L"b", L"a"}, &anyNew, handed), (Order{L"a", L"b", L"c", L"x"}))
            << "the provider's new order does not reorder known children";
        EXPECT_FALSE(anyNew);
        // A missing child closes the gap without counting as new: b leaves and a, c, x keep their
        // order.
        EXPECT_EQ(List(cache, {L"x", L"c", L"a"}, &anyNew, handed), (Order{L"a", L"c", L"x"}));
        EXPECT_FALSE(anyNew);
        // Only the previous listing counts as known. It lacked b, so b now goes behind x instead
        // of back between a and c.
        EXPECT_EQ(List(cache, {L"b", L"x", L"c", L"a"}, &anyNew, handed), (Order{L"a", L"c", L"x", L"b"}))
            << "a child that went away and came back is new";
        EXPECT_TRUE(anyNew);
        EXPECT_EQ(List(cache, {L"a", L"c", L"x", L"b"}, &anyNew, handed), (Order{L"a", L"c", L"x", L"b"}))
            << "a listing in the known order";
        EXPECT_FALSE(anyNew);
        EXPECT_EQ(List(cache, {L"b", L"a", L"c", L"x"}, &anyNew, handed), (Order{L"a", L"c", L"x", L"b"}));
        EXPECT_FALSE(anyNew);
    }
}

TEST(ChildListCache, OneCachePerMoniker)
{
    // The desktop window is there without being created, and both monikers use it, so only the
    // moniker text tells the caches apart.
    const HWND window = GetDesktopWindow();
    auto first = ChildListCacheFor(window, L"MSAA1!Button,OK,");
    EXPECT_EQ(ChildListCacheFor(window, L"MSAA1!Button,OK,"), first);
    EXPECT_NE(ChildListCacheFor(window, L"MSAA1!Button,Cancel,"), first);
}

TEST(ChildListCache, ReentrantListingOnOneThreadIsRefused)
{
    CChildListCache cache;
    CChildListCache::Listing outer(cache);
    ASSERT_TRUE(outer.Claimed());
    {
        // Waiting here could not succeed, since the outer listing ends only after this thread
        // moves on. The claim is therefore refused at once, and the inner destructor runs before
        // the next attempt.
        CChildListCache::Listing inner(cache);
        EXPECT_FALSE(inner.Claimed());
    }
    CChildListCache::Listing stillOuter(cache);
    EXPECT_FALSE(stillOuter.Claimed()) << "a refused listing must not release the outer claim";
}

TEST(ChildListCache, ListingOnAnotherThreadWaitsForTheFirst)
{
    CChildListCache cache;
    // Held by pointer so that the claim can be released in the middle of the test, while the other
    // thread is waiting for it.
    auto listing = std::make_unique<CChildListCache::Listing>(cache);
    ASSERT_TRUE(listing->Claimed());
    // Zero means no answer yet, 1 claimed and -1 refused, so a refusal cannot pass for waiting.
    volatile LONG otherClaimed = 0;
    std::thread other([&] {
        CChildListCache::Listing second(cache);
        InterlockedExchange(&otherClaimed, second.Claimed() ? 1 : -1);
    });
    Sleep(100);
    EXPECT_EQ(otherClaimed, 0) << "the second listing must wait while the first holds the cache";
    // The release must come before the join; otherwise the other thread would wait for a claim
    // that this thread still holds.
    listing.reset();
    other.join();
    EXPECT_EQ(otherClaimed, 1);
}

TEST(ChildListCache, ListingOnAnotherThreadGivesUpAfterTheStartWaitTimeOut)
{
    const DWORD savedTimeout = BaseKF::StartWaitTimeout();
    // The shortened wait keeps the test brief. The saved value is put back before the checks, so
    // later tests run with the usual one.
    BaseKF::SetStartWaitTimeout(300);
    CChildListCache cache;
    CChildListCache::Listing stuck(cache);
    ASSERT_TRUE(stuck.Claimed());
    // Starts as true, so the test passes only if the other thread really stored a refusal.
    bool claimed = true;
    DWORD waited = 0;
    std::thread other([&] {
        const DWORD start = GetTickCount();
        CChildListCache::Listing second(cache);
        waited = GetTickCount() - start;
        claimed = second.Claimed();
    });
    other.join();
    BaseKF::SetStartWaitTimeout(savedTimeout);
    EXPECT_FALSE(claimed) << "a listing that never ends must not hold the next one for good";
    // The tick count advances in coarse steps, so a wait of 300 ms can measure somewhat shorter;
    // 250 leaves room for that.
    EXPECT_GE(waited, 250u);
}

TEST(ChildListCache, ADestroyedWindowsCachesAreDroppedSoAReusedHandleStartsFresh)
{
    BaseKF::UniqueWindow window(CreateWindowExW(0, L"STATIC", L"w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                                GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(window);
    const HWND handle = window.Get();
    auto first = ChildListCacheFor(handle, L"MSAA1W,");
    List(*first, {L"a", L"b"});
    // Caches from other tests may still be counted, so the check below compares with this number
    // instead of expecting zero.
    const size_t kept = ChildListCacheCount();
    window.Reset();
    DropChildListCachesOfDestroyedWindows();
    EXPECT_EQ(ChildListCacheCount(), kept - 1);
    // Asking again with the old handle value plays the part of a new window that was given the
    // same handle.
    auto again = ChildListCacheFor(handle, L"MSAA1W,");
    EXPECT_NE(again, first) << "a new window with the same handle must not inherit the old order";
    // With the old order still in force this would return a, b; a fresh cache keeps the order
    // given.
    EXPECT_EQ(List(*again, {L"b", L"a"}), (Order{L"b", L"a"}));
}
