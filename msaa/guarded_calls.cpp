/*
 * Runs calls on foreign COM objects under Guarded and turns a fault into E_FAIL. Wrappers that
 * fill an owning output first empty it, refuse a null object, make the call with raw locals, and
 * hand those locals to the output only once Guarded reports that the call returned. That order
 * matters: after a fault the locals may hold garbage that no destructor may touch. Navigation and
 * hit testing write straight into the caller's VARIANT instead, and so have to empty it themselves
 * after a fault.
 */
#include "msaa/guarded_calls.h"

#include "base/global_interface_table.h"
#include "base/seh_guard.h"
#include "msaa/guarded_reads.h"

using BaseKF::ComPtr;
using BaseKF::Guarded;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

namespace zpMSAA {
namespace {

// Callers cannot tell this from a provider's own E_FAIL, which is why MSAACallEnumNext reports a
// fault through its return value instead.
constexpr HRESULT kFaulted = E_FAIL;

// Takes over a pointer that a successful call handed out.
template <class T>
void Adopt(HRESULT hr, T* raw, ComPtr<T>& out) noexcept
{
    // Attached before hr is looked at, so a pointer that came along with a failure code is
    // released by the Reset instead of leaking.
    out = ComPtr<T>::Attach(raw);
    if (FAILED(hr)) out.Reset();
}

}  // namespace

HRESULT MSAAGuardedQuery(IUnknown* object, REFIID iid, void** out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!object) return E_NOINTERFACE;
    void* raw = nullptr;
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = object->QueryInterface(iid, &raw); })) return kFaulted;
    // A success code with a null pointer becomes E_NOINTERFACE, so a caller that sees success can
    // use *out without testing it.
    if (FAILED(hr) || !raw) return FAILED(hr) ? hr : E_NOINTERFACE;
    *out = raw;
    return hr;
}

HRESULT MSAACallTextGetter(IAccessible* object, MSAATextGetter member, LONG childId, UniqueBstr& text) noexcept
{
    text.Reset();
    if (!object) return E_INVALIDARG;
    const VARIANT child = MSAAChildVariant(childId);
    BSTR raw = nullptr;
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = (object->*member)(child, &raw); })) return kFaulted;
    // Taken whatever hr says, so a string left by a failed call still has an owner that frees it.
    text.Reset(raw);
    return hr;
}

HRESULT MSAACallTextSetter(IAccessible* object, MSAATextSetter member, LONG childId, BSTR text) noexcept
{
    // The text is an in-argument: it stays the caller's and is not freed here on any path.
    if (!object) return E_INVALIDARG;
    const VARIANT child = MSAAChildVariant(childId);
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = (object->*member)(child, text); })) return kFaulted;
    return hr;
}

HRESULT MSAACallHelpTopic(IAccessible* object, LONG childId, UniqueBstr& file, LONG& topic) noexcept
{
    file.Reset();
    topic = 0;
    if (!object) return E_INVALIDARG;
    const VARIANT child = MSAAChildVariant(childId);
    BSTR rawFile = nullptr;
    LONG rawTopic = 0;
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = object->get_accHelpTopic(&rawFile, child, &rawTopic); })) return kFaulted;
    file.Reset(rawFile);
    // A failed call may still have written a number, so topic keeps its 0 then, while the file
    // string is owned either way.
    if (SUCCEEDED(hr)) topic = rawTopic;
    return hr;
}

HRESULT MSAACallVariantGetter(IAccessible* object, MSAAVariantGetter member, LONG childId, ScopedVariant& value) noexcept
{
    value.Reset();
    if (!object) return E_INVALIDARG;
    const VARIANT child = MSAAChildVariant(childId);
    // The provider writes into a bare VARIANT, not into value. If it faulted after setting vt to
    // VT_BSTR but before storing the pointer, clearing the VARIANT would free a garbage address.
    VARIANT raw;
    VariantInit(&raw);
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = (object->*member)(child, &raw); })) return kFaulted;
    *value.Receive() = raw;
    return hr;
}

HRESULT MSAACallVariantReader(IAccessible* object, MSAAVariantReader member, ScopedVariant& value) noexcept
{
    value.Reset();
    if (!object) return E_INVALIDARG;
    VARIANT raw;
    VariantInit(&raw);
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = (object->*member)(&raw); })) return kFaulted;
    *value.Receive() = raw;
    return hr;
}

