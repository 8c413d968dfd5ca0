#pragma once
// The child list caches: what the last listing of an element's children handed out, kept per
// item moniker so that every listing of the same element (through any item that stands for
// it) hands out the children it already knows in the same order and appends new ones.
//
// A cache holds only the last listing (known identity strings and their order), so its size
// follows the element's current number of children, never the number of listings.

#include <windows.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/critical_section.h"
#include "base/string_table.h"
#include "base/unique_any.h"

namespace zpMSAAHook {

class CChildListCache {
public:
    CChildListCache();

    // The order in which a listing hands out its accepted children: indexes into the accepted
    // list, the known children first (in their former order), then the new ones.
    struct Arrangement {
        std::vector<size_t> handOut;
        bool anyNew = false;
    };

    // Claims the cache for one listing on the calling thread; a listing of the same moniker on
    // another thread waits (pumping messages) until this one has ended, at most the start-wait
    // time-out of the window-thread calls. Refused (Claimed false) when the calling thread is
    // already listing this moniker (a re-entrant listing gets nothing) and when the wait ran
    // out (the listing gets what a busy cache gives).
    class Listing {
    public:
        explicit Listing(CChildListCache& cache);
        ~Listing();
        Listing(const Listing&) = delete;
        Listing& operator=(const Listing&) = delete;

        bool Claimed() const noexcept { return claimed_; }

        // accepted: the identity strings of the accepted children in listing order, unique.
        Arrangement Arrange(const std::vector<std::wstring_view>& accepted) const;
        // Records the listing's children as the known ones, in hand-out order. listed, when
        // given, is the listing's own table of the accepted strings (entry i accepted[i], with
        // the number i); the cache takes it over when the hand-out is that very order, as it is
        // for a first listing or an unchanged list, instead of building its own.
        void Commit(const std::vector<std::wstring_view>& accepted, const Arrangement& arrangement,
                    BaseKF::StringTable* listed = nullptr);

    private:
        CChildListCache& cache_;
        bool claimed_ = false;
    };

private:
    // lock_ guards lister_; listerGone_ is signalled whenever lister_ is 0.
    BaseKF::CriticalSection lock_;
    DWORD lister_ = 0;
    BaseKF::UniqueHandle listerGone_;
    // Read and written only by the thread that holds the claim (lister_): the identity strings
    // of the last listing's children -> their places in its hand-out order.
    BaseKF::StringTable known_;
};

// The cache of one moniker of a pivot window's items, made on first use and kept until the
// window is found destroyed.
std::shared_ptr<CChildListCache> ChildListCacheFor(HWND pivotWindow, std::wstring_view moniker);
// Drops the caches of every window that no longer exists (a listing in progress keeps its own).
void DropChildListCachesOfDestroyedWindows();
// How many caches are kept.
size_t ChildListCacheCount();

}  // namespace zpMSAAHook
