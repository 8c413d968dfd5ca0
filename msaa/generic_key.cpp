#include "msaa/generic_key.h"

#include <oleacc.h>
#include <string>

namespace zpMSAA {

BaseKF::UniqueBstr MSAAMakeGenericKey(LONG role, std::wstring_view typeName)
{
    if (role == ROLE_SYSTEM_WINDOW) return BaseKF::UniqueBstr::From(L"GENERIC@WINDOW");
    std::wstring key = L"GENERIC@";
    key += typeName;
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return BaseKF::UniqueBstr::From(key);
}

}  // namespace zpMSAA
