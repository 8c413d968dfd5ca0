#include "dispatch/multi_dispatch.h"

#include "base/com_ptr.h"
#include "base/hresult.h"

namespace zpOpenAppHook {
namespace {

using BaseKF::ComPtr;

// What a slot of a cell holds, with a reference of the caller's own; null once the type
// information was released.
ComPtr<ITypeInfo> Referenced(ITypeInfo* const* slot) noexcept
{
    auto* info = static_cast<ITypeInfo*>(InterlockedCompareExchangePointer(
        reinterpret_cast<void* volatile*>(const_cast<ITypeInfo**>(slot)), nullptr, nullptr));
    return ComPtr<ITypeInfo>(info);
}

ComPtr<ITypeInfo> TypeInfoOf(const DispatchNode* node) noexcept
{
    return node->cell ? Referenced(&node->cell->typeInfo) : nullptr;
}

// Whether the cell's type information was released; takes no reference.
bool TypeInfoReleased(const DispatchNode* node) noexcept
{
    return !node->cell ||
           !InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&node->cell->typeInfo), nullptr, nullptr);
}

}  // namespace

// The type-information members answer E_INVALIDARG for a null out pointer, as the direct
// dispatch mixer's and the window-synchronized wrapper's do.
HRESULT CMultiDispatchRoot::MultiGetTypeInfoCount(UINT* count) const noexcept
{
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(count), [&] {
        UINT n = 0;
        for (const DispatchNode* node = head_; node; node = node->next) ++n;
        *count = n;
        return S_OK;
    });
}

HRESULT CMultiDispatchRoot::MultiGetTypeInfo(UINT index, ITypeInfo** out) const noexcept
{
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(out), [&] {
        const DispatchNode* node = head_;
        for (UINT position = 0; node && position < index; ++position) node = node->next;
        if (!node) return DISP_E_BADINDEX;
        auto info = TypeInfoOf(node);
        if (!info) return E_FAIL;
        *out = info.Detach();
        return S_OK;
    });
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

const DispatchNode* CMultiDispatchRoot::FirstServing(DISPID id, ServedMember*& slot) const noexcept
{
    slot = nullptr;
    for (ServedMember& served : served_) {
        if (served.id.load(std::memory_order_acquire) != id) continue;
        if (const DispatchNode* node = served.node.load(std::memory_order_relaxed)) {
            slot = &served;
            return node;
        }
    }
    const DispatchNode* first = head_;
    while (first && !first->cell->MayServe(id)) first = first->next;
    if (!first) return nullptr;
    for (ServedMember& served : served_) {
        const DispatchNode* empty = nullptr;
        if (served.node.compare_exchange_strong(empty, first, std::memory_order_relaxed)) {
            served.id.store(id, std::memory_order_release);
            slot = &served;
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
    ServedMember* slot = nullptr;
    // Every node before the first serving one would pass the call over: the search starts there.
    const DispatchNode* const first = FirstServing(id, slot);
    for (const DispatchNode* node = first; node; node = node->next) {
        // An interface that does not declare the member would answer DISP_E_MEMBERNOTFOUND.
        ITypeInfo* const* description = node->cell->InvokeSlot(id);
        if (!description) continue;
        auto info = Referenced(description);
        if (!info) return E_FAIL;
        const bool kept = slot && node == first;
        // The caller holds the object, so its own face needs no reference of ours.
        ComPtr<IUnknown> queried;
        IUnknown* target = node->face;
        if (!kept || !slot->ownFace.load(std::memory_order_acquire)) {
            const HRESULT hr = face->QueryInterface(*node->iid, queried.PutVoid());
            if (FAILED(hr)) return hr;
            target = queried.Get();
            if (kept && target == node->face) slot->ownFace.store(true, std::memory_order_release);
        }
        const HRESULT hr = DispInvoke(target, info.Get(), id, flags, params, result, exception, argumentError);
        if (hr != DISP_E_MEMBERNOTFOUND) return hr;
    }
    // Also the answer of an object without any node.
    return DISP_E_MEMBERNOTFOUND;
}

}  // namespace zpOpenAppHook
