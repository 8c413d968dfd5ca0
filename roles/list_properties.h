#pragma once
// The property objects through which the engine's generic list and combo box drivers read a
// list: item count, item texts, selection and focus. An item is a child of the list element
// with the role list item, check button or column header; items are numbered from 0 in the
// order the element lists its children. Nothing is cached: every call lists the children anew,
// on the thread of the item's window. An element that cannot be had reads as a list without
// items.

#include <vector>

#include "base/automation.h"
#include "roles/role_part.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

class CzpMSAABaseListProperties {
public:
    explicit CzpMSAABaseListProperties(const RoleTarget& target) noexcept : bound_(target) {}
    virtual ~CzpMSAABaseListProperties() = default;
    CzpMSAABaseListProperties(const CzpMSAABaseListProperties&) = delete;
    CzpMSAABaseListProperties& operator=(const CzpMSAABaseListProperties&) = delete;

protected:
    // The list as the window's thread has it; its pointers are valid on that thread only.
    struct ListItem {
        BaseKF::ComPtr<IAccessible> object;
        LONG childId;
    };
    struct ListView {
        BaseKF::ComPtr<IAccessible> list;  // null when the element cannot be had
        LONG listChild = CHILDID_SELF;
        std::vector<ListItem> items;
    };

    // The element whose children are the items: the item's own. On the window's thread.
    virtual void FindListElement(IAccessible* element, LONG childId, ListView& view) const;

    // Runs body(view) on the window's thread, with a list without items when the element cannot
    // be had there; RPC_E_TIMEOUT when the step does not run. body's HRESULT otherwise.
    template <class Body>
    HRESULT WithList(Body&& body) const;
    // The item's name without its position suffix. Throws on allocation failure.
    static BaseKF::UniqueBstr TextOf(const ListItem& item);
    // The position of the item an index or a text (exact, case-sensitive) names; -1 when none
    // does.
    static LONG FindListItem(const VARIANT& item, const std::vector<ListItem>& items);

    // The members both property interfaces share.
    HRESULT ItemCount(LONG* count) const noexcept;
    HRESULT ItemText(LONG index, BSTR* text) const noexcept;
    // The position of the first item with any of the state bits; -1 when none has them.
    HRESULT FirstItemWith(LONG bits, LONG* index) const noexcept;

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
    void FindListElement(IAccessible* element, LONG childId, ListView& view) const override;
};

}  // namespace zpMSAAHook
