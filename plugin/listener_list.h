#pragma once
// An ordered list of listener references for IkfModuleIntf: each pointer at most once,
// compared as a raw pointer. Not locked itself: its owner says which lock guards it.

#include <unknwn.h>
#include <vector>

#include "base/com_ptr.h"

namespace zpMSAAHook {

// Not synchronised: its owner guards it (the module interface's lists: the module lock).
class ListenerList {
public:
    // Appends listener with a reference of its own; E_FAIL when it is already listed.
    HRESULT Add(IUnknown* listener);
    // Takes the first entry of listener out of the list and hands over its reference, which
    // the caller lets go once it has left its lock; null when it is not listed.
    [[nodiscard]] BaseKF::ComPtr<IUnknown> Remove(IUnknown* listener) noexcept;
    // A copy holding its own references, to be walked while the list may change.
    std::vector<BaseKF::ComPtr<IUnknown>> Snapshot() const;
    void Clear() noexcept { entries_.clear(); }

private:
    static constexpr size_t kGrowth = 10;
    std::vector<BaseKF::ComPtr<IUnknown>> entries_;
};

}  // namespace zpMSAAHook
