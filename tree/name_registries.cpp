/*
 * Numbers windows that share a key under one parent window, in one process-wide table guarded by a
 * single lock. WindowOccurrence looks a moniker up and registers it when it is new. Destroyed
 * windows are noticed only when a lookup or DropWindowNamesOfDestroyedWindows scans the table,
 * which then numbers the live windows again in their old order.
 */
#include "tree/name_registries.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "base/critical_section.h"

namespace zpMSAAHook {

namespace {

struct RegisteredWindow {
    std::wstring moniker;
    std::wstring key;
    HWND window;
};

// The windows registered under one parent window, in registration order.
struct ParentWindowNames {
    std::vector<RegisteredWindow> windows;
    std::unordered_map<std::wstring, LONG> occurrenceByMoniker;
    zpMSAA::CSiblingNameRegistry keys;

    LONG Register(RegisteredWindow entry)
    {
        // The key and the moniker are read before the entry is moved into the list.
        const LONG occurrence = keys.OccurrenceOf(entry.key);
        occurrenceByMoniker[entry.moniker] = occurrence;
        windows.push_back(std::move(entry));
        return occurrence;
    }

    bool AnyWindowGone() const
    {
        for (const auto& entry : windows)
            if (!IsWindow(entry.window)) return true;
        return false;
    }

    // Registers the survivors again in their old order, so numbers only close up: of three windows
    // with one key numbered 0, 1 and 2, losing the second makes the third 1.
    void RebuildFromLiveWindows()
    {
        std::vector<RegisteredWindow> previous;
        previous.swap(windows);
        occurrenceByMoniker.clear();
        keys = zpMSAA::CSiblingNameRegistry();
        for (auto& entry : previous)
            if (IsWindow(entry.window)) Register(std::move(entry));
    }
};

// The process-wide window name registry. Every member is touched only under lock; a parent's
// table shrinks by RebuildFromLiveWindows and goes when no window of it is left.
struct WindowNameRegistry {
    BaseKF::CriticalSection lock;
    std::unordered_map<HWND, std::unique_ptr<ParentWindowNames>> byParent;
};

WindowNameRegistry& TheWindowNameRegistry()
{
    static WindowNameRegistry registry;
    return registry;
}

}  // namespace

void DropWindowNamesOfDestroyedWindows()
{
    auto& registry = TheWindowNameRegistry();
    BaseKF::CsLock hold(registry.lock);
    for (auto at = registry.byParent.begin(); at != registry.byParent.end();) {
        ParentWindowNames& names = *at->second;
        if (names.AnyWindowGone()) names.RebuildFromLiveWindows();
        // Covers a table just emptied by the rebuild; erase already returns the next parent, so
        // the loop advances only in the other branch.
        if (names.windows.empty())
            at = registry.byParent.erase(at);
        else
            ++at;
    }
}

size_t WindowNameCount()
{
    auto& registry = TheWindowNameRegistry();
    BaseKF::CsLock hold(registry.lock);
    size_t count = 0;
    for (const auto& parent : registry.byParent) count += parent.second->windows.size();
    return count;
}

LONG WindowOccurrence(std::wstring_view moniker, std::wstring_view key, HWND window)
{
    auto& registry = TheWindowNameRegistry();
    const HWND parent = GetAncestor(window, GA_PARENT);
    const std::wstring monikerText(moniker);
    BaseKF::CsLock hold(registry.lock);
    // Tested before the slot is made, so a dead handle leaves no empty table behind.
    if (!IsWindow(window)) return -1;
    auto& slot = registry.byParent[parent];
    if (!slot) slot = std::make_unique<ParentWindowNames>();
    ParentWindowNames& names = *slot;

    auto known = names.occurrenceByMoniker.find(monikerText);
    // Zero is the lowest number and cannot close up further, so the scan of all windows is
    // skipped.
    if (known != names.occurrenceByMoniker.end() && known->second == 0) return 0;
    if (names.AnyWindowGone()) {
        names.RebuildFromLiveWindows();
        // The rebuild cleared the map, which invalidates the iterator, and may have renumbered or
        // dropped this moniker.
        known = names.occurrenceByMoniker.find(monikerText);
    }
    if (known != names.occurrenceByMoniker.end()) return known->second;
    return names.Register({monikerText, std::wstring(key), window});
}

}  // namespace zpMSAAHook
