#include "tree/child_list_cache.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "base/thread_calls/window_thread_call.h"

namespace zpMSAAHook {

CChildListCache::CChildListCache() : listerGone_(CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
    if (!listerGone_) throw std::bad_alloc();
}

CChildListCache::Listing::Listing(CChildListCache& cache) : cache_(cache)
{
    const DWORD self = GetCurrentThreadId();
    // Listings of one moniker normally all run on its pivot window's thread; two threads meet
    // here only when element calls run on their callers' threads. The other listing may be
    // stuck in a provider for good, so the wait ends as a wait for another thread does.
    const DWORD limit = BaseKF::StartWaitTimeout();
    const DWORD start = GetTickCount();
    for (;;) {
        {
            BaseKF::CsLock hold(cache_.lock_);
            if (cache_.lister_ == self) return;
            if (cache_.lister_ == 0) {
                cache_.lister_ = self;
                ResetEvent(cache_.listerGone_.Get());
                claimed_ = true;
                return;
            }
        }
        const DWORD waited = GetTickCount() - start;
        if (waited >= limit) return;
        BaseKF::MessagePumpingWait(cache_.listerGone_.Get(), limit - waited);
    }
}

CChildListCache::Listing::~Listing()
{
    if (!claimed_) return;
    BaseKF::CsLock hold(cache_.lock_);
    cache_.lister_ = 0;
    SetEvent(cache_.listerGone_.Get());
}

CChildListCache::Arrangement CChildListCache::Listing::Arrange(const std::vector<std::wstring_view>& accepted) const
{
    // The known children by their former places, then the new ones in listing order.
    std::vector<std::pair<LONG, size_t>> known;
    std::vector<size_t> fresh;
    for (size_t i = 0; i < accepted.size(); ++i) {
        if (const LONG* place = cache_.known_.Find(accepted[i]))
            known.emplace_back(*place, i);
        else
            fresh.push_back(i);
    }
    // Known children met in their former order (an unchanged list) need no sorting.
    if (!std::is_sorted(known.begin(), known.end())) std::sort(known.begin(), known.end());
    Arrangement result;
    result.handOut.reserve(accepted.size());
    for (const auto& child : known) result.handOut.push_back(child.second);
    result.anyNew = !fresh.empty();
    result.handOut.insert(result.handOut.end(), fresh.begin(), fresh.end());
    return result;
}

void CChildListCache::Listing::Commit(const std::vector<std::wstring_view>& accepted, const Arrangement& arrangement,
                                      BaseKF::StringTable* listed)
{
    const auto& order = arrangement.handOut;
    bool listingOrder = listed && listed->Size() == order.size();
    for (size_t i = 0; listingOrder && i < order.size(); ++i) listingOrder = order[i] == i;
    if (listingOrder) {
        listed->Compact();
        std::swap(cache_.known_, *listed);
        return;
    }
    size_t characters = 0;
    for (size_t index : arrangement.handOut) characters += accepted[index].size();
    BaseKF::StringTable known;
    known.Reserve(arrangement.handOut.size(), characters);
    LONG place = 0;
    for (size_t index : arrangement.handOut) known.Insert(accepted[index], place++);
    std::swap(cache_.known_, known);
}

namespace {

// Pivot windows -> monikers -> caches, every member under lock. A window's caches go once it is
// found destroyed: nothing can use them again, except a new window that gets the same handle,
// which must start fresh.
struct ChildListCaches {
    BaseKF::CriticalSection lock;
    std::unordered_map<HWND, std::unordered_map<std::wstring, std::shared_ptr<CChildListCache>>> byWindow;
};

ChildListCaches& TheCaches()
{
    static ChildListCaches caches;
    return caches;
}

}  // namespace

std::shared_ptr<CChildListCache> ChildListCacheFor(HWND pivotWindow, std::wstring_view moniker)
{
    auto& caches = TheCaches();
    std::wstring key(moniker);
    BaseKF::CsLock hold(caches.lock);
    auto& slot = caches.byWindow[pivotWindow][key];
    if (!slot) slot = std::make_shared<CChildListCache>();
    return slot;
}

void DropChildListCachesOfDestroyedWindows()
{
    auto& caches = TheCaches();
    BaseKF::CsLock hold(caches.lock);
    for (auto at = caches.byWindow.begin(); at != caches.byWindow.end();) {
        if (IsWindow(at->first))
            ++at;
        else
            at = caches.byWindow.erase(at);
    }
}

size_t ChildListCacheCount()
{
    auto& caches = TheCaches();
    BaseKF::CsLock hold(caches.lock);
    size_t count = 0;
    for (const auto& window : caches.byWindow) count += window.second.size();
    return count;
}

}  // namespace zpMSAAHook
