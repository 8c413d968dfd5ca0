#include "msaa/item_moniker.h"

#include <oleacc.h>

#include "base/decimal_text.h"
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

// The identifier's text, a string or a number as it stands and any other type converted;
// false when it has none.
bool IdentifierText(const VARIANT* identifier, ScopedVariant& converted, BaseKF::DecimalText& number,
                    std::wstring_view& text)
{
    if (IsEmptyValue(identifier)) return false;
    if (identifier->vt == VT_BSTR) {
        text = {identifier->bstrVal, SysStringLen(identifier->bstrVal)};
    } else if (identifier->vt == VT_I4) {
        number = BaseKF::DecimalText(identifier->lVal);
        text = number.View();
    } else {
        if (!ChangeTo(*identifier, VT_BSTR, converted)) return false;
        text = {converted.Get().bstrVal, SysStringLen(converted.Get().bstrVal)};
    }
    return true;
}

// The group index when it counts (above 1); 0 otherwise.
LONG CountedGroupIndex(const VARIANT* groupIndex)
{
    if (IsEmptyValue(groupIndex)) return 0;
    LONG index = 0;
    if (groupIndex->vt == VT_I4) {
        index = groupIndex->lVal;
    } else {
        ScopedVariant converted;
        if (!ChangeTo(*groupIndex, VT_I4, converted)) return 0;
        index = converted.Get().lVal;
    }
    return index > 1 ? index : 0;
}

}  // namespace

// Made in one allocation: a listing makes one per child.
BaseKF::UniqueBstr MSAAMakeItemMoniker(const MSAAMonikerParts& parts)
{
    const BaseKF::DecimalText baseNumber(parts.baseNumber);
    const std::wstring_view prefix = parts.base.empty() ? parts.modulePrefix : parts.base;
    const std::wstring_view number = parts.base.empty() ? baseNumber.View() : std::wstring_view();
    if (parts.role == ROLE_SYSTEM_WINDOW) return BaseKF::UniqueBstr::Concat({prefix, number});

    ScopedVariant converted;
    BaseKF::DecimalText identifierNumber(0);
    std::wstring_view identifier;
    const bool withIdentifier = IdentifierText(parts.objectIdentifier, converted, identifierNumber, identifier);
    const LONG groupIndex = CountedGroupIndex(parts.objectGroupIndex);
    const BaseKF::DecimalText groupText(groupIndex);
    const std::wstring_view comma = L",";
    return BaseKF::UniqueBstr::Concat({prefix, number, L"!", parts.typeName, comma,
                                       withIdentifier ? identifier : std::wstring_view(),
                                       withIdentifier ? comma : std::wstring_view(),
                                       groupIndex ? groupText.View() : std::wstring_view(),
                                       groupIndex ? comma : std::wstring_view()});
}

}  // namespace zpMSAA
