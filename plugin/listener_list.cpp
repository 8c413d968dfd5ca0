/*
 * Keeps listeners in the order they were added, one counted reference for each. A linear search by
 * raw pointer serves both the duplicate check and the removal.
 */
#include "plugin/listener_list.h"

#include <algorithm>

namespace zpMSAAHook {

HRESULT ListenerList::Add(IUnknown* listener)
{
    const auto same = [listener](const BaseKF::ComPtr<IUnknown>& entry) { return entry.Get() == listener; };
    if (std::any_of(entries_.begin(), entries_.end(), same)) return E_FAIL;
    // Room grows in steps of ten: the first Add reserves 10 entries, the eleventh 20.
    if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() + kGrowth);
    entries_.emplace_back(listener);
    return S_OK;
}

BaseKF::ComPtr<IUnknown> ListenerList::Remove(IUnknown* listener) noexcept
{
    const auto same = [listener](const BaseKF::ComPtr<IUnknown>& entry) { return entry.Get() == listener; };
    const auto found = std::find_if(entries_.begin(), entries_.end(), same);
    if (found == entries_.end()) return nullptr;
    // Moved out first, so that erase drops an empty entry and releases no listener here.
    BaseKF::ComPtr<IUnknown> removed = std::move(*found);
    entries_.erase(found);
    return removed;
}

std::vector<BaseKF::ComPtr<IUnknown>> ListenerList::Snapshot() const { return entries_; }

}  // namespace zpMSAAHook
