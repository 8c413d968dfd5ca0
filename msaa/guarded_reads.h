#pragma once
// Reads of the standard IAccessible properties. Providers are foreign code that runs inside the
// host process; the reads that a faulty provider is likely to break run under the exception
// guard, so a fault inside the provider becomes a failure result and never reaches the host.
// Every read passes the child id as a VT_I4 VARIANT.

#include <windows.h>
#include <oleacc.h>

#include "base/automation.h"
#include "base/com_ptr.h"

namespace zpMSAA {

// The rectangle accLocation reports: screen pixels, in this order.
struct MSAALocation {
    LONG left = 0;
    LONG top = 0;
    LONG width = 0;
    LONG height = 0;

    bool Empty() const noexcept { return width == 0 || height == 0; }
};

// get_accChildCount, guarded. A fault gives E_FAIL, a negative count E_UNEXPECTED; the count is
// 0 unless the read succeeds.
HRESULT MSAAGetChildCount(IAccessible* object, LONG& count) noexcept;

// The role as a number; 0 when it cannot be read or is not a number (guarded).
LONG MSAAGetRole(LONG childId, IAccessible* object) noexcept;

// The state bits; 0 when they cannot be read (guarded).
LONG MSAAGetState(LONG childId, IAccessible* object) noexcept;

// get_accName, get_accValue and get_accDescription, guarded; a fault gives E_FAIL. The text is
// null unless the read succeeds.
HRESULT MSAAGetName(IAccessible* object, LONG childId, BaseKF::UniqueBstr& name) noexcept;
HRESULT MSAAGetValue(IAccessible* object, LONG childId, BaseKF::UniqueBstr& value) noexcept;
HRESULT MSAAGetDescription(IAccessible* object, LONG childId, BaseKF::UniqueBstr& description) noexcept;

// Actions on the element, guarded: the provider's result, E_FAIL when it faults.
HRESULT MSAAPutValue(IAccessible* object, LONG childId, BSTR value) noexcept;
HRESULT MSAADoDefaultAction(IAccessible* object, LONG childId) noexcept;
HRESULT MSAASelect(IAccessible* object, LONG childId, LONG flags) noexcept;

// accLocation, guarded; false when the read fails or faults, or gives a negative size or an
// edge beyond 32 bits (no rectangle). The rectangle is zero then.
bool MSAAGetLocation(LONG childId, IAccessible* object, MSAALocation& location) noexcept;

// The role as text: a text role as it stands, a numeric one through GetRoleTextW; null
// otherwise. Throws on allocation failure.
BaseKF::UniqueBstr MSAAGetRoleText(LONG childId, IAccessible* object);

// The object that contains the element: the object itself for a simple element, its
// accParent for a full object. True when the parent answers IAccessible.
bool MSAAGetParent(LONG childId, IAccessible* object, BaseKF::ComPtr<IAccessible>& parent) noexcept;

// The child id as the VARIANT every IAccessible member takes.
inline VARIANT MSAAChildVariant(LONG childId) noexcept
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = childId;
    return v;
}

}  // namespace zpMSAA
