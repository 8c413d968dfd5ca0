#include "dispatch/multi_dispatch.h"

#include "base/com_ptr.h"

namespace zpOpenAppHook {
namespace {

using BaseKF::ComPtr;

// The cell's type information with a reference of the caller's own, or null once the type
// information was released.
ComPtr<ITypeInfo> TypeInfoOf(const DispatchNode* node) noexcept
{
    if (!node->cell) return nullptr;
    auto* info = static_cast<ITypeInfo*>(
        InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&node->cell->typeInfo), nullptr, nullptr));
    return ComPtr<ITypeInfo>(info);
}

// Whether the cell's type information was released; takes no reference.
bool TypeInfoReleased(const DispatchNode* node) noexcept
{
    return !node->cell ||
           !InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&node->cell->typeInfo), nullptr, nullptr);
}

}  // namespace

HRESULT CMultiDispatchRoot::MultiGetTypeInfoCount(UINT* count) const noexcept
{
    if (!count) return E_INVALIDARG;
    UINT n = 0;
    for (const DispatchNode* node = head_; node; node = node->next) ++n;
    *count = n;
    return S_OK;
}

HRESULT CMultiDispatchRoot::MultiGetTypeInfo(UINT index, ITypeInfo** out) const noexcept
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    const DispatchNode* node = head_;
    for (UINT position = 0; node && position < index; ++position) node = node->next;
    if (!node) return DISP_E_BADINDEX;
    auto info = TypeInfoOf(node);
    if (!info) return E_FAIL;
    *out = info.Detach();
    return S_OK;
}

HRESULT CMultiDispatchRoot::MultiGetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const noexcept
{
    if (!names || !ids) return E_INVALIDARG;
    for (const DispatchNode* node = head_; node; node = node->next) {
        auto info = TypeInfoOf(node);
        if (!info) return E_FAIL;
        const HRESULT hr = DispGetIDsOfNames(info.Get(), names, count, ids);
        if (hr != DISP_E_UNKNOWNNAME) return hr;
    }
    // Also the answer of an object without any node: a name it cannot serve is unknown.
    return DISP_E_UNKNOWNNAME;
}

const DispatchNode* CMultiDispatchRoot::FirstServing(DISPID id) const noexcept
{
    for (const ServedMember& slot : served_) {
        if (slot.id.load(std::memory_order_acquire) != id) continue;
        if (const DispatchNode* node = slot.node.load(std::memory_order_relaxed)) return node;
    }
    const DispatchNode* first = head_;
    while (first && !first->cell->MayServe(id)) first = first->next;
    if (!first) return nullptr;
    for (ServedMember& slot : served_) {
        const DispatchNode* empty = nullptr;
        if (slot.node.compare_exchange_strong(empty, first, std::memory_order_relaxed)) {
            slot.id.store(id, std::memory_order_release);
            break;
        }
    }
    return first;
}

HRESULT CMultiDispatchRoot::MultiInvoke(IUnknown* face, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                        EXCEPINFO* exception, UINT* argumentError) const noexcept
{
    // Once the type information is released every node answers E_FAIL, the first one too.
    if (head_ && TypeInfoReleased(head_)) return E_FAIL;
    // Every node before the first serving one would pass the call over: the search starts there.
    for (const DispatchNode* node = FirstServing(id); node; node = node->next) {
        auto info = TypeInfoOf(node);
        if (!info) return E_FAIL;
        // An interface that does not declare the member would answer DISP_E_MEMBERNOTFOUND.
        if (!node->cell->MayServe(id)) continue;
        ComPtr<IUnknown> target;
        const HRESULT queried = face->QueryInterface(*node->iid, target.PutVoid());
        if (FAILED(queried)) return queried;
        const HRESULT hr = DispInvoke(target.Get(), info.Get(), id, flags, params, result, exception, argumentError);
        if (hr != DISP_E_MEMBERNOTFOUND) return hr;
    }
    // Also the answer of an object without any node.
    return DISP_E_MEMBERNOTFOUND;
}

}  // namespace zpOpenAppHook
