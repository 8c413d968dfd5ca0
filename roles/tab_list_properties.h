#pragma once
// The property object through which the engine's generic tab control driver reads a tab list:
// how many tabs it has, which one is selected, and a tab's text. The tabs are the page tab
// children of the tab list element and of its first client child, numbered from 0 in that
// order; the sequence is built anew on every call.

#include "roles/role_part.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

class CzpMSAATabListProperties : public RolePart<CzpMSAATabListProperties, IzpGenericTabListProperties> {
public:
    explicit CzpMSAATabListProperties(const RoleTarget& target) noexcept : bound_(target) {}

    // Each reads the tabs on the thread of the tab list's window: E_FAIL without the element,
    // RPC_E_TIMEOUT when the step does not run there.
    STDMETHODIMP GetTabCount(LONG* count) override;
    STDMETHODIMP GetSelectedTab(LONG* index) override;
    STDMETHODIMP GetTabText(LONG index, BSTR* text) override;

private:
    // Runs body(tabs) there; body's HRESULT, or the failure above.
    template <class Body>
    HRESULT WithTabs(Body&& body) const;

    const BoundElement bound_;
};

}  // namespace zpMSAAHook
