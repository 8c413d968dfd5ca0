#include "msaa/children.h"

#include <string>
#include <unordered_set>

#include "base/hresult.h"
#include "base/seh_guard.h"
#include "msaa/guarded_reads.h"
#include "msaa/identity.h"

namespace zpMSAA {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;


namespace {

// The loop of MSAAGetChildren. With guard set, AccessibleChildren runs under the exception
// guard and a fault ends the listing; false then.
bool GetChildren(IAccessible* object, std::vector<ScopedVariant>& children, bool guard)
{
    LONG count = 0;
    if (FAILED(MSAAGetChildCount(object, count)) || count <= 0) return true;
    // One buffer for every call: the slots a call filled are cleared after copying, so the rest
    // is still empty for the next call.
    MSAAVariantSlots slots(count);
    VARIANT* const data = slots.Data();
    LONG start = 0;
    LONG wanted = count;
    while (wanted > 0) {
        LONG obtained = 0;
        HRESULT hr = E_FAIL;
        if (guard) {
            if (!BaseKF::Guarded([&] { hr = AccessibleChildren(object, start, wanted, data, &obtained); })) {
                slots.Abandon();
                return false;
            }
        } else {
            hr = AccessibleChildren(object, start, wanted, data, &obtained);
        }
        if (FAILED(hr)) obtained = 0;
        // A provider that claims more than it was asked for wrote nothing beyond the buffer we
        // gave; trust only what fits.
        if (obtained > wanted) obtained = wanted;
        if (obtained <= 0) break;
        for (LONG i = 0; i < obtained; ++i) {
            children.push_back(ScopedVariant::OfCopy(slots[i]));
            VariantClear(&slots[i]);
        }
        start += obtained;
        wanted -= obtained;
    }
    return true;
}

}  // namespace

void MSAAGetChildren(IAccessible* object, std::vector<ScopedVariant>& children)
{
    GetChildren(object, children, false);
}

bool MSAAGetChildrenGuarded(IAccessible* object, std::vector<ScopedVariant>& children)
{
    return GetChildren(object, children, true);
}

bool MSAAResolveChildEntry(IAccessible* parent, const VARIANT& entry, bool askParent, ComPtr<IAccessible>& child,
                           LONG& childId)
{
    child.Reset();
    childId = CHILDID_SELF;
    if (MSAAIsObjectEntry(entry)) {
        IUnknown* unknown = entry.vt == VT_DISPATCH ? entry.pdispVal : entry.punkVal;
        return unknown && SUCCEEDED(unknown->QueryInterface(IID_IAccessible, child.PutVoid())) && child;
    }
    if (askParent) {
        ComPtr<IDispatch> dispatch;
        if (parent->get_accChild(entry, dispatch.Put()) == S_OK && dispatch)
            return SUCCEEDED(dispatch->QueryInterface(IID_IAccessible, child.PutVoid())) && child;
    }
    child = ComPtr<IAccessible>(parent);
    childId = entry.lVal;
    return true;
}

void MSAAGetChildrenWithClient(IAccessible* object, std::vector<ScopedVariant>& children)
{
    const size_t first = children.size();
    MSAAGetChildren(object, children);
    const size_t end = children.size();
    for (size_t i = first; i < end; ++i) {
        ComPtr<IAccessible> child;
        LONG childId = CHILDID_SELF;
        if (!MSAAResolveChildEntry(object, children[i].Get(), true, child, childId)) continue;
        if (MSAAGetRole(childId, child.Get()) != ROLE_SYSTEM_CLIENT) continue;
        MSAAGetChildren(child.Get(), children);
        return;
    }
}

bool MSAACollectChildren(const std::vector<CMSAAElementRef>& parents, std::vector<CMSAAElementRef>& children,
                         UniqueBstr* signature)
{
    children.clear();
    std::unordered_set<std::wstring> seen;
    std::wstring accumulated;
    for (const CMSAAElementRef& parentRef : parents) {
        if (parentRef.ChildId() != CHILDID_SELF) continue;
        const ComPtr<IAccessible> parent = parentRef.GetAccessible();
        if (!parent) continue;
        std::vector<ScopedVariant> entries;
        MSAAGetChildren(parent.Get(), entries);
        for (const ScopedVariant& entry : entries) {
            ComPtr<IAccessible> child;
            LONG childId = CHILDID_SELF;
            if (!MSAAResolveChildEntry(parent.Get(), entry.Get(), true, child, childId)) continue;
            if (childId == CHILDID_SELF && child.Get() == parent.Get()) continue;
            MSAAElementReads reads;
            UniqueBstr identity = MSAAGetIdentityString(child.Get(), childId, &reads);
            std::wstring key(identity.View());
            if (!seen.insert(key).second) continue;
            if (signature) {
                accumulated += key;
                accumulated += L'\n';
            }
            CMSAAElementRef& added = children.emplace_back(child.Get(), childId);
            added.SetIdentityString(std::move(identity));
            added.SetReads(std::move(reads));
        }
    }
    if (signature) *signature = UniqueBstr::From(accumulated.empty() ? std::wstring_view(L"//EMPTY") : accumulated);
    return !children.empty();
}

}  // namespace zpMSAA
