#include "msaa/generic_key.h"

#include <oleacc.h>
#include <string>

namespace zpMSAA {

BaseKF::UniqueBstr MSAAMakeGenericKey(LONG role, std::wstring_view typeName)
{
    if (role == ROLE_SYSTEM_WINDOW) return BaseKF::UniqueBstr::From(L"GENERIC@WINDOW");
    std::wstring key = L"GENERIC@";
    key += typeName;
    // Type names are ASCII as a rule: upper-cased here without the system's conversion, which
    // costs a call per key; any other text goes through it.
    bool ascii = true;
    for (wchar_t& c : key) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        ascii = ascii && c < 0x80;
    }
    if (!ascii) CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return BaseKF::UniqueBstr::From(key);
}

}  // namespace zpMSAA
