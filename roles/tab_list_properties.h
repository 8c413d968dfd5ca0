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
    // Throws the table's HRESULT when the element cannot be registered.
    explicit CzpMSAATabListProperties(const RoleTarget& target) : bound_(target) {}

    STDMETHODIMP GetTabCount(LONG* count) override;
    STDMETHODIMP GetSelectedTab(LONG* index) override;
    // Read on the thread of the tab list's window; RPC_E_TIMEOUT when the step does not run there.
    STDMETHODIMP GetTabText(LONG index, BSTR* text) override;

private:
    // GetTabText on the thread it runs on.
    HRESULT TabTextHere(LONG index, BSTR* text) const noexcept;

    const BoundElement bound_;
};

}  // namespace zpMSAAHook
