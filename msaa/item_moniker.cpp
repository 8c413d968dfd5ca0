#include "msaa/item_moniker.h"

#include <oleacc.h>
#include <string>

#include "base/hresult.h"

namespace zpMSAA {
namespace {

using BaseKF::ScopedVariant;

bool IsEmptyValue(const VARIANT* value) noexcept
{
    if (!value || value->vt == VT_EMPTY || value->vt == VT_NULL) return true;
    return value->vt == VT_BSTR && SysStringLen(value->bstrVal) == 0;
}

// The value as text; false when it has no text form. Only running out of memory is an error.
bool ChangeTo(const VARIANT& value, VARTYPE type, ScopedVariant& converted)
{
    const HRESULT hr = VariantChangeType(converted.Receive(), const_cast<VARIANT*>(&value), 0, type);
    if (hr == E_OUTOFMEMORY) BaseKF::ThrowHResult(hr);
    return SUCCEEDED(hr);
}

}  // namespace

BaseKF::UniqueBstr MSAAMakeItemMoniker(const MSAAMonikerParts& parts)
{
    std::wstring moniker;
    if (!parts.base.empty()) {
        moniker = parts.base;
    } else {
        moniker = parts.modulePrefix;
        moniker += std::to_wstring(parts.baseNumber);
    }
    if (parts.role == ROLE_SYSTEM_WINDOW) return BaseKF::UniqueBstr::From(moniker);

    moniker += L'!';
    moniker += parts.typeName;
    moniker += L',';

    ScopedVariant converted;
    if (!IsEmptyValue(parts.objectIdentifier) && ChangeTo(*parts.objectIdentifier, VT_BSTR, converted)) {
        moniker += std::wstring_view(converted.Get().bstrVal, SysStringLen(converted.Get().bstrVal));
        moniker += L',';
    }
    if (!IsEmptyValue(parts.objectGroupIndex) &&
        ChangeTo(*parts.objectGroupIndex, VT_I4, converted) && converted.Get().lVal > 1) {
        moniker += std::to_wstring(converted.Get().lVal);
        moniker += L',';
    }
    return BaseKF::UniqueBstr::From(moniker);
}

}  // namespace zpMSAA
