/*
 * Answers how many tabs a tab list has, which one is selected and what a tab is called. Each
 * method hands a body to WithTabs, which has TabsOf collect the page tabs on the window's thread
 * and runs the body there on the fresh sequence.
 */
#include "roles/tab_list_properties.h"

#include <vector>

#include "base/automation.h"
#include "msaa/caption_cleaning.h"
#include "msaa/children.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

// The object pointer belongs to the window's thread, so a Tab must not be kept beyond the step
// that made it.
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

template <class Body>
HRESULT CzpMSAATabListProperties::WithTabs(Body&& body) const
{
    HRESULT result = E_FAIL;
    // The sequence is a temporary that lives until body returns, so its pointers are released on
    // the window's thread as well.
    const HRESULT hr = bound_.OnWindowThread([&](IAccessible* element) { result = body(TabsOf(element)); });
    if (hr == RPC_E_TIMEOUT) return hr;
    // A tab list that cannot be had is an error here and is not read as one without tabs, unlike
    // in the list properties.
    return hr == S_OK ? result : E_FAIL;
}

STDMETHODIMP CzpMSAATabListProperties::GetTabCount(LONG* count)
{
    return BaseKF::ComMethod(BaseKF::Out(count), [&] {
        return WithTabs([&](const std::vector<Tab>& tabs) {
            *count = static_cast<LONG>(tabs.size());
            return S_OK;
        });
    });
}

STDMETHODIMP CzpMSAATabListProperties::GetSelectedTab(LONG* index)
{
    // Stays -1 when the step runs and no tab is selected.
    return BaseKF::ComMethod(BaseKF::Out(index), [&] {
        *index = -1;
        return WithTabs([&](const std::vector<Tab>& tabs) {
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
        // A negative index is refused without going to the window's thread; the upper bound needs
        // the tab count and is tested in the step.
        if (index < 0) return E_INVALIDARG;
        return WithTabs([&](const std::vector<Tab>& tabs) {
            if (index >= static_cast<LONG>(tabs.size())) return E_INVALIDARG;
            BaseKF::UniqueBstr name;
            MSAAGetName(tabs[index].object.Get(), tabs[index].childId, name);
            *text = MSAAStripTabSuffix(std::move(name)).Release();
            return S_OK;
        });
    });
}

}  // namespace zpMSAAHook
