#pragma once
// Reading objects as a script reads them: members found by name (GetIDsOfNames) and called
// through Invoke, and the members an object announces through its type information.

#include <oaidl.h>

#include <vector>

#include "base/automation.h"
#include "tools/inspection.h"

namespace zpInspect {

// A property get by name with no arguments. The member's own failure comes back as its code
// (not as DISP_E_EXCEPTION), so that callers can tell the cases apart.
HRESULT GetProperty(IDispatch* object, const wchar_t* name, BaseKF::ScopedVariant& value);
// The same, as a Value; Missing when the object has no such member or the read fails.
Value ReadProperty(IDispatch* object, const wchar_t* name);

// Every member of every type information the object offers, in the order offered, with the
// values of its argument-free properties read by name. IUnknown's and IDispatch's own members
// and restricted members are left out.
std::vector<ScriptMember> ListScriptMembers(IDispatch* object);

}  // namespace zpInspect
