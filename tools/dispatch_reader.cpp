/*
 * Reads an object through IDispatch by member name and lists what its type information describes.
 * ListScriptMembers has AddMembersOf fold the function descriptions into one entry per name, then
 * fills in values through GetProperty, the path that ReadProperty also takes. Listing comes before
 * reading because a member's kind is settled only once its get, put and method descriptions are
 * merged. A failed read becomes an error value in the list, but an empty Value from ReadProperty.
 */
#include "tools/dispatch_reader.h"

#include <algorithm>
#include <string>

#include "base/com_ptr.h"

namespace zpInspect {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

// Holds a type information's borrowed descriptions for the length of a scope.
class TypeAttrHold {
public:
    explicit TypeAttrHold(ITypeInfo* info) : info_(info)
    {
        // A failure leaves attr_ null, so test the object as a bool before using the arrow
        // operator.
        if (FAILED(info->GetTypeAttr(&attr_))) attr_ = nullptr;
    }
    ~TypeAttrHold()
    {
        // The description must go back to the ITypeInfo that lent it. info_ holds no reference of
        // its own, so the caller's pointer has to outlive this object.
        if (attr_) info_->ReleaseTypeAttr(attr_);
    }
    // A copy would release the same description twice.
    TypeAttrHold(const TypeAttrHold&) = delete;
    TypeAttrHold& operator=(const TypeAttrHold&) = delete;
    const TYPEATTR* operator->() const noexcept { return attr_; }
    explicit operator bool() const noexcept { return attr_ != nullptr; }

private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
};

// The same hold for one function description; valid indexes run from 0 to cFuncs - 1.
class FuncDescHold {
public:
    FuncDescHold(ITypeInfo* info, UINT index) : info_(info)
    {
        if (FAILED(info->GetFuncDesc(index, &desc_))) desc_ = nullptr;
    }
    ~FuncDescHold()
    {
        if (desc_) info_->ReleaseFuncDesc(desc_);
    }
    FuncDescHold(const FuncDescHold&) = delete;
    FuncDescHold& operator=(const FuncDescHold&) = delete;
    const FUNCDESC* operator->() const noexcept { return desc_; }
    const FUNCDESC& operator*() const noexcept { return *desc_; }
    explicit operator bool() const noexcept { return desc_ != nullptr; }

private:
    ITypeInfo* info_;
    FUNCDESC* desc_ = nullptr;
};

bool IsBaseMember(const std::wstring& name)
{
    static const wchar_t* const base[] = {L"QueryInterface", L"AddRef", L"Release", L"GetTypeInfoCount",
                                          L"GetTypeInfo", L"GetIDsOfNames", L"Invoke"};
    return std::any_of(std::begin(base), std::end(base), [&](const wchar_t* b) { return name == b; });
}

// Arguments a caller passes: neither the return value nor an injected locale.
int CallerArguments(const FUNCDESC& f)
{
    int n = 0;
    for (SHORT i = 0; i < f.cParams; ++i) {
        const USHORT flags = f.lprgelemdescParam[i].paramdesc.wParamFlags;
        // A vtable-style getter with just an [out, retval] parameter counts 0, and an Item(index)
        // getter counts 1. The new value of a property put is counted as an argument.
        if (!(flags & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID))) ++n;
    }
    return n;
}

// Finds the entry or appends one with an empty kind, which marks it as not yet classified. The
// reference is good until the next call, since push_back may move the vector's elements.
ScriptMember& MemberNamed(std::vector<ScriptMember>& members, const std::wstring& name)
{
    for (ScriptMember& m : members)
        if (m.name == name) return m;
    members.push_back(ScriptMember{name, {}, false, {}});
    return members.back();
}

void AddMembersOf(ITypeInfo* info, std::vector<ScriptMember>& members)
{
    TypeAttrHold attr(info);
    if (!attr) return;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FuncDescHold f(info, i);
        if (!f || (f->wFuncFlags & (FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN))) continue;
        UniqueBstr name;
        if (FAILED(info->GetDocumentation(f->memid, name.Put(), nullptr, nullptr, nullptr)) || !name) continue;
        const std::wstring text = name.Str();
        if (IsBaseMember(text)) continue;
        ScriptMember& m = MemberNamed(members, text);
        const bool arguments = CallerArguments(*f) > 0;
        switch (f->invkind) {
        case INVOKE_PROPERTYGET:
            // A get overrules "method" but keeps a kind that an earlier put has set.
            if (m.kind.empty() || m.kind == L"method") m.kind = arguments ? L"indexed property" : L"property";
            break;
        case INVOKE_PROPERTYPUT:
        case INVOKE_PROPERTYPUTREF:
            m.writable = true;
            // The assigned value is itself one argument, so the limit is one higher than for a
            // get: Caption = v counts 1 and is a plain property, Item(i) = v counts 2 and is
            // indexed.
            if (m.kind.empty()) m.kind = CallerArguments(*f) > 1 ? L"indexed property" : L"property";
            break;
        default:
            if (m.kind.empty()) m.kind = L"method";
            break;
        }
    }
    // Interfaces that an interface derives from, when the information describes a vtable.
    if (attr->typekind != TKIND_INTERFACE) return;
    // Inherited members are appended after the interface's own, and a name already listed is
    // merged into its entry. The recursion ends at an interface that has no base.
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        HREFTYPE ref = 0;
        ComPtr<ITypeInfo> base;
        if (SUCCEEDED(info->GetRefTypeOfImplType(i, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, base.Put())))
            AddMembersOf(base.Get(), members);
    }
}

}  // namespace

HRESULT GetProperty(IDispatch* object, const wchar_t* name, ScopedVariant& value)
{
    value.Reset();
    if (!object) return E_POINTER;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXCEPINFO exception = {};
    UINT argumentError = 0;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.Receive(), &exception,
                        &argumentError);
    // The caller of Invoke owns these three strings; the wrappers free them on every path below.
    const UniqueBstr source(exception.bstrSource), description(exception.bstrDescription), help(exception.bstrHelpFile);
    // The scode replaces the general code only if it is a failure itself; otherwise
    // DISP_E_EXCEPTION stays, so a failed call cannot turn into a success.
    if (hr == DISP_E_EXCEPTION && FAILED(exception.scode)) hr = exception.scode;
    if (FAILED(hr)) value.Reset();
    return hr;
}

Value ReadProperty(IDispatch* object, const wchar_t* name)
{
    ScopedVariant v;
    if (FAILED(GetProperty(object, name, v))) return {};
    return Value::FromVariant(v.Get());
}

std::vector<ScriptMember> ListScriptMembers(IDispatch* object)
{
    std::vector<ScriptMember> members;
    UINT count = 0;
    if (!object || FAILED(object->GetTypeInfoCount(&count))) return members;
    for (UINT i = 0; i < count; ++i) {
        ComPtr<ITypeInfo> info;
        if (SUCCEEDED(object->GetTypeInfo(i, LOCALE_USER_DEFAULT, info.Put())) && info) AddMembersOf(info.Get(), members);
    }
    for (ScriptMember& m : members) {
        // Indexed properties need arguments and methods might act on the object, so neither is
        // called. A property with just a put is still tried, and its failure is recorded as the
        // value.
        if (m.kind != L"property") continue;
        ScopedVariant v;
        const HRESULT hr = GetProperty(object, m.name.c_str(), v);
        m.value = SUCCEEDED(hr) ? Value::FromVariant(v.Get()) : Value::OfError(hr);
    }
    return members;
}

}  // namespace zpInspect
