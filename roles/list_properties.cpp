/*
 * Answers questions about the items of a list or combo box by listing the element's children on
 * its window's thread and reading each through MSAA. A property method opens with ComMethod and
 * hands a body to WithList, which has FindListElement pick the list element, gathers the item
 * children into a ListView and calls the body with it. The body must finish its reading inside
 * that call, since the view's pointers belong to that thread. No view outlives a call, so an index
 * from one call may name another item in the next.
 */
#include "roles/list_properties.h"

#include "msaa/caption_cleaning.h"
#include "msaa/children.h"
#include "msaa/element_search.h"
#include "msaa/role_tables.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

constexpr MSAARoleSet kListItemRoles{ROLE_SYSTEM_LISTITEM, ROLE_SYSTEM_CHECKBUTTON, ROLE_SYSTEM_COLUMNHEADER};

// A script may pass a reference to a reference …; a chain that long is taken as broken.
constexpr int kMaxReferenceChain = 32;

bool IsVariantReference(const VARIANT& v) noexcept { return v.vt == (VT_BYREF | VT_VARIANT); }

}  // namespace

// ---- CzpMSAABaseListProperties --------------------------------------------------------------

void CzpMSAABaseListProperties::FindListElement(IAccessible* element, LONG childId, ListView& view) const
{
    view.list = BaseKF::ComPtr<IAccessible>(element);
    view.listChild = childId;
}

template <class Body>
HRESULT CzpMSAABaseListProperties::WithList(Body&& body) const
{
    // Two outcomes are kept apart: hr tells whether the step ran with the element there, result
    // what the body answered in it.
    HRESULT result = S_OK;
    const HRESULT hr = bound_.OnWindowThread([&](IAccessible* element) {
        ListView view;
        FindListElement(element, bound_.ChildId(), view);
        std::vector<BaseKF::ScopedVariant> entries;
        MSAAGetChildren(view.list.Get(), entries);
        for (const BaseKF::ScopedVariant& entry : entries) {
            BaseKF::ComPtr<IAccessible> child;
            LONG childId = CHILDID_SELF;
            // An entry that cannot be resolved takes no number, so the items after it move up by
            // one.
            if (!MSAAResolveChildEntry(view.list.Get(), entry.Get(), true, child, childId)) continue;
            // Children of other roles take no number either: a separator followed by two list
            // items gives the items 0 and 1.
            if (kListItemRoles.Contains(MSAAGetRole(childId, child.Get()))) view.items.push_back({std::move(child), childId});
        }
        result = body(view);
    });
    // Passed on instead of being answered as an empty list, so that a caller can tell a busy
    // window from a list without items.
    if (hr == RPC_E_TIMEOUT) return hr;
    if (hr == S_OK) return result;
    // The body runs here on the calling thread, with an empty view: the count is 0, a search by
    // state gives -1, and every index given to ItemText is refused. A body must therefore cope
    // with a null list.
    return body(ListView());
}

// ItemText and FindListItem both take an item's text from here, so a text handed to a script is
// found again when the script passes it back.
BaseKF::UniqueBstr CzpMSAABaseListProperties::TextOf(const ListItem& item)
{
    BaseKF::UniqueBstr name;
    MSAAGetName(item.object.Get(), item.childId, name);
    return MSAAStripPositionSuffix(std::move(name));
}

LONG CzpMSAABaseListProperties::FindListItem(const VARIANT& item, const std::vector<ListItem>& items)
{
    const VARIANT* value = &item;
    // Follows up to 32 references; a value that is still a reference after that gives -1, which
    // also ends a chain that leads back to itself.
    for (int depth = 0; IsVariantReference(*value); ++depth) {
        if (depth == kMaxReferenceChain || !value->pvarVal) return -1;
        value = value->pvarVal;
    }
    const LONG count = static_cast<LONG>(items.size());
    switch (value->vt) {
    case VT_I4:
    case VT_UI4: {
        const LONG index = value->lVal;  // read as signed: 2^31 and above is no index
        // With 3 items, 2 is returned as it is, while 3 and -1 both give -1.
        return index >= 0 && index < count ? index : -1;
    }
    case VT_BSTR: {
        // A null BSTR counts as an empty string, for which SysStringLen gives 0; it finds the
        // first item without text.
        const auto wanted = BaseKF::UniqueBstr::From(
            {value->bstrVal ? value->bstrVal : L"", SysStringLen(value->bstrVal)});
        // Among items with equal texts the first one wins; the later ones can be reached by index.
        for (LONG i = 0; i < count; ++i) {
            const BaseKF::UniqueBstr text = TextOf(items[i]);
            // VarBstrCmp reports its result in success codes: VARCMP_LT is 0 and VARCMP_EQ is 1,
            // so a test for S_OK would pick a smaller text instead of an equal one.
            if (VarBstrCmp(wanted.Get(), text.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ))
                return i;
        }
        return -1;
    }
    // Nothing is converted: a VT_I2 index or a VT_BYREF | VT_I4 names no item.
    default:
        return -1;
    }
}

