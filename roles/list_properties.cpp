#include "roles/list_properties.h"

#include "base/thread_calls/window_thread_call.h"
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

LONG StateOf(const CMSAAElementRef& element) noexcept
{
    const auto object = element.GetAccessible();
    return object ? MSAAGetState(element.ChildId(), object.Get()) : 0;
}

bool IsVariantReference(const VARIANT& v) noexcept { return v.vt == (VT_BYREF | VT_VARIANT); }

}  // namespace

// ---- CzpMSAABaseListProperties --------------------------------------------------------------

CMSAAElementRef CzpMSAABaseListProperties::GetListElement() const { return bound_.Reference(); }

std::vector<CMSAAElementRef> CzpMSAABaseListProperties::CollectListItems() const
{
    std::vector<CMSAAElementRef> items;
    const CMSAAElementRef list = GetListElement();
    const auto object = list.GetAccessible();
    if (!object) return items;
    std::vector<BaseKF::ScopedVariant> entries;
    MSAAGetChildren(object.Get(), entries);
    for (const BaseKF::ScopedVariant& entry : entries) {
        BaseKF::ComPtr<IAccessible> child;
        LONG childId = CHILDID_SELF;
        if (!MSAAResolveChildEntry(object.Get(), entry.Get(), true, child, childId)) continue;
        if (kListItemRoles.Contains(MSAAGetRole(childId, child.Get()))) items.emplace_back(child.Get(), childId);
    }
    return items;
}

BaseKF::UniqueBstr CzpMSAABaseListProperties::ReadItemText(const CMSAAElementRef& item) const
{
    const HWND window = BaseKF::FindProcessWindow(bound_.Window());
    if (!window || !IsWindow(window)) return {};
    BaseKF::UniqueBstr text;
    // The item's own thread serves its name without a cross-apartment call per item.
    BaseKF::RunStepOnThread(GetWindowThreadProcessId(window, nullptr), [&] {
        const auto object = item.GetAccessible();
        if (!object) return;
        BaseKF::UniqueBstr name;
        MSAAGetName(object.Get(), item.ChildId(), name);
        text = MSAAStripPositionSuffix(name.Get());
    });
    return text;
}

LONG CzpMSAABaseListProperties::FindListItem(const VARIANT& item, const std::vector<CMSAAElementRef>& items) const
{
    const VARIANT* value = &item;
    for (int depth = 0; IsVariantReference(*value); ++depth) {
        if (depth == kMaxReferenceChain || !value->pvarVal) return -1;
        value = value->pvarVal;
    }
    const LONG count = static_cast<LONG>(items.size());
    switch (value->vt) {
    case VT_I4:
    case VT_UI4: {
        const LONG index = value->lVal;  // read as signed: 2^31 and above is no index
        return index >= 0 && index < count ? index : -1;
    }
    case VT_BSTR: {
        const auto wanted = BaseKF::UniqueBstr::From(
            {value->bstrVal ? value->bstrVal : L"", SysStringLen(value->bstrVal)});
        for (LONG i = 0; i < count; ++i) {
            const BaseKF::UniqueBstr text = ReadItemText(items[i]);
            if (VarBstrCmp(wanted.Get(), text.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ))
                return i;
        }
        return -1;
    }
    default:
        return -1;
    }
}

HRESULT CzpMSAABaseListProperties::ItemCount(LONG* count) const noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(count), [&] {
        *count = static_cast<LONG>(CollectListItems().size());
        return S_OK;
    });
}

HRESULT CzpMSAABaseListProperties::ItemText(LONG index, BSTR* text) const noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(text), [&] {
        const auto items = CollectListItems();
        if (index < 0 || index >= static_cast<LONG>(items.size())) return E_INVALIDARG;
        *text = ReadItemText(items[index]).Release();
        return S_OK;
    });
}

HRESULT CzpMSAABaseListProperties::FirstItemWith(LONG bits, LONG* index) const noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(index), [&] {
        *index = -1;
        return BaseKF::ComBoundary([&] {
            const auto items = CollectListItems();
            for (size_t i = 0; i < items.size(); ++i) {
                if (StateOf(items[i]) & bits) {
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
    return BaseKF::ComMethod(BaseKF::Out(selected), [&] {
        const auto items = CollectListItems();
        const LONG index = FindListItem(item, items);
        if (index < 0) return E_INVALIDARG;
        *selected = (StateOf(items[index]) & STATE_SYSTEM_SELECTED) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

STDMETHODIMP CzpMSAAListProperties::GetFocusedIndex(LONG* index) { return FirstItemWith(STATE_SYSTEM_FOCUSED, index); }

STDMETHODIMP CzpMSAAListProperties::GetMultiSelect(VARIANT_BOOL* multiSelect)
{
    return BaseKF::ComMethod(BaseKF::Out(multiSelect), [&] {
        *multiSelect = (StateOf(GetListElement()) & STATE_SYSTEM_MULTISELECTABLE) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

// ---- CzpMSAAComboboxProperties ---------------------------------------------------------------

CMSAAElementRef CzpMSAAComboboxProperties::GetListElement() const
{
    if (const auto combobox = Bound().Fetch()) {
        BaseKF::ComPtr<IAccessible> list;
        LONG listChild = CHILDID_SELF;
        if (MSAAFindByRole(combobox.Get(), ROLE_SYSTEM_LIST, list, listChild, false, kMSAANoDepthLimit))
            return CMSAAElementRef(list.Get(), listChild);
    }
    return Bound().Reference();
}

STDMETHODIMP CzpMSAAComboboxProperties::GetItemCount(LONG* count) { return ItemCount(count); }

STDMETHODIMP CzpMSAAComboboxProperties::GetItemText(LONG index, BSTR* text) { return ItemText(index, text); }

STDMETHODIMP CzpMSAAComboboxProperties::GetSelectedIndex(LONG* index)
{
    return FirstItemWith(STATE_SYSTEM_SELECTED, index);
}

}  // namespace zpMSAAHook