HRESULT MSAACallNavigate(IAccessible* object, LONG direction, const VARIANT& start, VARIANT* end) noexcept
{
    if (!object) return E_INVALIDARG;
    HRESULT hr = kFaulted;
    // On a normal return the VARIANT is left as the provider filled it, even if hr is a failure.
    // After a fault VariantInit overwrites it without freeing anything, where VariantClear would
    // act on half-written contents.
    if (Guarded([&] { hr = object->accNavigate(direction, start, end); })) return hr;
    if (end) VariantInit(end);
    return kFaulted;
}

HRESULT MSAACallHitTest(IAccessible* object, LONG x, LONG y, VARIANT* hit) noexcept
{
    if (!object) return E_INVALIDARG;
    HRESULT hr = kFaulted;
    if (Guarded([&] { hr = object->accHitTest(x, y, hit); })) return hr;
    if (hit) VariantInit(hit);
    return kFaulted;
}

HRESULT MSAACallSelect(IAccessible* object, LONG flags, const VARIANT& child) noexcept
{
    if (!object) return E_INVALIDARG;
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = object->accSelect(flags, child); })) return kFaulted;
    return hr;
}

HRESULT MSAACallDoDefaultAction(IAccessible* object, const VARIANT& child) noexcept
{
    if (!object) return E_INVALIDARG;
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = object->accDoDefaultAction(child); })) return kFaulted;
    return hr;
}

HRESULT MSAACallGetChild(IAccessible* object, LONG childId, ComPtr<IDispatch>& child) noexcept
{
    child.Reset();
    if (!object) return E_INVALIDARG;
    const VARIANT id = MSAAChildVariant(childId);
    IDispatch* raw = nullptr;
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = object->get_accChild(id, &raw); })) return kFaulted;
    Adopt(hr, raw, child);
    return hr;
}

HRESULT MSAACallGetParent(IAccessible* object, ComPtr<IDispatch>& parent) noexcept
{
    parent.Reset();
    if (!object) return E_INVALIDARG;
    IDispatch* raw = nullptr;
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = object->get_accParent(&raw); })) return kFaulted;
    Adopt(hr, raw, parent);
    return hr;
}

bool MSAACallEnumNext(IEnumVARIANT* enumerator, ScopedVariant& item, ULONG& fetched, HRESULT& hr) noexcept
{
    item.Reset();
    fetched = 0;
    hr = E_INVALIDARG;
    // A null enumerator is not a fault, so the result is true, with E_INVALIDARG in hr and nothing
    // fetched.
    if (!enumerator) return true;
    VARIANT raw;
    VariantInit(&raw);
    ULONG count = 0;
    hr = kFaulted;
    if (!Guarded([&] { hr = enumerator->Next(1, &raw, &count); })) return false;
    *item.Receive() = raw;
    // Only one item was asked for and only one is held, so a provider that claims 5 is cut to 1
    // and a caller cannot count items that do not exist.
    fetched = count > 1 ? 1 : count;
    return true;
}

HRESULT MSAACallEnumReset(IEnumVARIANT* enumerator) noexcept
{
    if (!enumerator) return E_INVALIDARG;
    HRESULT hr = kFaulted;
    if (!Guarded([&] { hr = enumerator->Reset(); })) return kFaulted;
    return hr;
}

HRESULT MSAAGitRegisterElement(IAccessible* object, DWORD& cookie) noexcept
{
    return BaseKF::GitRegisterGuarded(object, IID_IAccessible, &cookie);
}

ComPtr<IAccessible> MSAAGitGetElement(DWORD cookie) noexcept
{
    // Cookie 0 stands for no registration, so the table is not even fetched for it. The smart
    // pointer keeps the table alive during the call, while the guarded code uses only the raw
    // pointer taken from it.
    const auto git = cookie ? BaseKF::GetGlobalInterfaceTable() : nullptr;
    if (!git) return nullptr;
    IGlobalInterfaceTable* const table = git.Get();
    IAccessible* raw = nullptr;
    if (FAILED(MSAAGuardedCall(
            [&] { return table->GetInterfaceFromGlobal(cookie, IID_IAccessible, reinterpret_cast<void**>(&raw)); })))
        return nullptr;
    return ComPtr<IAccessible>::Attach(raw);
}

}  // namespace zpMSAA
