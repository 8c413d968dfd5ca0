/*
 * Picks the property name by which name mapping recognises a tree item. A text identifier leads to
 * Caption, or to RecordClass for a window captioned like a document; any other identifier leads to
 * ControlIndex. Caption and ControlIndex stand only if the script object really answers them.
 */
#include "tree/name_mapping_property_information.h"

namespace zpMSAAHook {
namespace {

// A marker counts anywhere in the caption: "Report - Editor" matches through the spaced dash,
// "Read-only" does not.
bool LooksLikeRecordCaption(std::wstring_view caption)
{
    for (std::wstring_view marker : {std::wstring_view(L" - "), std::wstring_view(L":\\"), std::wstring_view(L"\n"),
                                     std::wstring_view(L"\r")})
        if (caption.find(marker) != std::wstring_view::npos) return true;
    return false;
}

// Runs the getter instead of stopping at the DISPID, because a name can resolve and its read still
// fail.
bool AnswersPropertyGet(IDispatch* object, const wchar_t* name)
{
    if (!object) return false;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID dispid = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid))) return false;
    DISPPARAMS none = {};
    BaseKF::ScopedVariant result;
    return SUCCEEDED(object->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                    result.Receive(), nullptr, nullptr));
}

}  // namespace

BaseKF::UniqueBstr IdentifierPropertyName(const VARIANT& identifier, bool isTreeWindow, IDispatch* scriptObject)
{
    const wchar_t* candidate = L"ControlIndex";
    if (identifier.vt == VT_BSTR) {
        candidate = L"Caption";
        if (identifier.bstrVal && isTreeWindow &&
            LooksLikeRecordCaption({identifier.bstrVal, SysStringLen(identifier.bstrVal)}))
            return BaseKF::UniqueBstr::From(L"RecordClass");
    }
    return BaseKF::UniqueBstr::From(AnswersPropertyGet(scriptObject, candidate) ? candidate : L"ObjectGroupIndex");
}

}  // namespace zpMSAAHook
