#include "tree/child_list_cache.h"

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
    Arrangement result;
    result.handOut.reserve(accepted.size());
    std::unordered_map<std::wstring_view, size_t> knownAt;
    std::vector<size_t> fresh;
    for (size_t i = 0; i < accepted.size(); ++i) {
        if (cache_.known_.count(std::wstring(accepted[i])))
            knownAt.emplace(accepted[i], i);
        else
            fresh.push_back(i);
    }
    for (const auto& identity : cache_.order_) {
        auto found = knownAt.find(identity);
        if (found != knownAt.end()) result.handOut.push_back(found->second);
    }
    result.anyNew = !fresh.empty();
    result.handOut.insert(result.handOut.end(), fresh.begin(), fresh.end());
    return result;
}

void CChildListCache::Listing::Commit(const std::vector<std::wstring_view>& accepted, const Arrangement& arrangement)
{
    std::unordered_set<std::wstring> known;
    known.reserve(accepted.size());
    std::vector<std::wstring> order;
    order.reserve(arrangement.handOut.size());
    for (size_t index : arrangement.handOut) {
        order.emplace_back(accepted[index]);
        known.insert(order.back());
    }
    cache_.known_.swap(known);
    cache_.order_.swap(order);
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
