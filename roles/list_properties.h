#pragma once
// The property objects through which the engine's generic list and combo box drivers read a
// list: item count, item texts, selection and focus. An item is a child of the list element
// with the role list item, check button or column header; items are numbered from 0 in the
// order the element lists its children. Nothing is cached: every call lists the children anew.
// An element that cannot be had reads as a list without items.

#include <vector>

#include "base/automation.h"
#include "roles/role_part.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

class CzpMSAABaseListProperties {
public:
    // Throws the table's HRESULT when the element cannot be registered.
    explicit CzpMSAABaseListProperties(const RoleTarget& target) : bound_(target) {}
    virtual ~CzpMSAABaseListProperties() = default;
    CzpMSAABaseListProperties(const CzpMSAABaseListProperties&) = delete;
    CzpMSAABaseListProperties& operator=(const CzpMSAABaseListProperties&) = delete;

protected:
    // The element whose children are the items, owned by the calling thread: the item's own.
    // Throws on failure.
    virtual zpMSAA::CMSAAElementRef GetListElement() const;

    // Each registered anew, owned by the calling thread. Throws on failure.
    std::vector<zpMSAA::CMSAAElementRef> CollectListItems() const;
    // The item's name without its position suffix, read on the list window's thread; null when
    // the window is gone or the step does not run there. Throws on allocation failure.
    BaseKF::UniqueBstr ReadItemText(const zpMSAA::CMSAAElementRef& item) const;
    // The position of the item an index or a text (exact, case-sensitive) names; -1 when none
    // does.
    LONG FindListItem(const VARIANT& item, const std::vector<zpMSAA::CMSAAElementRef>& items) const;

    // The members both property interfaces share.
    HRESULT ItemCount(LONG* count) const noexcept;
    HRESULT ItemText(LONG index, BSTR* text) const noexcept;
    // The position of the first item with any of the state bits; -1 when none has them.
    HRESULT FirstItemWith(LONG bits, LONG* index) const noexcept;

    const BoundElement& Bound() const noexcept { return bound_; }

private:
    const BoundElement bound_;
};

// The properties of a list (role 33).
class CzpMSAAListProperties : public RolePart<CzpMSAAListProperties, IzpGenericListProperties>,
                              public CzpMSAABaseListProperties {
public:
    using CzpMSAABaseListProperties::CzpMSAABaseListProperties;

    STDMETHODIMP GetItemCount(LONG* count) override;
    STDMETHODIMP GetItemText(LONG index, BSTR* text) override;
    // The item by index (VT_I4, VT_UI4) or by text (VT_BSTR), behind any chain of references.
    STDMETHODIMP GetItemSelected(VARIANT item, VARIANT_BOOL* selected) override;
    STDMETHODIMP GetFocusedIndex(LONG* index) override;
    STDMETHODIMP GetMultiSelect(VARIANT_BOOL* multiSelect) override;
};

// The properties of a combo box (role 46): its items are those of the first list found below
// it, or its own children when it has none.
class CzpMSAAComboboxProperties : public RolePart<CzpMSAAComboboxProperties, IzpGenericComboboxProperties>,
                                  public CzpMSAABaseListProperties {
public:
    using CzpMSAABaseListProperties::CzpMSAABaseListProperties;

    STDMETHODIMP GetItemCount(LONG* count) override;
    STDMETHODIMP GetItemText(LONG index, BSTR* text) override;
    STDMETHODIMP GetSelectedIndex(LONG* index) override;

protected:
    zpMSAA::CMSAAElementRef GetListElement() const override;
};

}  // namespace zpMSAAHook