HRESULT CzpMSAABaseListProperties::ItemCount(LONG* count) const noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(count), [&] {
        return WithList([&](const ListView& view) {
            *count = static_cast<LONG>(view.items.size());
            return S_OK;
        });
    });
}

HRESULT CzpMSAABaseListProperties::ItemText(LONG index, BSTR* text) const noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(text), [&] {
        return WithList([&](const ListView& view) {
            // In a list without items this refuses every index, which is also the answer when the
            // element cannot be had.
            if (index < 0 || index >= static_cast<LONG>(view.items.size())) return E_INVALIDARG;
            *text = TextOf(view.items[index]).Release();
            return S_OK;
        });
    });
}

HRESULT CzpMSAABaseListProperties::FirstItemWith(LONG bits, LONG* index) const noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(index), [&] {
        *index = -1;
        return WithList([&](const ListView& view) {
            for (size_t i = 0; i < view.items.size(); ++i) {
                // One set bit of several is enough. The search stops at the first hit, so the
                // states of later items are not read.
                if (MSAAGetState(view.items[i].childId, view.items[i].object.Get()) & bits) {
                    *index = static_cast<LONG>(i);
                    break;
                }
            }
            return S_OK;
        });
    });
}

// ---- CzpMSAAListProperties -------------------------------------------------------------------

STDMETHODIMP CzpMSAAListProperties::GetItemCount(LONG* count) { return ItemCount(count); }

STDMETHODIMP CzpMSAAListProperties::GetItemText(LONG index, BSTR* text) { return ItemText(index, text); }

STDMETHODIMP CzpMSAAListProperties::GetItemSelected(VARIANT item, VARIANT_BOOL* selected)
{
    // An item that is not found leaves the caller's value as it was.
    return BaseKF::ComMethodLeavingOut(BaseKF::Out(selected), [&] {
        return WithList([&](const ListView& view) {
            const LONG index = FindListItem(item, view.items);
            // An element that cannot be had ends here too, because its empty view holds nothing to
            // find.
            if (index < 0) return E_INVALIDARG;
            const ListItem& found = view.items[index];
            *selected = (MSAAGetState(found.childId, found.object.Get()) & STATE_SYSTEM_SELECTED) ? VARIANT_TRUE
                                                                                                   : VARIANT_FALSE;
            return S_OK;
        });
    });
}

STDMETHODIMP CzpMSAAListProperties::GetFocusedIndex(LONG* index) { return FirstItemWith(STATE_SYSTEM_FOCUSED, index); }

STDMETHODIMP CzpMSAAListProperties::GetMultiSelect(VARIANT_BOOL* multiSelect)
{
    return BaseKF::ComMethod(BaseKF::Out(multiSelect), [&] {
        return WithList([&](const ListView& view) {
            // The state is that of the list element itself, so it is read with listChild and not
            // with an item's child id.
            const LONG state = MSAAGetState(view.listChild, view.list.Get());
            *multiSelect = (state & STATE_SYSTEM_MULTISELECTABLE) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    });
}

// ---- CzpMSAAComboboxProperties ---------------------------------------------------------------

void CzpMSAAComboboxProperties::FindListElement(IAccessible* element, LONG childId, ListView& view) const
{
    // The search fills list and listChild together. When it finds no list, the base version sets
    // both anew to the combo box's own element and child id.
    if (MSAAFindByRole(element, ROLE_SYSTEM_LIST, view.list, view.listChild, false, kMSAANoDepthLimit)) return;
    CzpMSAABaseListProperties::FindListElement(element, childId, view);
}

STDMETHODIMP CzpMSAAComboboxProperties::GetItemCount(LONG* count) { return ItemCount(count); }

STDMETHODIMP CzpMSAAComboboxProperties::GetItemText(LONG index, BSTR* text) { return ItemText(index, text); }

STDMETHODIMP CzpMSAAComboboxProperties::GetSelectedIndex(LONG* index)
{
    return FirstItemWith(STATE_SYSTEM_SELECTED, index);
}

}  // namespace zpMSAAHook
