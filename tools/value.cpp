/*
 * Builds Value records from plain data and VARIANTs, and counts the elements of an inspection. The
 * small factories set a kind together with the field that holds its data. FromVariant chooses
 * among them by the variant's type and tries a text conversion for types it does not list.
 */
#include "tools/inspection.h"

#include <oleauto.h>

namespace zpInspect {

Value Value::OfText(std::wstring text)
{
    Value v;
    v.kind = Kind::Text;
    v.text = std::move(text);
    return v;
}

Value Value::OfNullableText(BSTR text)
{
    if (!text) {
        Value v;
        v.kind = Kind::Null;
        return v;
    }
    // The BSTR's own length keeps embedded nulls. An empty BSTR gives an empty Text, while a null
    // pointer has already become Null.
    return OfText(std::wstring(text, SysStringLen(text)));
}

Value Value::OfInteger(long long number)
{
    Value v;
    v.kind = Kind::Integer;
    v.integer = number;
    return v;
}

Value Value::OfBool(bool flag)
{
    Value v;
    v.kind = Kind::Bool;
    v.flag = flag;
    return v;
}

Value Value::OfError(HRESULT hr)
{
    Value v;
    v.kind = Kind::Error;
    // Going through unsigned long prevents sign extension: 0x80004005 is stored as 2147500037, not
    // as a negative number.
    v.integer = static_cast<unsigned long>(hr);
    return v;
}

Value Value::FromVariant(const VARIANT& source)
{
    const VARIANT* v = &source;
    while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    Value result;
    switch (v->vt) {
    case VT_EMPTY: result.kind = Kind::Empty; return result;
    case VT_NULL: result.kind = Kind::Null; return result;
    case VT_BOOL: return OfBool(v->boolVal != VARIANT_FALSE);
    case VT_BSTR: return OfNullableText(v->bstrVal);
    case VT_I1: return OfInteger(v->cVal);
    case VT_UI1: return OfInteger(v->bVal);
    case VT_I2: return OfInteger(v->iVal);
    case VT_UI2: return OfInteger(v->uiVal);
    case VT_I4: return OfInteger(v->lVal);
    case VT_UI4: return OfInteger(v->ulVal);
    case VT_INT: return OfInteger(v->intVal);
    case VT_UINT: return OfInteger(v->uintVal);
    case VT_I8: return OfInteger(v->llVal);
    case VT_ERROR: return OfError(v->scode);
    case VT_R4: result.kind = Kind::Real; result.real = v->fltVal; return result;
    case VT_R8: result.kind = Kind::Real; result.real = v->dblVal; return result;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // IDispatch derives from IUnknown and the union members share storage, so punkVal serves
        // both types.
        if (!v->punkVal) {
            result.kind = Kind::Null;
            return result;
        }
        result.kind = Kind::Object;
        result.text = v->vt == VT_DISPATCH ? L"IDispatch" : L"IUnknown";
        return result;
    default: break;
    }
    // Anything else is shown as its text, as a script engine would coerce it.
    VARIANT text;
    VariantInit(&text);
    // By-reference values also arrive here. VARIANT_ALPHABOOL makes a by-reference boolean read as
    // True or False instead of a number.
    if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(v), VARIANT_ALPHABOOL, VT_BSTR))) {
        result = OfNullableText(text.bstrVal);
        VariantClear(&text);
        return result;
    }
    result.kind = Kind::Object;
    // An array of VT_I4, for example, has no text form and is shown as "VARTYPE 8195" (0x2000 +
    // 3).
    result.text = L"VARTYPE " + std::to_wstring(v->vt);
    return result;
}

size_t CountElements(const ElementNode& node) noexcept
{
    size_t n = 1;
    for (const ElementNode& child : node.children) n += CountElements(child);
    return n;
}

size_t CountElements(const Inspection& inspection) noexcept
{
    size_t n = 0;
    for (const WindowNode& w : inspection.windows) n += CountElements(w.root);
    return n;
}

}  // namespace zpInspect
