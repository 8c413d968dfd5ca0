/*
 * Reads element properties and checks them, so that callers get either a usable value or a neutral
 * one such as 0, null or a zero rectangle. Numbers, child counts and locations are read directly
 * under Guarded; texts, actions and the parent go through the MSAACall wrappers. Counts and
 * rectangles are read into locals and reach the caller only after the checks, so a failed read
 * never leaves a partial result behind.
 */
#include "msaa/guarded_reads.h"

#include "base/seh_guard.h"
#include "msaa/guarded_calls.h"

namespace zpMSAA {

using BaseKF::ComPtr;
using BaseKF::Guarded;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

namespace {

// get_accRole or get_accState into result; false when the call faulted, in which case result
// may hold whatever the provider left half-written and is not cleared.
template <class Member>
bool ReadVariant(IAccessible* object, Member member, LONG childId, VARIANT& result, HRESULT& hr) noexcept
{
    const VARIANT child = MSAAChildVariant(childId);
    VariantInit(&result);
    hr = E_FAIL;
    return Guarded([&] { hr = (object->*member)(child, &result); });
}

LONG ReadNumber(IAccessible* object, HRESULT (STDMETHODCALLTYPE IAccessible::*member)(VARIANT, VARIANT*),
                LONG childId) noexcept
{
    if (!object) return 0;
    VARIANT result;
    HRESULT hr;
    // After a fault the function leaves before ClearVariant, because result may then hold a
    // garbage pointer.
    if (!ReadVariant(object, member, childId, result, hr)) return 0;
    const LONG value = SUCCEEDED(hr) && result.vt == VT_I4 ? result.lVal : 0;
    // Needed even when the value is refused: a role given as VT_BSTR yields 0, but its string
    // still has to be freed.
    BaseKF::ClearVariant(result);
    return value;
}

// A rectangle the callers can use as it stands: no negative size, and right and bottom edges
// that still fit in 32 bits (point tests and edge sums are made in 32 bits).
bool IsRectangle(const MSAALocation& location) noexcept
{
    // The sums are made in 64 bits because they could overflow a LONG: left 2147483000 with width
    // 1000 gives 2147484000, which is above the limit of 2147483647. A negative left or top is
    // accepted.
    constexpr LONGLONG kMost = 0x7FFFFFFF;
    return location.width >= 0 && location.height >= 0 &&
           static_cast<LONGLONG>(location.left) + location.width <= kMost &&
           static_cast<LONGLONG>(location.top) + location.height <= kMost;
}

}  // namespace

HRESULT MSAAGetChildCount(IAccessible* object, LONG& count) noexcept
{
    count = 0;
    if (!object) return E_INVALIDARG;
    LONG n = 0;
    HRESULT hr = E_FAIL;
    if (!Guarded([&] { hr = object->get_accChildCount(&n); })) return E_FAIL;
    if (FAILED(hr)) return hr;
    // A negative count is no count.
    if (n < 0) return E_UNEXPECTED;
    // The provider's own success code is passed on, so test it with SUCCEEDED and not against
    // S_OK.
    count = n;
    return hr;
}

LONG MSAAGetRole(LONG childId, IAccessible* object) noexcept
{
    return ReadNumber(object, &IAccessible::get_accRole, childId);
}

LONG MSAAGetState(LONG childId, IAccessible* object) noexcept
{
    return ReadNumber(object, &IAccessible::get_accState, childId);
}

namespace {

// A text read that keeps the string only when the read succeeded.
HRESULT ReadText(IAccessible* object, MSAATextGetter member, LONG childId, UniqueBstr& text) noexcept
{
    const HRESULT hr = MSAACallTextGetter(object, member, childId, text);
    // The wrapper hands over a string even from a failed call; dropping it here keeps callers from
    // taking it for a real name or value.
    if (FAILED(hr)) text.Reset();
    return hr;
}

}  // namespace

HRESULT MSAAGetName(IAccessible* object, LONG childId, UniqueBstr& name) noexcept
{
    return ReadText(object, &IAccessible::get_accName, childId, name);
}

HRESULT MSAAGetValue(IAccessible* object, LONG childId, UniqueBstr& value) noexcept
{
    return ReadText(object, &IAccessible::get_accValue, childId, value);
}

HRESULT MSAAGetDescription(IAccessible* object, LONG childId, UniqueBstr& description) noexcept
{
    return ReadText(object, &IAccessible::get_accDescription, childId, description);
}

HRESULT MSAAPutValue(IAccessible* object, LONG childId, BSTR value) noexcept
{
    return MSAACallTextSetter(object, &IAccessible::put_accValue, childId, value);
}

HRESULT MSAADoDefaultAction(IAccessible* object, LONG childId) noexcept
{
    return MSAACallDoDefaultAction(object, MSAAChildVariant(childId));
}

HRESULT MSAASelect(IAccessible* object, LONG childId, LONG flags) noexcept
{
    return MSAACallSelect(object, flags, MSAAChildVariant(childId));
}

bool MSAAGetLocation(LONG childId, IAccessible* object, MSAALocation& location) noexcept
{
    location = MSAALocation{};
    if (!object) return false;
    const VARIANT child = MSAAChildVariant(childId);
    // A provider may fill some of the four fields and then fail, so they are collected here while
    // location stays zero.
    MSAALocation read;
    HRESULT hr = E_FAIL;
    if (!Guarded([&] { hr = object->accLocation(&read.left, &read.top, &read.width, &read.height, child); }))
        return false;
    if (FAILED(hr) || !IsRectangle(read)) return false;
    location = read;
    return true;
}

UniqueBstr MSAAGetRoleText(LONG childId, IAccessible* object)
{
    if (!object) return {};
    VARIANT role;
    HRESULT hr;
    if (!ReadVariant(object, &IAccessible::get_accRole, childId, role, hr)) return {};
    // Ownership starts only after the call has returned without a fault, but before hr is tested,
    // so a failed call's value is released too. It also covers an allocation that throws further
    // down.
    ScopedVariant held;
    *held.Receive() = role;
    if (FAILED(hr)) return {};
    if (held.Type() == VT_BSTR) {
        const BSTR text = held.Get().bstrVal;
        // A null BSTR is a valid empty string: SysStringLen gives 0 for it, and the literal
        // supplies a pointer that is not null. Using the stored length also keeps any embedded
        // null characters.
        return UniqueBstr::From({text ? text : L"", SysStringLen(text)});
    }
    if (held.Type() != VT_I4) return {};
    constexpr UINT kLimit = 260;
    wchar_t buffer[kLimit + 1] = {};
    // The returned length leaves out the terminator, and 0 means the number has no role text.
    const UINT length = GetRoleTextW(static_cast<DWORD>(held.Get().lVal), buffer, kLimit);
    if (length == 0) return {};
    return UniqueBstr::From({buffer, length});
}

bool MSAAGetParent(LONG childId, IAccessible* object, ComPtr<IAccessible>& parent) noexcept
{
    parent.Reset();
    if (!object) return false;
    // A simple element has no object of its own, so its container is the object that was passed in
    // and get_accParent is not asked.
    if (childId != CHILDID_SELF) {
        parent = MSAAGuardedAs<IAccessible>(object);
        return bool(parent);
    }
    ComPtr<IDispatch> container;
    // A call can succeed and still give no parent, so the pointer is tested as well as the result.
    if (FAILED(MSAACallGetParent(object, container)) || !container) return false;
    parent = MSAAGuardedAs<IAccessible>(container.Get());
    return bool(parent);
}

}  // namespace zpMSAA
