/*
 * Builds the control key from the role and type name; for the window role the type name plays no
 * part.
 */
#include "msaa/generic_key.h"

#include <oleacc.h>

#include "msaa/sibling_names.h"

namespace zpMSAA {

BaseKF::UniqueBstr MSAAMakeGenericKey(LONG role, std::wstring_view typeName)
{
    if (role == ROLE_SYSTEM_WINDOW) return BaseKF::UniqueBstr::From(L"GENERIC@WINDOW");
    BaseKF::UniqueBstr key = BaseKF::UniqueBstr::Concat({L"GENERIC@", typeName});
    ToUpperInPlace(key.Get(), key.Length());
    return key;
}

}  // namespace zpMSAA
