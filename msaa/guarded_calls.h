#pragma once
// Calls into providers, each made under the exception guard with nothing but plain data between
// the guard and the call. A provider that faults gives E_FAIL, as a failing call would;
// whatever it had half written is abandoned (never freed: it may be garbage), so nothing of
// ours is left behind. The reads of guarded_reads.h are built on these where they overlap.

#include <windows.h>
#include <oleacc.h>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/seh_guard.h"

namespace zpMSAA {

// The guarded call itself, for calls that the wrappers below do not cover (the platform's
// functions that call into providers, the global interface table's calls for a provider's
// object): call() returns the HRESULT of a provider call made with plain data only; a fault
// gives E_FAIL, and sets *faulted when asked for (for callers that must tell a fault from a
// failure).
template <class F>
HRESULT MSAAGuardedCall(F&& call, bool* faulted = nullptr) noexcept
{
    HRESULT hr = E_FAIL;
    const bool returned = BaseKF::Guarded([&] { hr = call(); });
    if (faulted) *faulted = !returned;
    return returned ? hr : E_FAIL;
}

// QueryInterface of a foreign object; null when it fails, faults or the object is null.
HRESULT MSAAGuardedQuery(IUnknown* object, REFIID iid, void** out) noexcept;
template <class T>
BaseKF::ComPtr<T> MSAAGuardedAs(IUnknown* object) noexcept
{
    BaseKF::ComPtr<T> result;
    MSAAGuardedQuery(object, __uuidof(T), result.PutVoid());
    return result;
}

// get_accName, get_accValue, get_accDescription, get_accHelp, get_accKeyboardShortcut,
// get_accDefaultAction: the call's result, and in text whatever string the call left, even
// when it failed (null after a fault).
using MSAATextGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);
HRESULT MSAACallTextGetter(IAccessible* object, MSAATextGetter member, LONG childId, BaseKF::UniqueBstr& text) noexcept;

// put_accName, put_accValue.
using MSAATextSetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR);
HRESULT MSAACallTextSetter(IAccessible* object, MSAATextSetter member, LONG childId, BSTR text) noexcept;

// get_accHelpTopic: the help file string it left and the topic (0 unless it succeeded).
HRESULT MSAACallHelpTopic(IAccessible* object, LONG childId, BaseKF::UniqueBstr& file, LONG& topic) noexcept;

// get_accRole, get_accState: the call's result and the value it left (empty after a fault).
using MSAAVariantGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, VARIANT*);
HRESULT MSAACallVariantGetter(IAccessible* object, MSAAVariantGetter member, LONG childId,
                              BaseKF::ScopedVariant& value) noexcept;

// get_accFocus, get_accSelection.
using MSAAVariantReader = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT*);
HRESULT MSAACallVariantReader(IAccessible* object, MSAAVariantReader member, BaseKF::ScopedVariant& value) noexcept;

// accNavigate and accHitTest into the caller's VARIANT, which must hold nothing that needs
// clearing; after a fault it is emptied.
HRESULT MSAACallNavigate(IAccessible* object, LONG direction, const VARIANT& start, VARIANT* end) noexcept;
HRESULT MSAACallHitTest(IAccessible* object, LONG x, LONG y, VARIANT* hit) noexcept;

// accSelect, accDoDefaultAction with the child argument as given.
HRESULT MSAACallSelect(IAccessible* object, LONG flags, const VARIANT& child) noexcept;
HRESULT MSAACallDoDefaultAction(IAccessible* object, const VARIANT& child) noexcept;

// get_accChild, get_accParent: the object (null unless the call succeeded).
HRESULT MSAACallGetChild(IAccessible* object, LONG childId, BaseKF::ComPtr<IDispatch>& child) noexcept;
HRESULT MSAACallGetParent(IAccessible* object, BaseKF::ComPtr<IDispatch>& parent) noexcept;

// IEnumVARIANT::Next of one item: false when the provider faulted (a listing then stops
// asking it), else true with the call's result in hr. And Reset.
bool MSAACallEnumNext(IEnumVARIANT* enumerator, BaseKF::ScopedVariant& item, ULONG& fetched, HRESULT& hr) noexcept;
HRESULT MSAACallEnumReset(IEnumVARIANT* enumerator) noexcept;

// Registering a provider's object in the global interface table and fetching it from there
// make COM query the object: provider calls too. A fault gives E_FAIL (no cookie), or null.
HRESULT MSAAGitRegisterElement(IAccessible* object, DWORD& cookie) noexcept;
BaseKF::ComPtr<IAccessible> MSAAGitGetElement(DWORD cookie) noexcept;

}  // namespace zpMSAA
