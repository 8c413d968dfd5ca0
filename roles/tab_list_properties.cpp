#include "roles/tab_list_properties.h"

#include <vector>

#include "base/automation.h"
#include "base/thread_calls/window_thread_call.h"
#include "msaa/caption_cleaning.h"
#include "msaa/children.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

struct Tab {
    BaseKF::ComPtr<IAccessible> object;
    LONG childId;
};

std::vector<Tab> TabsOf(IAccessible* tabList)
{
    std::vector<BaseKF::ScopedVariant> entries;
    MSAAGetChildrenWithClient(tabList, entries);
    std::vector<Tab> tabs;
    for (const BaseKF::ScopedVariant& entry : entries) {
        BaseKF::ComPtr<IAccessible> child;
        LONG childId = CHILDID_SELF;
        // A child id of the client child is read through the tab list's object as well.
        if (!MSAAResolveChildEntry(tabList, entry.Get(), true, child, childId)) continue;
        if (MSAAGetRole(childId, child.Get()) == ROLE_SYSTEM_PAGETAB) tabs.push_back({std::move(child), childId});
    }
    return tabs;
}

}  // namespace

STDMETHODIMP CzpMSAATabListProperties::GetTabCount(LONG* count)
{
    return BaseKF::ComMethod(BaseKF::Out(count), [&] {
        const auto element = bound_.Fetch();
        if (!element) return E_FAIL;
        return BaseKF::ComBoundary([&] {
            *count = static_cast<LONG>(TabsOf(element.Get()).size());
            return S_OK;
        });
    });
}

STDMETHODIMP CzpMSAATabListProperties::GetSelectedTab(LONG* index)
{
    return BaseKF::ComMethod(BaseKF::Out(index), [&] {
        *index = -1;
        const auto element = bound_.Fetch();
        if (!element) return E_FAIL;
        return BaseKF::ComBoundary([&] {
            const auto tabs = TabsOf(element.Get());
            for (size_t i = 0; i < tabs.size(); ++i) {
                if (MSAAGetState(tabs[i].childId, tabs[i].object.Get()) & STATE_SYSTEM_SELECTED) {
                    *index = static_cast<LONG>(i);
                    break;
                }
            }
            return S_OK;
        });
    });
}

STDMETHODIMP CzpMSAATabListProperties::GetTabText(LONG index, BSTR* text)
{
    return BaseKF::ComMethod(BaseKF::Out(text), [&] {
        if (index < 0) return E_INVALIDARG;
        if (BaseKF::WindowStepThread(bound_.Window()) == GetCurrentThreadId()) return TabTextHere(index, text);
        return BaseKF::ComBoundary([&] {
            HRESULT hr = E_FAIL;
            if (!BaseKF::RunStepOnWindowThread(bound_.Window(), [&] { hr = TabTextHere(index, text); }))
                return RPC_E_TIMEOUT;
            return hr;
        });
    });
}

HRESULT CzpMSAATabListProperties::TabTextHere(LONG index, BSTR* text) const noexcept
{
    const auto element = bound_.Fetch();
    if (!element) return E_FAIL;
    return BaseKF::ComBoundary([&] {
        const auto tabs = TabsOf(element.Get());
        if (index >= static_cast<LONG>(tabs.size())) return E_INVALIDARG;
        BaseKF::UniqueBstr name;
        MSAAGetName(tabs[index].object.Get(), tabs[index].childId, name);
        *text = MSAAStripTabSuffix(name.Get()).Release();
        return S_OK;
    });
}

}  // namespace zpMSAAHook
