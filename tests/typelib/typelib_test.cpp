// The type libraries as built and loaded the way the plug-in loads them: its own from the type
// library resource of zpMSAAAppHook.dll, the engine's from zpOpenAppServices.tlb beside it.
// Every expected value is typed here; none is read from the generated headers.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "zpMSAAAppHook.h"

namespace {

// Owns one COM reference and releases it on scope exit, which also covers the early returns that
// the ASSERT macros make. Copying is deleted because two owners of one reference would call
// Release twice.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (p_)
            p_->Release();
    }
    // Hands the raw slot to a COM call that stores an already counted pointer there. Nothing held
    // before is released, so a Ref must still be empty when Out() is used; FindType declares its
    // candidate inside the loop for that reason, getting a fresh one on each pass.
    T** Out() { return &p_; }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Owns a BSTR that a type library call allocated. The destructor needs no null check because
// SysFreeString accepts null. As with Ref, Out() does not free an earlier string, so one object
// takes one result.
class Bstr {
public:
    Bstr() = default;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(s_); }
    BSTR* Out() { return &s_; }
    // Tells a missing string from an empty one. Str() returns an empty wstring for both, so the
    // check for members without help text has to ask here.
    bool IsNull() const { return s_ == nullptr; }
    // The length comes from the BSTR's own prefix through SysStringLen, not from a search for the
    // terminator, so the copy holds the whole string. The null test comes first because wstring
    // cannot be built from a null pointer.
    std::wstring Str() const { return s_ ? std::wstring(s_, SysStringLen(s_)) : std::wstring(); }

private:
    BSTR s_ = nullptr;
};

// Pairs GetTypeAttr with ReleaseTypeAttr. The ITypeInfo is borrowed without AddRef, so it must
// outlive this object; the tests declare the owning Ref first, and reverse destruction order then
// releases the attributes before the type information. Check Result() before using the arrow
// operator, since attr_ stays null when the call fails.
class TypeAttr {
public:
    explicit TypeAttr(ITypeInfo* info) : info_(info) { hr_ = info_->GetTypeAttr(&attr_); }
    TypeAttr(const TypeAttr&) = delete;
    TypeAttr& operator=(const TypeAttr&) = delete;
    ~TypeAttr()
    {
        if (attr_)
            info_->ReleaseTypeAttr(attr_);
    }
    HRESULT Result() const { return hr_; }
    const TYPEATTR* operator->() const { return attr_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
    HRESULT hr_;
};

// Pairs GetFuncDesc with ReleaseFuncDesc for one function index. The HRESULT is not kept: desc_
// starts as null, so a failed call shows as a null Get(), which callers assert on before they
// dereference. The ITypeInfo is borrowed here too and must live longer than this object.
class FuncDesc {
public:
    FuncDesc(ITypeInfo* info, UINT index) : info_(info) { info_->GetFuncDesc(index, &desc_); }
    FuncDesc(const FuncDesc&) = delete;
    FuncDesc& operator=(const FuncDesc&) = delete;
    ~FuncDesc()
    {
        if (desc_)
            info_->ReleaseFuncDesc(desc_);
    }
    const FUNCDESC* Get() const { return desc_; }
    const FUNCDESC* operator->() const { return desc_; }

private:
    ITypeInfo* info_;
    FUNCDESC* desc_ = nullptr;
};

// Builds a full Windows path from the ZP_EXTENSIONS_DIR macro and a file name. The directory has
// to begin with a slash, because "Z:" followed directly by a name would be relative to the current
// directory of that drive. Each byte is widened on its own, so the directory has to be plain
// ASCII.
std::wstring ExtensionsFile(const wchar_t* name)
{
    std::wstring path = L"Z:";
    // Slashes become backslashes and other characters pass through: with the directory /a/b and
    // the name x.tlb the result is Z:\a\b\x.tlb.
    for (const char* c = ZP_EXTENSIONS_DIR; *c; ++c)
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return path + L"\\" + name;
}

// Returns a counted pointer that the caller owns, or null when loading fails, so that each test
// can report the failure itself. LoadTypeLibEx accepts both a .tlb file and a DLL that carries a
// type library resource, which is why one helper serves both libraries.
ITypeLib* LoadFromExtensions(const wchar_t* name)
{
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the library without registering it, so a test run leaves the registry as
    // it was and does not depend on what is registered there.
    if (FAILED(LoadTypeLibEx(ExtensionsFile(name).c_str(), REGKIND_NONE, &lib)))
        return nullptr;
    return lib;
}

// Loaded once and kept for the whole run, as the plug-in keeps them while it is loaded.
ITypeLib* PluginLibrary()
{
    // The static is initialised on the first call, so a failed load is remembered as null as well
    // and is not tried again. Tests therefore assert on the pointer before using it. The reference
    // is deliberately held until the process ends.
    static ITypeLib* lib = LoadFromExtensions(L"zpMSAAAppHook.dll");
    return lib;
}

// Works like PluginLibrary with a static of its own, so either library can fail to load without
// affecting tests that use just the other one.
ITypeLib* EngineLibrary()
{
    static ITypeLib* lib = LoadFromExtensions(L"zpOpenAppServices.tlb");
    return lib;
}

// Says which library a table row refers to. An interface name or identifier is not enough for
// that: IzpObject, IzpObjectControl and IzpModule are described in both libraries under the same
// identifiers.
enum class Library { Plugin, Engine };

// Passes on the cached pointer without adding a reference, so callers must not release it. It is
// null when that library could not be loaded.
ITypeLib* Get(Library library)
{
    return library == Library::Plugin ? PluginLibrary() : EngineLibrary();
}

// Uses EXPECT_EQ because the ASSERT macros need a function that returns void. A malformed
// identifier is thus recorded as a failure together with its text, and the caller carries on with
// whatever guid holds; the lookup that follows then normally fails as well.
GUID ParseGuid(const wchar_t* text)
{
    GUID guid = GUID_NULL;
    EXPECT_EQ(IIDFromString(text, &guid), S_OK) << text;
    return guid;
}

// MEMBERID_NIL asks for the documentation of the type itself instead of one of its members. A
// failed call leaves the Bstr null and yields an empty name, which matches no name in the tables.
std::wstring TypeName(ITypeInfo* info)
{
    Bstr name;
    info->GetDocumentation(MEMBERID_NIL, name.Out(), nullptr, nullptr, nullptr);
    return name.Str();
}

// Spells a type description as the text used in the tables. Pointers are unwound by recursion: a
// pointer to a pointer to the user-defined type IzpModule becomes "IzpModule**". VT_DISPATCH and
// VT_UNKNOWN are already pointers, so their text carries one star, and a pointer to VT_UNKNOWN
// reads "IUnknown**".
std::wstring FormatType(ITypeInfo* owner, const TYPEDESC& desc)
{
    switch (desc.vt) {
    case VT_PTR:
        return FormatType(owner, *desc.lptdesc) + L"*";
    case VT_USERDEFINED: {
        Ref<ITypeInfo> referenced;
        // An HREFTYPE has meaning only within the type information it was read from, so owner must
        // be the ITypeInfo that supplied desc. The same owner is therefore handed down through the
        // recursion for pointers.
        if (FAILED(owner->GetRefTypeInfo(desc.hreftype, referenced.Out())))
            return L"<unresolved>";
        return TypeName(referenced.Get());
    }
    case VT_VOID: return L"void";
    case VT_HRESULT: return L"HRESULT";
    case VT_I4: return L"long";
    case VT_UI4: return L"unsigned long";
    case VT_BOOL: return L"VARIANT_BOOL";
    case VT_BSTR: return L"BSTR";
    case VT_VARIANT: return L"VARIANT";
    case VT_DISPATCH: return L"IDispatch*";
    case VT_UNKNOWN: return L"IUnknown*";
    // A type without a spelling here is shown by its number, for example VT_R8 as "vt5". The
    // comparison then fails with a readable difference, and the fix for a newly used type is
    // another case above.
    default: return L"vt" + std::to_wstring(desc.vt);
    }
}

// Name and parameter types of one function, without parameter names (their spelling is
// checked separately where it is fixed):
//   property get "Name -> type", property get with arguments "Name(types) -> type",
//   property put "Name = type", method "Name(types) -> type".
std::wstring FormatSignature(ITypeInfo* info, const FUNCDESC& func)
{
    Bstr name;
    info->GetDocumentation(func.memid, name.Out(), nullptr, nullptr, nullptr);
    std::wstring text = name.Str();
    // In a property put the new value is the last parameter, hence cParams - 1, which relies on a
    // put having at least one parameter. With one BSTR parameter the result is "Text = BSTR";
    // index arguments before the value would not appear.
    if (func.invkind == INVOKE_PROPERTYPUT || func.invkind == INVOKE_PROPERTYPUTREF)
        return text + L" = " + FormatType(info, func.lprgelemdescParam[func.cParams - 1].tdesc);
    // A method keeps its parentheses even without parameters, while a property get has them only
    // when it takes arguments. That separates "SetFocus() -> void" from "Expanded -> VARIANT_BOOL"
    // and gives "AChild(long) -> IDispatch*" for an indexed property.
    if (func.invkind == INVOKE_FUNC || func.cParams > 0) {
        text += L"(";
        for (SHORT i = 0; i < func.cParams; ++i) {
            const ELEMDESC& param = func.lprgelemdescParam[i];
            const USHORT flags = param.paramdesc.wParamFlags;
            std::wstring attributes;
            // The flags are written in the fixed order out, retval, opt, whatever their bit values
            // are, so the typed rows must use that order. A parameter with both of the first two
            // reads "[out, retval] ", and one with none of the three gets no brackets; an input
            // flag is not shown.
            if (flags & PARAMFLAG_FOUT)
                attributes += L"out";
            if (flags & PARAMFLAG_FRETVAL)
                attributes += attributes.empty() ? L"retval" : L", retval";
            if (flags & PARAMFLAG_FOPT)
                attributes += attributes.empty() ? L"opt" : L", opt";
            if (i > 0)
                text += L", ";
            if (!attributes.empty())
                text += L"[" + attributes + L"] ";
            text += FormatType(info, param.tdesc);
        }
        text += L")";
    }
    // The text depends on which half of a dual interface info describes. The dispatch half gives
    // the script's view, with the result as return type, such as "Name -> BSTR"; the vtable half
    // returns HRESULT and has the result as a last pointer parameter. Rows must be typed for the
    // half that their test passes in.
    return text + L" -> " + FormatType(info, func.elemdescFunc.tdesc);
}

// The vtable half of a dual interface, or the interface itself.
bool InterfaceHalf(ITypeInfo* info, Ref<ITypeInfo>& half)
{
    TypeAttr attr(info);
    if (FAILED(attr.Result()))
        return false;
    if (attr->typekind == TKIND_INTERFACE) {
        // The caller's Ref will release what it receives, while info is only borrowed here, so an
        // extra reference has to be taken before the pointer is stored.
        info->AddRef();
        *half.Out() = info;
        return true;
    }
    // Index -1 is the type library convention for crossing from the dispatch half of a dual
    // interface to its vtable half. For a type without such a partner the call fails and the
    // function returns false, leaving half empty.
    HREFTYPE ref = 0;
    return SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) &&
           SUCCEEDED(info->GetRefTypeInfo(ref, half.Out()));
}

// Names the interface that the vtable inherits from. It goes through InterfaceHalf because the
// dispatch half of a dual interface gives IDispatch as its base even where the vtable derives from
// something else, such as IzpObject2 from IzpObject. A failure at any step gives an empty string,
// which equals none of the typed bases.
std::wstring BaseName(ITypeInfo* info)
{
    Ref<ITypeInfo> half;
    HREFTYPE ref = 0;
    Ref<ITypeInfo> base;
    if (!InterfaceHalf(info, half) || FAILED(half->GetRefTypeOfImplType(0, &ref)) ||
        FAILED(half->GetRefTypeInfo(ref, base.Out())))
        return L"";
    return TypeName(base.Get());
}

// Searches by name, which also reaches aliases, records and unions that have no identifier to look
// up. The comparison is exact, including case. A null library or an unknown name returns false and
// leaves info untouched; info must be empty on entry.
bool FindType(Library library, const wchar_t* name, Ref<ITypeInfo>& info)
{
    ITypeLib* lib = Get(library);
    for (UINT i = 0; lib && i < lib->GetTypeInfoCount(); ++i) {
        Ref<ITypeInfo> candidate;
        if (SUCCEEDED(lib->GetTypeInfo(i, candidate.Out())) && TypeName(candidate.Get()) == name)
            return SUCCEEDED(lib->GetTypeInfo(i, info.Out()));
    }
    return false;
}

// A label made of the letters, digits and underscores of its parts.
std::string Label(std::initializer_list<std::wstring> parts)
{
    std::string label;
    for (const std::wstring& part : parts) {
        // Separates the parts, so "plugin", "IzpObject", "Name" and "get" become
        // plugin_IzpObject_Name_get. Googletest requires test names to be unique within a suite,
        // so the parts passed in must tell the rows of a table apart.
        if (!label.empty())
            label += '_';
        for (wchar_t c : part) {
            // A space turns into one underscore, and a run of spaces adds no more. Other
            // characters outside ASCII letters and digits are dropped, underscores within a part
            // included: "_RemotableHandle" with "fContext" gives RemotableHandle_fContext.
            if (c == L' ' && !label.empty() && label.back() != '_')
                label += '_';
            else if (iswalnum(c) && c < 0x80)
                label += static_cast<char>(c);
        }
    }
    return label;
}

// Cuts the member name off a table text by stopping at the first character that is neither
// alphanumeric nor an underscore: "HitTest(long, long) -> VARIANT" gives "HitTest" and "Focused =
// VARIANT_BOOL" gives "Focused". A text that starts with another character gives an empty name.
std::wstring LeadingIdentifier(const wchar_t* text)
{
    std::wstring name;
    for (; *text && (iswalnum(*text) || *text == L'_'); ++text)
        name += *text;
    return name;
}

// Converts each wide character to one char with no encoding step, which suits the ASCII names and
// signatures of the tables. It serves only the messages that googletest prints.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Identifiers are compared as text so that a failure shows them the way the tables spell them, for
// example 0x0200000B instead of 33554443. The text takes ten characters and a terminator, which
// fits the buffer.
std::string Hex(LONG id)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(id));
    return text;
}

// ---------------------------------------------------------------------------------------------
// The plug-in's library as a whole

TEST(PluginLibrary, Attributes)
{
    ITypeLib* lib = PluginLibrary();
    ASSERT_NE(lib, nullptr) << "cannot load the type library of zpMSAAAppHook.dll";

    Bstr name;
    Bstr help;
    // Index -1 selects the documentation of the library itself; indices from 0 up would select its
    // type descriptions.
    ASSERT_EQ(lib->GetDocumentation(-1, name.Out(), help.Out(), nullptr, nullptr), S_OK);
    EXPECT_EQ(name.Str(), L"zpMSAAAppHook");
    EXPECT_EQ(help.Str(), L"zpMSAAAppHook Type Library");

    // This structure has no wrapper, so it is released by hand below. The checks in between must
    // stay EXPECT: an ASSERT would leave the function before ReleaseTLibAttr.
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, ParseGuid(L"{A7584C2E-1CD4-41F3-BEE5-4862AD5C178C}")));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    EXPECT_EQ(attr->lcid, 0x409u);
    lib->ReleaseTLibAttr(attr);

    // Ties the library to kPluginTypes, whose rows run from index 0 to 34. A type added to the
    // library needs a row there and a new count here, or it would go unchecked.
    EXPECT_EQ(lib->GetTypeInfoCount(), 35u);
}

// ---------------------------------------------------------------------------------------------
// Every type description of the plug-in's library

struct TypeRow {
    // Position within the library, which is an expected value in its own right: the tests read the
    // type at this index and also check that a lookup by identifier leads back to it.
    UINT index;
    TYPEKIND kind;
    const wchar_t* name;
    const wchar_t* iid;   // nullptr: no identifier
    const wchar_t* base;  // nullptr: not an interface
};

const wchar_t kIDispatch[] = L"IDispatch";
const wchar_t kIUnknown[] = L"IUnknown";

// One row per type description, in index order. IidOf also reads this table, so an interface has
// to be listed here before kPluginMembers, kPluginSlots or kParameterNames can refer to it by
// name. For dual interfaces the base is the one of the vtable half, which is why two rows of kind
// TKIND_DISPATCH can name IUnknown.
const TypeRow kPluginTypes[] = {
    {0, TKIND_DISPATCH, L"IzpLocation", L"{B79FFA29-0D21-4A59-8A90-4BE14AE47B24}", kIDispatch},
    {1, TKIND_DISPATCH, L"IzpAccessible", L"{7D9CE2CF-4AAF-431E-8101-05E594B5AED5}", kIDispatch},
    {2, TKIND_DISPATCH, L"IzpMSAADisp", L"{1DE15754-F3DC-4756-A55A-6A42FE531A7A}", kIDispatch},
    {3, TKIND_DISPATCH, L"IzpMSAADisp2", L"{EC385387-924A-4DBD-88F5-418315131317}", kIDispatch},
    {4, TKIND_INTERFACE, L"IzpMSAAObjectGeneration", L"{6F8A55CF-D8AB-4F81-9595-5461BF33623B}", kIUnknown},
    {5, TKIND_INTERFACE, L"IzpMSAAObjectGenerationListener", L"{7BB9D353-BB50-496F-995E-386B32124851}", kIUnknown},
    {6, TKIND_INTERFACE, L"IzpMSAAModule", L"{EA373E18-5F00-47D1-B28A-6582D0D97861}", kIUnknown},
    // widl gives a base interface its index before the interface derived from it, so the pairs
    // IzpMSAAObject/IzpObject (designed as 7, 8) and IzpMSAAObjectControl/IzpObjectControl
    // (designed as 12, 13) trade places.
    {7, TKIND_DISPATCH, L"IzpObject", L"{F4CA8599-783F-4FC2-9179-0D21635F002C}", kIDispatch},
    {8, TKIND_INTERFACE, L"IzpMSAAObject", L"{1059619E-5B3C-4DE1-B874-3E93F4A39AFE}", L"IzpObject"},
    {9, TKIND_INTERFACE, L"IzpModule", L"{391909AE-6E09-4913-ACCC-41040E36C2DF}", kIUnknown},
    {10, TKIND_DISPATCH, L"IAccessible", L"{618736E0-3C3D-11CF-810C-00AA00389B71}", kIDispatch},
    {11, TKIND_ALIAS, L"LONG_PTR", nullptr, nullptr},
    {12, TKIND_DISPATCH, L"IzpObjectControl", L"{4084B4EB-EB17-47B8-9867-5AA08824F246}", kIDispatch},
    {13, TKIND_INTERFACE, L"IzpMSAAObjectControl", L"{149A6142-9DFE-4D76-8E72-12950AD964E6}", L"IzpObjectControl"},
    {14, TKIND_INTERFACE, L"IzpMSAAObjectWindow", L"{BDE62385-BD0C-44CB-A29B-B1931E7F4244}", L"IzpMSAAObject"},
    {15, TKIND_INTERFACE, L"IzpGenerationContent", L"{B3FB9700-99C9-4C74-B4AC-A94AF16F4E22}", kIUnknown},
    {16, TKIND_DISPATCH, L"IzpMSAADispatch", L"{F7486EB5-BDFE-43C2-9D7E-554911B9D048}", kIDispatch},
    // Dual interfaces on IUnknown.
    {17, TKIND_DISPATCH, L"IzpMSAATreeItemIdentifier", L"{2B717EBA-1423-408D-8164-0AAE8C7BE83E}", kIUnknown},
    {18, TKIND_DISPATCH, L"IzpMSAATreeItemIdentifier2", L"{3F83D84D-C546-431D-A6DA-2853F66DE60C}", kIUnknown},
    {19, TKIND_INTERFACE, L"IzpMSAATreeItem", L"{68939929-5E10-4D05-8B55-4FD83DC50514}", kIUnknown},
    {20, TKIND_DISPATCH, L"IzpMSAATreeObject", L"{02C38FBA-EBD9-4E3B-B3B0-A2489AC4CD82}", kIDispatch},
    {21, TKIND_DISPATCH, L"IzpMSAACheckbox", L"{7C43366D-B10C-4183-A8DE-B48B5C6F5CA9}", kIDispatch},
    {22, TKIND_DISPATCH, L"IzpMSAAMenuItem", L"{953EA3B6-40A1-4A54-AE59-079AE725B0A6}", kIDispatch},
    {23, TKIND_DISPATCH, L"IzpMSAATreeItemObject", L"{21CA41D3-3231-42F7-878B-5F7FF378B1F0}", kIDispatch},
    {24, TKIND_DISPATCH, L"IzpMSAATreeControlObject", L"{DAF09557-0E82-45D0-92E9-0FC8A7A06C2B}", kIDispatch},
    {25, TKIND_DISPATCH, L"IzpMSAAObjectFocusable", L"{35CF4161-38E1-44F3-B4B6-6A8C7128DB8E}", kIDispatch},
    {26, TKIND_DISPATCH, L"IzpMSAAObjectSelectable", L"{A56D2743-8282-483F-80A1-881EA0D39EE8}", kIDispatch},
    {27, TKIND_DISPATCH, L"IzpMSAAOutlineObject", L"{8910D96C-71FE-4560-BCF4-B56C176AC3CF}", kIDispatch},
    {28, TKIND_DISPATCH, L"IzpMSAAButtonObject", L"{BBCF75DD-4DD3-4EA2-9294-E4E7527CB9A4}", kIDispatch},
    {29, TKIND_DISPATCH, L"IzpMSAAEditObject", L"{465ADEBD-1B3F-499F-88DA-D314E54CF3AC}", kIDispatch},
    {30, TKIND_INTERFACE, L"IzpMSAATreeWindow", L"{CD6DCD6E-513E-4010-89EB-9574C9A4C827}", kIUnknown},
    {31, TKIND_ALIAS, L"wireHWND", nullptr, nullptr},
    {32, TKIND_RECORD, L"_RemotableHandle", nullptr, nullptr},
    {33, TKIND_UNION, L"__MIDL_IWinTypes_0009", nullptr, nullptr},
    {34, TKIND_DISPATCH, L"IzpMSAANativeOMDisp", L"{94670E2C-7425-46D8-B2C8-8DAF5F243A05}", kIDispatch},
};

// Googletest finds this overload by argument-dependent lookup when it reports a parameter. Without
// it the row would be printed as raw bytes, including pointer values that can differ from run to
// run.
void PrintTo(const TypeRow& row, std::ostream* out)
{
    *out << row.index << ' ' << Narrow(row.name);
}

// Carries just the row. The tests share no other state than the cached libraries, so they can run
// in any order or singly.
class PluginType : public testing::TestWithParam<TypeRow> {};

// Checks one row from two directions: first by index, for kind, name, identifier and base, and
// then by identifier, which must lead back to the same index. The second direction would expose
// two types that share an identifier.
TEST_P(PluginType, IndexKindNameIdentifier)
{
    const TypeRow& row = GetParam();
    ITypeLib* lib = PluginLibrary();
    ASSERT_NE(lib, nullptr);

    // Starts with a value that no row contains, so a call that reported success without writing
    // the kind would still fail the comparison.
    TYPEKIND kind = TKIND_MAX;
    ASSERT_EQ(lib->GetTypeInfoType(row.index, &kind), S_OK);
    EXPECT_EQ(kind, row.kind);

    Bstr name;
    ASSERT_EQ(lib->GetDocumentation(static_cast<INT>(row.index), name.Out(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.Str(), row.name);

    Ref<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(row.index, info.Out()), S_OK);
    TypeAttr attr(info.Get());
    ASSERT_EQ(attr.Result(), S_OK);
    // Aliases, records and the union have no typed identifier and must report GUID_NULL, so an
    // identifier that appears on one of them counts as a difference too.
    const GUID expected = row.iid ? ParseGuid(row.iid) : GUID_NULL;
    EXPECT_TRUE(IsEqualGUID(attr->guid, expected));
    if (kind == TKIND_DISPATCH) {
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL) << "a dispinterface here is always the dispatch half of a dual interface";
    }

    if (row.iid) {
        // How the plug-in finds an interface's type information: by its identifier.
        Ref<ITypeInfo> byGuid;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(expected, byGuid.Out()), S_OK);
        Ref<ITypeLib> containing;
        UINT index = 0;
        // The type information found by identifier does not say directly which row it belongs to.
        // Its containing library supplies the index; the library reference that comes with it is
        // owned by the Ref and released there.
        ASSERT_EQ(byGuid->GetContainingTypeLib(containing.Out(), &index), S_OK);
        EXPECT_EQ(index, row.index);
    }
    if (row.base) {
        EXPECT_EQ(BaseName(info.Get()), row.base);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PluginType, testing::ValuesIn(kPluginTypes),
                         [](const testing::TestParamInfo<TypeRow>& info) {
                             // The index in front keeps the test names unique and in table order,
                             // as in 0_IzpLocation.
                             return Label({std::to_wstring(info.param.index), info.param.name});
                         });

// The platform entries come from the wire form of window handles and from LONG_PTR.
struct ShapeRow {
    const wchar_t* type;
    const wchar_t* member;  // nullptr: what the alias stands for
    // Spelled the way FormatType writes it, so a pointer to a record is the record's name and a
    // star.
    const wchar_t* shape;
};

// LONG_PTR is expected to be a plain long, which holds for a 32-bit library; in a 64-bit one it
// would be an eight-byte type. Field offsets and sizes are not part of these rows.
const ShapeRow kPlatformShapes[] = {
    {L"LONG_PTR", nullptr, L"long"},
    {L"wireHWND", nullptr, L"_RemotableHandle*"},
    {L"_RemotableHandle", L"fContext", L"long"},
    {L"_RemotableHandle", L"u", L"__MIDL_IWinTypes_0009"},
    {L"__MIDL_IWinTypes_0009", L"hInproc", L"long"},
    {L"__MIDL_IWinTypes_0009", L"hRemote", L"long"},
};

void PrintTo(const ShapeRow& row, std::ostream* out)
{
    *out << Narrow(row.type) << ' ' << Narrow(row.member ? row.member : L"(alias)");
}

class PlatformShape : public testing::TestWithParam<ShapeRow> {};

// Handles two forms of row. Without a member the type must be an alias, and what it stands for is
// compared; otherwise the fields of the record or union are searched by name. The type is found by
// name because these entries have no identifier.
TEST_P(PlatformShape, Type)
{
    const ShapeRow& row = GetParam();
    Ref<ITypeInfo> info;
    ASSERT_TRUE(FindType(Library::Plugin, row.type, info)) << "no type " << testing::PrintToString(std::wstring(row.type));
    TypeAttr attr(info.Get());
    ASSERT_EQ(attr.Result(), S_OK);
    if (!row.member) {
        ASSERT_EQ(attr->typekind, TKIND_ALIAS);
        EXPECT_EQ(FormatType(info.Get(), attr->tdescAlias), row.shape);
        return;
    }
    // Fields are matched by name and not by position, so the order of the fields is not checked.
    // The loop ends at the first match, and a name that is not found falls through to the failure
    // below.
    for (WORD i = 0; i < attr->cVars; ++i) {
        VARDESC* var = nullptr;
        ASSERT_EQ(info->GetVarDesc(i, &var), S_OK);
        Bstr name;
        info->GetDocumentation(var->memid, name.Out(), nullptr, nullptr, nullptr);
        // The shape is copied into a string before ReleaseVarDesc, because the type description
        // lies inside the VARDESC. Releasing right after that means that neither the return below
        // nor the next pass can skip it.
        const std::wstring shape = FormatType(info.Get(), var->elemdescVar.tdesc);
        info->ReleaseVarDesc(var);
        if (name.Str() == row.member) {
            EXPECT_EQ(shape, row.shape);
            return;
        }
    }
    ADD_FAILURE() << "no field " << testing::PrintToString(std::wstring(row.member));
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformShape, testing::ValuesIn(kPlatformShapes),
                         [](const testing::TestParamInfo<ShapeRow>& info) {
                             // The word alias takes the place of the missing member name, since a
                             // Label part cannot be built from a null pointer.
                             return Label({info.param.type, info.param.member ? info.param.member : L"alias"});
                         });

// ---------------------------------------------------------------------------------------------
// Members reached by scripts: DISPID, kind, signature and help string

struct DispatchRow {
    const wchar_t* iface;
    // Not unique by itself: the get and the put of one property share a DISPID, as Focused does
    // with 0x0200000A, so a row is identified by interface, id and kind together.
    DISPID id;
    INVOKEKIND kind;
    // Given in the form FormatSignature produces from the dispatch half, with the result as return
    // type and not as an [out] parameter. The leading identifier doubles as the name that is
    // looked up and as part of the test name.
    const wchar_t* signature;
    const wchar_t* help;  // nullptr: none
};

constexpr INVOKEKIND kGet = INVOKE_PROPERTYGET;
constexpr INVOKEKIND kPut = INVOKE_PROPERTYPUT;
constexpr INVOKEKIND kCall = INVOKE_FUNC;

// In both libraries.
const DispatchRow kObjectMembers[] = {
    {L"IzpObject", 0x01000001, kGet, L"Name -> BSTR", nullptr},
    {L"IzpObject", 0x01000002, kGet, L"Instance -> IDispatch*", nullptr},
    {L"IzpObject", 0x01000003, kGet, L"TypeName -> BSTR", nullptr},
    {L"IzpObject", 0x01000004, kGet, L"Exists -> VARIANT_BOOL", nullptr},
    {L"IzpObject", 0x01000005, kGet, L"Moniker -> BSTR", nullptr},
    {L"IzpObject", 0x01000006, kGet, L"Id -> long", nullptr},
    {L"IzpObjectControl", 0x02000001, kGet, L"Visible -> VARIANT_BOOL", nullptr},
    {L"IzpObjectControl", 0x02000002, kGet, L"Left -> long", nullptr},
    {L"IzpObjectControl", 0x02000003, kGet, L"Top -> long", nullptr},
    {L"IzpObjectControl", 0x02000004, kGet, L"Width -> unsigned long", nullptr},
    {L"IzpObjectControl", 0x02000005, kGet, L"Height -> unsigned long", nullptr},
    {L"IzpObjectControl", 0x02000006, kGet, L"ScreenLeft -> long", nullptr},
    {L"IzpObjectControl", 0x02000007, kGet, L"ScreenTop -> long", nullptr},
    {L"IzpObjectControl", 0x02000008, kGet, L"Enabled -> VARIANT_BOOL", nullptr},
    {L"IzpObjectControl", 0x02000009, kCall, L"GetInstanceHandle([out] long*) -> VARIANT_BOOL", nullptr},
    {L"IzpObjectControl", 0x0200000A, kGet, L"Focused -> VARIANT_BOOL", nullptr},
    {L"IzpObjectControl", 0x0200000A, kPut, L"Focused = VARIANT_BOOL", nullptr},
    {L"IzpObjectControl", 0x0200000B, kCall, L"MakeVisible(long, long) -> void", nullptr},
};

// Each row stands for one function, so a property with get and put takes two rows; NoOthers relies
// on this when it compares the number of rows with the function count. Rows of one interface are
// kept together because NoOthers gathers interface names by comparing each row with the last name
// it took.
const DispatchRow kPluginMembers[] = {
    {L"IzpLocation", 0x01374C16, kGet, L"SLeft -> long", L"X coordinate of the left edge of the object, relative to screen."},
    {L"IzpLocation", 0x01378669, kGet, L"STop -> long", L"Y coordinate of the top edge of the object, relative to screen."},
    {L"IzpLocation", 0x01375FA8, kGet, L"Width -> long", L"Width of the object, in pixels."},
    {L"IzpLocation", 0x0137395A, kGet, L"Height -> long", L"Height of the object, in pixels."},

    {L"IzpAccessible", 0x0A900001, kGet, L"AName -> BSTR", L"Retrieves the Name property for this object."},
    {L"IzpAccessible", 0x0A900001, kPut, L"AName = BSTR", L"Sets the Name property for this object."},
    {L"IzpAccessible", 0x0A900002, kGet, L"Value -> BSTR", L"Retrieves the object's Value property."},
    {L"IzpAccessible", 0x0A900002, kPut, L"Value = BSTR", L"Sets the value of the object's Value property for the current item."},
    {L"IzpAccessible", 0x0A900005, kGet, L"Description -> BSTR", L"Retrieves a string containing a sentence that describes the current object."},
    {L"IzpAccessible", 0x0A900006, kGet, L"Role -> BSTR", L"Retrieves the object's Role property."},
    {L"IzpAccessible", 0x0A900007, kGet, L"Help -> BSTR", L"Retrieves an object's Help property string."},
    {L"IzpAccessible", 0x0A900008, kGet, L"State -> BSTR", L"Retrieves the current state of the object."},
    {L"IzpAccessible", 0x0A900009, kGet, L"DefaultAction -> BSTR", L"Retrieves a string containing a localized sentence that describes the object's default action."},
    {L"IzpAccessible", 0x0A90000A, kGet, L"Location -> IzpLocation*", nullptr},
    {L"IzpAccessible", 0x0A90000B, kGet, L"Parent -> IDispatch*", L"Parent object."},
    {L"IzpAccessible", 0x0A90000C, kGet, L"AChild(long) -> IDispatch*", L"Returns a child object by its index."},
    {L"IzpAccessible", 0x0A90000D, kGet, L"AChildCount -> long", L"Retrieves the number of children belonging to the current object."},
    {L"IzpAccessible", 0x0A90000E, kGet, L"Selection -> VARIANT", L"Retrieves the selected children of this object."},
    {L"IzpAccessible", 0x0A90000F, kGet, L"Focus -> IDispatch*", L"Retrieves the child object that currently has the keyboard focus."},
    {L"IzpAccessible", 0x0A900010, kGet, L"HelpFile -> BSTR", L"Retrieves the full path of the Help file associated with the specified object."},
    {L"IzpAccessible", 0x0A900011, kGet, L"HelpTopic -> long", L"Retrieves the Help file topic associated with the object."},
    {L"IzpAccessible", 0x0A900012, kGet, L"KeyboardShortcut -> BSTR", L"Retrieves an object's KeyboardShortcut property."},
    {L"IzpAccessible", 0x0A900013, kCall, L"Select(long, [opt] VARIANT) -> void", L"Modifies the selection or moves the keyboard focus according to the specified flags."},
    {L"IzpAccessible", 0x0A900014, kCall, L"Navigate(long, [opt] VARIANT) -> VARIANT", L"Retrieves the next or previous sibling or child object in a specified direction."},
    {L"IzpAccessible", 0x0A900015, kCall, L"HitTest(long, long) -> VARIANT", L"Retrieves the child object at a given point on the screen."},
    {L"IzpAccessible", 0x0A900016, kCall, L"DoDefaultAction([opt] VARIANT) -> void", L"Performs the object's default action."},

    {L"IzpMSAADisp", 0x0AA00001, kGet, L"MSAADisp -> IDispatch*", L"Returns an object that contains methods and properties added to the window by the IAccessible interface"},
    {L"IzpMSAADisp", 0x0AA00002, kGet, L"MSAA -> IDispatch*", L"Microsoft Active Accessibility."},
    {L"IzpMSAADisp2", 0x0AB00001, kGet, L"AsWindow -> IDispatch*", nullptr},
    {L"IzpMSAADisp2", 0x0AB00002, kGet, L"AsClient -> IDispatch*", nullptr},

    {L"IzpMSAATreeItemIdentifier", 0x00100100, kGet, L"ObjectIdentifier -> VARIANT", nullptr},
    {L"IzpMSAATreeItemIdentifier2", 0x00100101, kGet, L"ObjectGroupIndex -> VARIANT", nullptr},

    {L"IzpMSAATreeObject", 0x0A400001, kGet, L"ObjectType -> BSTR", L"Returns the object's type name."},
    {L"IzpMSAACheckbox", 0x0A110001, kGet, L"State -> long", L"Gets or sets the object's checked state."},
    {L"IzpMSAACheckbox", 0x0A110001, kPut, L"State = long", L"Gets or sets the object's checked state."},
    {L"IzpMSAAMenuItem", 0x0A120001, kGet, L"Checked -> VARIANT_BOOL", L"Indicates whether a menu item is checked."},
    {L"IzpMSAATreeItemObject", 0x0A100001, kGet, L"Caption -> BSTR", L"Returns the object's accessibility name."},
    {L"IzpMSAATreeItemObject", 0x0A100100, kGet, L"Description -> BSTR", L"Returns the object's accessibility description."},
    {L"IzpMSAATreeItemObject", 0x0A100104, kCall, L"DoDefaultAction() -> void", L"Performs the default action associated with the object."},
    {L"IzpMSAATreeItemObject", 0x0A100101, kGet, L"Value -> BSTR", L"Retrieves the object's Value property."},
    {L"IzpMSAATreeItemObject", 0x0A100101, kPut, L"Value = BSTR", L"Sets the value of the object's Value property for the current item."},
    {L"IzpMSAATreeItemObject", 0x0A100102, kGet, L"ReadOnly -> VARIANT_BOOL", L"Retrieves the object's ReadOnly property."},
    {L"IzpMSAATreeControlObject", 0x0A100002, kGet, L"ControlIndex -> long", L"Returns the object's index within the parent container."},
    {L"IzpMSAATreeControlObject", 0x0A100003, kGet, L"ControlIndexInGroup -> long", L"Returns the object's index among sibling objects of the same type."},
    {L"IzpMSAAObjectFocusable", 0x0A100004, kGet, L"Focused -> VARIANT_BOOL", L"Indicates whether the object is focused."},
    {L"IzpMSAAObjectFocusable", 0x0A100005, kCall, L"SetFocus() -> void", L"Moves the input focus to the object."},
    {L"IzpMSAAObjectSelectable", 0x0A200001, kGet, L"Selected -> VARIANT_BOOL", L"Specifies whether the object is selected."},
    {L"IzpMSAAObjectSelectable", 0x0A200001, kPut, L"Selected = VARIANT_BOOL", L"Specifies whether the object is selected."},
    {L"IzpMSAAOutlineObject", 0x0A300001, kGet, L"Expanded -> VARIANT_BOOL", L"Specifies whether an outline item is expanded."},
    {L"IzpMSAAOutlineObject", 0x0A300001, kPut, L"Expanded = VARIANT_BOOL", L"Specifies whether an outline item is expanded."},
    {L"IzpMSAAButtonObject", 0x0A500010, kGet, L"Default -> VARIANT_BOOL", L"Specifies whether a button is the default button in a window."},
    {L"IzpMSAAButtonObject", 0x0A500011, kGet, L"Pressed -> VARIANT_BOOL", L"Specifies whether a button is pressed."},
    {L"IzpMSAAEditObject", 0x0A500001, kGet, L"Text -> BSTR", L"Gets or sets the text of the edit control."},
    {L"IzpMSAAEditObject", 0x0A500001, kPut, L"Text = BSTR", L"Gets or sets the text of the edit control."},
    {L"IzpMSAANativeOMDisp", 0x0AC00001, kGet, L"NativeObject -> IDispatch*", L"Provides access to the IAccessible interface of a window."},
};

struct LibraryDispatchRow {
    Library library;
    DispatchRow row;
};

void PrintTo(const LibraryDispatchRow& entry, std::ostream* out)
{
    *out << (entry.library == Library::Plugin ? "plug-in " : "engine ") << Narrow(entry.row.iface) << ' '
         << Narrow(entry.row.signature);
}

// The members of IzpObject and IzpObjectControl are expected in both libraries, so each of these
// rows is entered twice: 18 rows yield 36 tests. The other members belong to the plug-in's library
// alone.
std::vector<LibraryDispatchRow> AllDispatchRows()
{
    std::vector<LibraryDispatchRow> rows;
    for (const DispatchRow& row : kObjectMembers) {
        // The two libraries alternate from row to row here. Code that looks for neighbouring rows
        // of one interface must therefore filter by library first, as NoOthers does.
        rows.push_back({Library::Plugin, row});
        rows.push_back({Library::Engine, row});
    }
    for (const DispatchRow& row : kPluginMembers)
        rows.push_back({Library::Plugin, row});
    return rows;
}

// Declared ahead of its definition because the tests here need it, while the body has to come
// after kEngineInterfaces, which it searches.
std::wstring IidOf(Library library, const wchar_t* iface);

// The bytes of the type library resource, for what the API cannot tell apart: a property's get
// and put share a DISPID, and help strings are handed out per DISPID.
const std::string& PluginResourceBytes()
{
    // The lambda runs once, on first use, and its result is kept for later tests. If the DLL or
    // the resource cannot be found the string stays empty, so the search for a help text fails and
    // the test reports it.
    static const std::string bytes = [] {
        std::string data;
        const std::wstring path = ExtensionsFile(L"zpMSAAAppHook.dll");
        // Loading as a data file maps the DLL for reading resources without running its entry
        // point or resolving its imports.
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!module)
            return data;
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB");
        // Each step runs only if the one before it succeeded, so a missing resource ends in a null
        // start pointer and not in a call on a null handle.
        HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
        const void* start = loaded ? LockResource(loaded) : nullptr;
        if (start)
            data.assign(static_cast<const char*>(start), SizeofResource(module, resource));
        // The bytes must have been copied by now: LockResource returns a pointer into the mapped
        // module, and freeing the module makes that pointer invalid.
        FreeLibrary(module);
        return data;
    }();
    return bytes;
}

class DispatchMember : public testing::TestWithParam<LibraryDispatchRow> {};

// Takes the path of a scripted call: the interface's identifier leads to the type information, the
// member name leads to a DISPID, and the DISPID with the invocation kind leads to one function.
// The signature and help text of that function are then compared with the row.
TEST_P(DispatchMember, DispidKindSignatureHelp)
{
    const Library library = GetParam().library;
    const DispatchRow& row = GetParam().row;
    ITypeLib* lib = Get(library);
    ASSERT_NE(lib, nullptr);

    // The type information the plug-in dispatches with: found by the interface's identifier.
    Ref<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(ParseGuid(IidOf(library, row.iface).c_str()), info.Out()), S_OK);

    // A modifiable copy is needed because DispGetIDsOfNames takes an array of non-const strings.
    // The copy must outlive the call, since names only points into it.
    std::wstring member = LeadingIdentifier(row.signature);
    LPOLESTR names[] = {&member[0]};
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(DispGetIDsOfNames(info.Get(), names, 1, &id), S_OK);
    EXPECT_EQ(Hex(id), Hex(row.id));

    TypeAttr attr(info.Get());
    ASSERT_EQ(attr.Result(), S_OK);
    bool found = false;
    for (UINT i = 0; i < attr->cFuncs && !found; ++i) {
        FuncDesc func(info.Get(), i);
        ASSERT_NE(func.Get(), nullptr);
        // Both values have to match. For Focused, the DISPID 0x0200000A alone would select
        // whichever accessor comes first, and the row for the put could end up compared with the
        // signature of the get.
        if (func->memid != row.id || func->invkind != row.kind)
            continue;
        found = true;
        EXPECT_EQ(FormatSignature(info.Get(), *func.Get()), row.signature);
    }
    // Has to stop the test, because the help text checks below ask for documentation by DISPID and
    // would say little about a member that is not there.
    ASSERT_TRUE(found) << "no member with this DISPID and kind";

    if (row.kind == kPut) {
        if (row.help) {
            // GetDocumentation takes a DISPID and no kind, so it cannot be asked for the put's own
            // text. The check instead looks for the ASCII form of the text in the resource bytes,
            // which shows that it occurs there but not which member it belongs to. The bytes are
            // the plug-in's, and only plug-in rows have help on a put.
            EXPECT_NE(PluginResourceBytes().find(std::string(row.help, row.help + wcslen(row.help))), std::string::npos)
                << "help string of the put accessor missing";
        }
        return;
    }
    Bstr help;
    ASSERT_EQ(info->GetDocumentation(row.id, nullptr, help.Out(), nullptr, nullptr), S_OK);
    if (row.help) {
        EXPECT_EQ(help.Str(), row.help);
    } else {
        // A member without a help string must give a null BSTR, not an empty one, so the row
        // distinguishes "none" from "present but blank".
        EXPECT_TRUE(help.IsNull()) << testing::PrintToString(help.Str());
    }
}

// The Table prefix makes the full suite name Table/DispatchMember, which keeps it apart from the
// plain test DispatchMember.NoOthers. The kind belongs in the label because a get and a put
// otherwise have the same library, interface and member name.
INSTANTIATE_TEST_SUITE_P(Table, DispatchMember, testing::ValuesIn(AllDispatchRows()),
                         [](const testing::TestParamInfo<LibraryDispatchRow>& info) {
                             const DispatchRow& row = info.param.row;
                             const wchar_t* kind = row.kind == kGet ? L"get" : row.kind == kPut ? L"put" : L"call";
                             return Label({info.param.library == Library::Plugin ? L"plugin" : L"engine", row.iface,
                                           LeadingIdentifier(row.signature), kind});
                         });

// Members that scripts reach but the table above does not name would be routed by DISPID all
// the same; every dual interface holds exactly its listed members.
TEST(DispatchMember, NoOthers)
{
    std::vector<LibraryDispatchRow> rows = AllDispatchRows();
    for (Library library : {Library::Plugin, Library::Engine}) {
        std::vector<std::wstring> interfaces;
        for (const LibraryDispatchRow& entry : rows)
            if (entry.library == library && (interfaces.empty() || interfaces.back() != entry.row.iface))
                interfaces.push_back(entry.row.iface);
        if (library == Library::Plugin)
            interfaces.push_back(L"IzpMSAADispatch");
        for (const std::wstring& iface : interfaces) {
            UINT listed = 0;
            // The condition adds 1 for each matching row. IzpObjectControl comes to 12, because
            // its 11 DISPIDs include Focused, which has both a get and a put.
            for (const LibraryDispatchRow& entry : rows)
                listed += entry.library == library && iface == entry.row.iface;
            Ref<ITypeInfo> info;
            Ref<ITypeInfo> half;
            ASSERT_TRUE(FindType(library, iface.c_str(), info)) << testing::PrintToString(iface);
            // The vtable half is counted because its cFuncs covers the functions that the
            // interface itself declares, without inherited ones; that is the number the rows add
            // up to.
            ASSERT_TRUE(InterfaceHalf(info.Get(), half)) << testing::PrintToString(iface);
            TypeAttr attr(half.Get());
            ASSERT_EQ(attr.Result(), S_OK);
            EXPECT_EQ(attr->cFuncs, listed) << testing::PrintToString(iface);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Interfaces called through their tables of functions: slot, default DISPID and signature

struct SlotRow {
    const wchar_t* iface;
    UINT slot;  // vtable index, counting IUnknown's three
    MEMBERID memid;  // MEMBERID_NIL: not checked
    const wchar_t* signature;  // name alone where only the name is fixed
};

// Where a MEMBERID is given, its low 16 bits are the slot minus the interface's first own slot: in
// IzpMSAAObject, slot 19 is 19 - 13 = 6, hence 0x60030006. The upper part grows with the depth of
// inheritance, from 0x6001 directly on IUnknown to 0x6004 for IzpMSAAObjectWindow. Inserting a
// function or changing a base therefore alters slots and identifiers together.
const SlotRow kPluginSlots[] = {
    {L"IzpMSAAObjectGeneration", 3, 0x60010000, L"IncGeneration() -> void"},
    {L"IzpMSAAObjectGeneration", 4, 0x60010001, L"GetGeneration() -> long"},
    {L"IzpMSAAObjectGeneration", 5, 0x60010002, L"Clear() -> void"},
    {L"IzpMSAAObjectGeneration", 6, 0x60010003, L"RegisterChild(BSTR) -> void"},
    {L"IzpMSAAObjectGeneration", 7, 0x60010004, L"CheckMoniker(BSTR) -> long"},
    {L"IzpMSAAObjectGenerationListener", 3, 0x60010000, L"GetChanged() -> VARIANT_BOOL"},
    {L"IzpMSAAModule", 3, 0x60010000, L"GetGeneration() -> long"},
    {L"IzpMSAAModule", 4, 0x60010001, L"WindowDestroyed(void*) -> void"},
    // After IUnknown (3), IDispatch (4) and IzpObject (6).
    {L"IzpMSAAObject", 13, 0x60030000, L"Module([out] IzpModule**) -> HRESULT"},
    {L"IzpMSAAObject", 14, 0x60030001, L"SimpleMoniker([out] BSTR*) -> HRESULT"},
    {L"IzpMSAAObject", 15, 0x60030002, L"GetChildID([out] long*) -> HRESULT"},
    {L"IzpMSAAObject", 16, 0x60030003, L"GetAccessible([out] IAccessible**) -> HRESULT"},
    {L"IzpMSAAObject", 17, 0x60030004, L"GetObjectFromPoint(long, long, [out] IzpMSAAObject**) -> HRESULT"},
    {L"IzpMSAAObject", 18, 0x60030005, L"GetObjectGeneration([out] IzpMSAAObjectGeneration**) -> HRESULT"},
    {L"IzpMSAAObject", 19, 0x60030006, L"GetPivotWindow() -> LONG_PTR"},
    // After IUnknown (3), IDispatch (4) and IzpObjectControl (12).
    {L"IzpMSAAObjectControl", 19, 0x60030000, L"GetClientPos(void*) -> void"},
    {L"IzpMSAAObjectControl", 20, 0x60030001, L"GetScreenRect(void*) -> void"},
    {L"IzpMSAAObjectWindow", 20, 0x60040000, L"GetHandle() -> LONG_PTR"},
    {L"IzpModule", 3, MEMBERID_NIL, L"GetKey([out] GUID*) -> void"},
    {L"IzpGenerationContent", 3, MEMBERID_NIL, L"SetValue(BSTR) -> void"},
    {L"IzpMSAATreeItem", 3, MEMBERID_NIL, L"GetChildren([out] VARIANT*) -> HRESULT"},
    {L"IzpMSAATreeItem", 4, MEMBERID_NIL, L"HasChildren([out] VARIANT_BOOL*) -> HRESULT"},
    {L"IzpMSAATreeWindow", 3, MEMBERID_NIL, L"GetWindow() -> wireHWND"},
};

// Operations of the engine's interfaces that carry a fixed name at a fixed slot.
const SlotRow kEngineSlots[] = {
    {L"IkfModuleIntf", 3, MEMBERID_NIL, L"AddListener1"},
    {L"IkfModuleIntf", 4, MEMBERID_NIL, L"RemoveListener1"},
    {L"IkfModuleIntf", 5, MEMBERID_NIL, L"AddListener2"},
    {L"IkfModuleIntf", 6, MEMBERID_NIL, L"RemoveListener2"},
    {L"IzpOpenAppHookExtension", 3, MEMBERID_NIL, L"Initialize(IUnknown*) -> VARIANT_BOOL"},
    {L"IzpOpenAppHookExtension", 4, MEMBERID_NIL, L"Finalize() -> void"},
    {L"IzpModuleRegistry", 4, MEMBERID_NIL, L"RegisterModule(IzpModule*) -> VARIANT_BOOL"},
    {L"IzpModuleRegistry", 5, MEMBERID_NIL, L"UnregisterModule(GUID*) -> VARIANT_BOOL"},
    {L"IzpModule", 3, MEMBERID_NIL, L"GetKey([out] GUID*) -> void"},
    {L"IkfDisposable", 3, MEMBERID_NIL, L"GetDescription([out] BSTR*) -> HRESULT"},
    {L"IkfDisposable", 4, MEMBERID_NIL, L"Dispose() -> HRESULT"},
    {L"IkfKeyItem", 3, MEMBERID_NIL, L"GetKey([out] GUID*) -> void"},
    {L"IkfWaitable", 4, MEMBERID_NIL, L"GetWaitHandle"},
    {L"IkfDirectDispatchMixer", 3, MEMBERID_NIL, L"AddDispatch(IUnknown*) -> HRESULT"},
    {L"IkfDirectDispatchMixer", 4, MEMBERID_NIL, L"AddTypeInfo"},
    {L"IzpObjectInternal", 3, MEMBERID_NIL, L"GetInternalObject([out] IUnknown**) -> HRESULT"},
    {L"IzpObjectWithPivotWindow", 3, MEMBERID_NIL, L"GetPivotWindow"},
    {L"IzpMethodCallInformation", 3, MEMBERID_NIL, L"HasIdentifier([out] VARIANT_BOOL*) -> HRESULT"},
    {L"IzpMethodCallInformation", 4, MEMBERID_NIL, L"GetCallTypeName([out] BSTR*) -> HRESULT"},
    {L"IzpMethodCallInformation", 5, MEMBERID_NIL, L"GetCallFlag([out] VARIANT_BOOL*) -> HRESULT"},
    {L"IzpMethodCallInformation", 6, MEMBERID_NIL, L"GetParameterCount([out] long*) -> HRESULT"},
    {L"IzpMethodCallInformation", 7, MEMBERID_NIL, L"GetParameterName(long, [out] BSTR*) -> HRESULT"},
    {L"IzpMethodCallInformation2", 3, MEMBERID_NIL, L"GetMethodName([out] BSTR*) -> HRESULT"},
    {L"IzpMethodCallInformation2", 4, MEMBERID_NIL, L"GetObjectTypeName([out] BSTR*) -> HRESULT"},
    {L"IzpObjectNaming", 3, MEMBERID_NIL, L"GetNamingSchemas([out] VARIANT*) -> HRESULT"},
    {L"IzpObjectNaming", 4, MEMBERID_NIL, L"GetNamingSchema"},
    {L"IzpObjectNaming", 5, MEMBERID_NIL, L"HasIdentifier([out] VARIANT_BOOL*) -> HRESULT"},
    {L"IzpObjectNamingSchema", 3, MEMBERID_NIL, L"GetSchemaName([out] BSTR*) -> HRESULT"},
    {L"IzpObjectNamingSchema", 4, MEMBERID_NIL, L"GetSchemaProperties([out] VARIANT*) -> HRESULT"},
    {L"IzpNameMappingPropertyInformation", 3, MEMBERID_NIL, L"GetPropertyCount"},
    {L"IzpNameMappingPropertyInformation", 4, MEMBERID_NIL, L"GetPropertyName"},
    {L"IzpCustomControl", 3, MEMBERID_NIL, L"GetGenericKey([out] BSTR*) -> HRESULT"},
    {L"IzpCustomControl", 4, MEMBERID_NIL, L"GetGenericValue([out] VARIANT*) -> HRESULT"},
    {L"IzpCustomControl", 6, MEMBERID_NIL, L"GetActionKind([out] BSTR*) -> HRESULT"},
    {L"IzpObjectControlFloating", 3, MEMBERID_NIL, L"IsFloating([out] long*) -> HRESULT"},
    {L"IzpObjectControlTransparent", 3, MEMBERID_NIL, L"IsTransparent(long, long, [out] VARIANT_BOOL*) -> HRESULT"},
    {L"IzpGeneration", 3, MEMBERID_NIL, L"GetGeneration() -> long"},
    {L"IzpGeneration", 4, MEMBERID_NIL, L"Invalidate() -> void"},
    {L"IzpGeneration", 5, MEMBERID_NIL, L"CheckChanged() -> VARIANT_BOOL"},
    // After IUnknown (3) and IDispatch (4).
    {L"IzpGenericListProperties", 7, MEMBERID_NIL, L"GetItemCount"},
    {L"IzpGenericListProperties", 8, MEMBERID_NIL, L"GetItemText"},
    {L"IzpGenericListProperties", 9, MEMBERID_NIL, L"GetItemSelected"},
    {L"IzpGenericListProperties", 10, MEMBERID_NIL, L"GetFocusedIndex"},
    {L"IzpGenericListProperties", 11, MEMBERID_NIL, L"GetMultiSelect"},
    {L"IzpGenericComboboxProperties", 7, MEMBERID_NIL, L"GetItemCount"},
    {L"IzpGenericComboboxProperties", 8, MEMBERID_NIL, L"GetItemText"},
    {L"IzpGenericComboboxProperties", 9, MEMBERID_NIL, L"GetSelectedIndex"},
    {L"IzpGenericTabListProperties", 7, MEMBERID_NIL, L"GetTabCount"},
    {L"IzpGenericTabListProperties", 8, MEMBERID_NIL, L"GetSelectedTab"},
    {L"IzpGenericTabListProperties", 9, MEMBERID_NIL, L"GetTabText"},
    {L"IzpGenericListDriver", 7, MEMBERID_NIL, L"GetItemRect"},
    {L"IzpGenericListDriver", 8, MEMBERID_NIL, L"ClearSelection"},
    {L"IzpGenericComboboxDriver", 7, MEMBERID_NIL, L"GetItemRect"},
    {L"IzpGenericTabListDriver", 7, MEMBERID_NIL, L"GetTabRect"},
};

struct LibrarySlotRow {
    Library library;
    SlotRow row;
};

void PrintTo(const LibrarySlotRow& entry, std::ostream* out)
{
    *out << (entry.library == Library::Plugin ? "plug-in " : "engine ") << Narrow(entry.row.iface) << " slot "
         << entry.row.slot << ' ' << Narrow(entry.row.signature);
}

// Unlike the dispatch rows, no slot row is shared: an interface found in both libraries, such as
// IzpModule, is typed in both tables.
std::vector<LibrarySlotRow> AllSlotRows()
{
    std::vector<LibrarySlotRow> rows;
    for (const SlotRow& row : kPluginSlots)
        rows.push_back({Library::Plugin, row});
    for (const SlotRow& row : kEngineSlots)
        rows.push_back({Library::Engine, row});
    return rows;
}

class VtableMember : public testing::TestWithParam<LibrarySlotRow> {};

// Searches the vtable half for the function at the row's slot and compares its signature, so a
// function that moved shows up as a different signature or as an empty slot. Only functions that
// the interface itself declares are searched; a slot inherited from a base would not be found.
TEST_P(VtableMember, SlotSignature)
{
    const Library library = GetParam().library;
    const SlotRow& row = GetParam().row;
    ITypeLib* lib = Get(library);
    ASSERT_NE(lib, nullptr);
    Ref<ITypeInfo> info;
    Ref<ITypeInfo> half;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(ParseGuid(IidOf(library, row.iface).c_str()), info.Out()), S_OK);
    ASSERT_TRUE(InterfaceHalf(info.Get(), half));

    TypeAttr attr(half.Get());
    ASSERT_EQ(attr.Result(), S_OK);
    const std::wstring expected = row.signature;
    // A row with neither a space nor a parenthesis gives just a name. "AddListener1" is compared
    // with the leading identifier of the signature, while "Clear() -> void" must match in full.
    const bool nameOnly = expected.find(L' ') == std::wstring::npos && expected.find(L'(') == std::wstring::npos;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FuncDesc func(half.Get(), i);
        ASSERT_NE(func.Get(), nullptr);
        // The type library stores the slot as a byte offset, so the index is multiplied by the
        // pointer size: slot 13 is offset 52 with four-byte pointers. The test must therefore be
        // built for the pointer size for which the library is loaded.
        if (func->oVft != static_cast<SHORT>(row.slot * sizeof(void*)))
            continue;
        const std::wstring signature = FormatSignature(half.Get(), *func.Get());
        EXPECT_EQ(nameOnly ? LeadingIdentifier(signature.c_str()) : signature, expected);
        if (row.memid != MEMBERID_NIL) {
            EXPECT_EQ(Hex(func->memid), Hex(row.memid));
        }
        return;
    }
    ADD_FAILURE() << "nothing at vtable slot " << row.slot;
}

INSTANTIATE_TEST_SUITE_P(Table, VtableMember, testing::ValuesIn(AllSlotRows()),
                         [](const testing::TestParamInfo<LibrarySlotRow>& info) {
                             // The slot number is part of the name, so rows stay distinct even if
                             // two slots of an interface were to carry the same member name.
                             return Label({info.param.library == Library::Plugin ? L"plugin" : L"engine",
                                           info.param.row.iface, std::to_wstring(info.param.row.slot),
                                           LeadingIdentifier(info.param.row.signature)});
                         });

// Parameter names that scripts and callers know the members by.
struct ParameterRow {
    Library library;
    const wchar_t* iface;
    MEMBERID memid;
    const wchar_t* names;  // the member, then its leading parameters as the vtable has them
};

// Names are read from the vtable half, where the result is a parameter as well. HitTest therefore
// lists pvarChild as a third name, although its script signature has two parameters. A row may
// stop early: "AChild Index" leaves the rest of the parameters unchecked.
const ParameterRow kParameterNames[] = {
    {Library::Plugin, L"IzpAccessible", 0x0A90000C, L"AChild Index"},
    {Library::Plugin, L"IzpAccessible", 0x0A900013, L"Select flagsSelect varChild"},
    {Library::Plugin, L"IzpAccessible", 0x0A900014, L"Navigate navDir varStart pvarEndUpAt"},
    {Library::Plugin, L"IzpAccessible", 0x0A900015, L"HitTest xLeft yTop pvarChild"},
    {Library::Plugin, L"IzpAccessible", 0x0A900016, L"DoDefaultAction varChild"},
    {Library::Plugin, L"IzpObjectControl", 0x0200000B, L"MakeVisible ClientX ClientY"},
    {Library::Engine, L"IzpObjectControl", 0x0200000B, L"MakeVisible ClientX ClientY"},
    {Library::Plugin, L"IzpMSAAObjectGeneration", 0x60010003, L"RegisterChild Moniker"},
    {Library::Plugin, L"IzpMSAAObjectGeneration", 0x60010004, L"CheckMoniker Moniker"},
    {Library::Plugin, L"IzpMSAAModule", 0x60010001, L"WindowDestroyed WindowHandle"},
    {Library::Plugin, L"IzpMSAAObjectControl", 0x60030000, L"GetClientPos point"},
    {Library::Plugin, L"IzpMSAAObjectControl", 0x60030001, L"GetScreenRect rect"},
};

void PrintTo(const ParameterRow& row, std::ostream* out)
{
    *out << Narrow(row.iface) << ' ' << Narrow(row.names);
}

class ParameterNames : public testing::TestWithParam<ParameterRow> {};

TEST_P(ParameterNames, AsSpelled)
{
    const ParameterRow& row = GetParam();
    ITypeLib* lib = Get(row.library);
    ASSERT_NE(lib, nullptr);
    Ref<ITypeInfo> info;
    Ref<ITypeInfo> half;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(ParseGuid(IidOf(row.library, row.iface).c_str()), info.Out()), S_OK);
    ASSERT_TRUE(InterfaceHalf(info.Get(), half));
    const std::wstring expected = row.names;
    // One name for the member and one per space for the parameters: "HitTest xLeft yTop pvarChild"
    // has three spaces, so four names are requested. The number is passed as the limit of the
    // array, so GetNames returns no names beyond those in the row.
    const UINT wanted = 1 + static_cast<UINT>(std::count(expected.begin(), expected.end(), L' '));
    // The array has to hold at least as many entries as a row has names, since wanted is not
    // checked against its size. The longest rows here have four.
    BSTR names[16] = {};
    UINT count = 0;
    ASSERT_EQ(half->GetNames(row.memid, names, wanted, &count), S_OK);
    std::wstring joined;
    // Goes by the count that was returned, not by wanted, so missing names make the joined text
    // shorter and the comparison fails. Each BSTR belongs to the caller and is freed as soon as it
    // has been copied.
    for (UINT i = 0; i < count; ++i) {
        joined += (i ? L" " : L"") + std::wstring(names[i] ? names[i] : L"");
        SysFreeString(names[i]);
    }
    EXPECT_EQ(joined, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ParameterNames, testing::ValuesIn(kParameterNames),
                         [](const testing::TestParamInfo<ParameterRow>& info) {
                             return Label({info.param.library == Library::Plugin ? L"plugin" : L"engine",
                                           info.param.iface, LeadingIdentifier(info.param.names)});
                         });

// ---------------------------------------------------------------------------------------------
// The engine's library

TEST(EngineLibrary, Attributes)
{
    ITypeLib* lib = EngineLibrary();
    ASSERT_NE(lib, nullptr) << "cannot load Extensions\\zpOpenAppServices.tlb";
    Bstr name;
    ASSERT_EQ(lib->GetDocumentation(-1, name.Out(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.Str(), L"zpOpenAppServices");
    // Released by hand after the checks, which again must not be ASSERTs, or the structure would
    // not be given back.
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
    // The library identifier is this project's own; it must never collide with the plug-in's.
    EXPECT_TRUE(IsEqualGUID(attr->guid, ParseGuid(L"{0E1D4C0B-6E4B-4B8C-9D59-2F1E3A7C5B10}")));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    lib->ReleaseTLibAttr(attr);
}

struct EngineInterfaceRow {
    const wchar_t* name;
    const wchar_t* iid;
    // True means that the identifier leads to a TKIND_DISPATCH description with the dual flag,
    // false that it leads to a plain TKIND_INTERFACE without it.
    bool dual;
    const wchar_t* base;
    UINT functions;  // declared by the interface itself
};

// Also the source of identifiers for engine rows in the other tables, through IidOf. Interfaces
// with a function count of 0 add nothing to their base: IkfGlobalObject has just what it inherits
// from IkfKeyItem. The identifiers of IzpObject, IzpObjectControl and IzpModule must equal those
// in kPluginTypes, because both libraries describe the same interfaces.
const EngineInterfaceRow kEngineInterfaces[] = {
    // Identifiers of this project's own: the engine publishes none for these.
    {L"IzpOpenAppHookHost", L"{925D9BCB-B264-4EA4-9CCD-E35D3DB71AF9}", false, kIUnknown, 1},
    {L"IkfModuleListener", L"{53E0C229-68DA-466C-B781-DFA37606793F}", false, kIUnknown, 1},
    {L"IzpObjectNamingSchema", L"{47F7EB87-D627-478A-940D-AC23AF81720F}", false, kIUnknown, 2},

    {L"IkfModuleIntf", L"{C6736F7A-FD53-4EE5-9899-478623853C6C}", false, kIUnknown, 4},
    {L"IzpOpenAppHookExtension", L"{AD8D812A-0CCD-461D-BEC8-FDE3EFB69A12}", false, kIUnknown, 2},
    {L"IzpModuleRegistry", L"{E14329A4-4695-4FE9-9C7F-C43036650228}", false, kIUnknown, 3},
    {L"IzpModule", L"{391909AE-6E09-4913-ACCC-41040E36C2DF}", false, kIUnknown, 1},
    {L"IzpModuleObjects", L"{EF480EB0-E56E-40E2-A9C3-82A190E28754}", false, kIUnknown, 2},
    {L"IzpModuleWindows", L"{1E4218A3-FE60-44CD-973A-AA8C03E565F6}", false, kIUnknown, 2},
    {L"IzpModuleControls", L"{5D4EBDC1-AC2D-488C-B626-F019D3543D0D}", false, kIUnknown, 3},
    {L"IzpModuleOptions", L"{4D85E2F9-A98A-43A3-B418-029403B16030}", false, kIUnknown, 1},
    {L"IzpModuleHidden", L"{A7C3C391-739C-40BE-A713-5D577B2FCF53}", false, kIUnknown, 0},
    {L"IzpModuleSyncInvoker", L"{D6E89633-804A-4510-B662-47C95157BC67}", false, kIUnknown, 1},
    {L"IzpScriptRecorderEventSource", L"{3EB395D3-84C5-4701-A2BB-DB4E7C54986B}", false, kIUnknown, 3},
    {L"IzpModuleEventSink", L"{1919652C-6960-4511-A215-BD65D780F1D4}", false, kIUnknown, 2},
    {L"IzpModuleEvents", L"{43D95E21-0B45-4793-B239-DFBAC0879E75}", false, kIUnknown, 2},
    {L"IkfDisposable", L"{B7FFB1D8-EF94-43BA-B7F6-DCF0881253AB}", false, kIUnknown, 2},
    {L"IkfKeyItem", L"{F3851EB7-0D12-425C-A983-30A86A0A5E64}", false, kIUnknown, 1},
    {L"IkfGlobalObject", L"{41860C53-C862-4B78-978F-19EAF6F316A7}", false, L"IkfKeyItem", 0},
    {L"IkfWaitable", L"{24261669-BF34-46CB-A833-359EF32A670E}", false, kIUnknown, 2},
    {L"IkfWindowSynchronized", L"{640CD361-4333-406C-A888-E5ABF3564115}", false, kIUnknown, 0},
    {L"IkfDirectDispatchMixer", L"{053FE293-83B6-4CE7-B7FF-9456C611A0A6}", false, kIUnknown, 2},
    {L"IzpObject", L"{F4CA8599-783F-4FC2-9179-0D21635F002C}", true, kIDispatch, 6},
    {L"IzpObject2", L"{DDEAB454-DAA6-4661-9E73-6504973BB563}", true, L"IzpObject", 1},
    {L"IzpObjectControl", L"{4084B4EB-EB17-47B8-9867-5AA08824F246}", true, kIDispatch, 12},
    {L"IzpGenericListProperties", L"{05E6AE82-8D47-459C-A9E1-767D45589ED3}", true, kIDispatch, 5},
    {L"IzpGenericComboboxProperties", L"{9D6F66D7-F8AD-43D9-B432-EA3C28B7FD98}", true, kIDispatch, 3},
    {L"IzpGenericTabListProperties", L"{384B7CFF-FFC5-4629-9A96-3E6B5DADB7C9}", true, kIDispatch, 3},
    {L"IzpGenericListDriver", L"{7958D40F-7B1F-48D6-A36C-A83273F30455}", true, kIDispatch, 2},
    {L"IzpGenericComboboxDriver", L"{195586A3-3476-4E4A-8415-00572C342616}", true, kIDispatch, 1},
    {L"IzpGenericTabListDriver", L"{FB7DB3E4-DE3D-43BF-9D91-62C0EF6938A8}", true, kIDispatch, 1},
    // What a bogus instance lists, by role: menu item and radio button, check button, list,
    // combo box, page tab list.
    {L"IzpGenericClickItem", L"{CFCD679E-1DE7-452A-A83A-FD7D142AE85A}", true, kIDispatch, 1},
    {L"IzpGenericCheckBox", L"{4AB8F8C3-3704-4E2A-BCC6-489A990A71F2}", true, kIDispatch, 3},
    {L"IzpGenericList", L"{13489E31-59C4-40F2-B9B9-F5BDF62632FB}", true, kIDispatch, 3},
    {L"IzpGenericCombobox", L"{5F7155DF-DF31-49DA-8D52-448C6DF748C1}", true, kIDispatch, 3},
    {L"IzpGenericTabList", L"{D7D12128-C88E-4001-A7B3-A08D0CE80956}", true, kIDispatch, 3},
    {L"IzpObjectInternal", L"{64121AE0-19E5-4D27-AD92-03EA68437CE5}", false, kIUnknown, 1},
    {L"IzpObjectWithPivotWindow", L"{14EDDAF9-9A8D-4AF4-9FF2-648F6EC45235}", false, kIUnknown, 1},
    {L"IzpObjectLifetime", L"{364F87DC-14F5-4B97-A802-E696653DC61E}", false, kIUnknown, 1},
    {L"IzpObjectDetails", L"{7334F3D2-DC00-4D8F-83E4-AFB478445E34}", false, kIUnknown, 2},
    {L"IzpMethodCallInformation", L"{E214076C-FC85-4758-B21A-42A2DFEBC205}", false, kIUnknown, 5},
    {L"IzpMethodCallInformation2", L"{990E536A-7315-4779-9BF5-E7F245737670}", false, kIUnknown, 2},
    {L"IzpObjectNaming", L"{FDF5BB5B-77A3-41F0-916D-5A4003D2F8C2}", false, kIUnknown, 3},
    {L"IzpNameMappingPropertyInformation", L"{07D375CB-635C-4D18-AF0F-D72A6680D8E8}", false, kIUnknown, 3},
    {L"IzpCustomControl", L"{26B19546-845E-44E4-9847-3EC9F7F34521}", false, kIUnknown, 4},
    {L"IzpBogusInstance", L"{5F484BB8-C053-46D9-A1CA-A5C10474C9A8}", false, kIUnknown, 1},
    {L"IzpObjectBounds", L"{C20B33FF-9244-4252-8A15-570EC6650F44}", false, kIUnknown, 1},
    {L"IzpObjectLeaf", L"{D47379CD-D197-4BE1-BA52-6E62BB8CED8B}", false, kIUnknown, 1},
    {L"IzpObjectControlFloating", L"{E0647AF8-B663-41A8-A60C-D425F443F059}", false, kIUnknown, 1},
    {L"IzpObjectControlTransparent", L"{D87C0909-0CD5-43B0-8A56-923DD85CF6A0}", false, kIUnknown, 1},
    {L"IzpGeneration", L"{D7CF54D7-BC24-450F-9716-87AC040C407A}", false, kIUnknown, 3},
};

void PrintTo(const EngineInterfaceRow& row, std::ostream* out)
{
    *out << Narrow(row.name);
}

// Finds the typed identifier for an interface name, so the member tables do not have to repeat it.
// Rows of the plug-in table without an identifier are passed over, because a wstring cannot be
// made from null.
std::wstring IidOf(Library library, const wchar_t* iface)
{
    if (library == Library::Plugin) {
        for (const TypeRow& row : kPluginTypes)
            if (row.iid && std::wstring(row.name) == iface)
                return row.iid;
    } else {
        for (const EngineInterfaceRow& row : kEngineInterfaces)
            if (std::wstring(row.name) == iface)
                return row.iid;
    }
    ADD_FAILURE() << "no identifier typed for " << testing::PrintToString(std::wstring(iface));
    // The failure has already been recorded, so a well-formed text is returned to let ParseGuid
    // run without adding a second message about its syntax.
    return L"{00000000-0000-0000-0000-000000000000}";
}

class EngineInterface : public testing::TestWithParam<EngineInterfaceRow> {};

TEST_P(EngineInterface, IdentifierKindBase)
{
    const EngineInterfaceRow& row = GetParam();
    ITypeLib* lib = EngineLibrary();
    ASSERT_NE(lib, nullptr);
    Ref<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(ParseGuid(row.iid), info.Out()), S_OK);
    EXPECT_EQ(TypeName(info.Get()), row.name);
    {
        // The inner scope limits this object to the type found by identifier. The name attr is
        // used again below for the vtable half, whose attributes differ for a dual interface.
        TypeAttr attr(info.Get());
        ASSERT_EQ(attr.Result(), S_OK);
        EXPECT_EQ(attr->typekind, row.dual ? TKIND_DISPATCH : TKIND_INTERFACE);
        EXPECT_EQ((attr->wTypeFlags & TYPEFLAG_FDUAL) != 0, row.dual);
    }
    EXPECT_EQ(BaseName(info.Get()), row.base);
    Ref<ITypeInfo> half;
    ASSERT_TRUE(InterfaceHalf(info.Get(), half));
    // For a dual interface the function count must come from this half, which leaves inherited
    // functions out: IzpObject2 counts 1 here, although it also inherits the six of IzpObject.
    TypeAttr attr(half.Get());
    ASSERT_EQ(attr.Result(), S_OK);
    EXPECT_EQ(attr->cFuncs, row.functions);
}

INSTANTIATE_TEST_SUITE_P(Table, EngineInterface, testing::ValuesIn(kEngineInterfaces),
                         [](const testing::TestParamInfo<EngineInterfaceRow>& info) {
                             return Label({info.param.name});
                         });

// ---------------------------------------------------------------------------------------------
// The library describes the vtables that the C++ declarations have: a DISPID invoked through
// the library's type information reaches the C++ method.

// An object that lives for the whole program: counts nothing and answers no other interface.
template <class Interface>
class StaticObject : public Interface {
public:
    // COM requires the out pointer to be set to null when an interface is refused, so that a
    // caller does not go on to use an uninitialised pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed non-zero counts, because the objects are globals: they are not created with new, and
    // no call to Release may destroy them.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Returns a number that no other test object uses, so the value that arrives proves which method
// was called. The interface derives directly from IUnknown, so its getter lies in the first slot
// after IUnknown's three.
class Identifier : public StaticObject<IzpMSAATreeItemIdentifier> {
public:
    HRESULT STDMETHODCALLTYPE get_ObjectIdentifier(VARIANT* value) override
    {
        V_VT(value) = VT_I4;
        V_I4(value) = 41;
        return S_OK;
    }
};

class GroupIndex : public StaticObject<IzpMSAATreeItemIdentifier2> {
public:
    HRESULT STDMETHODCALLTYPE get_ObjectGroupIndex(VARIANT* value) override
    {
        V_VT(value) = VT_I4;
        V_I4(value) = 42;
        return S_OK;
    }
};

// The four getters return different numbers, so a call that lands on a neighbouring slot is
// noticed: Height must give 46, and one slot earlier would give 45.
class Location : public StaticObject<IzpLocation> {
public:
    // The IDispatch methods are stubs because the class must implement them to be instantiated.
    // DispInvoke gets the type information from the test and calls the getter through the vtable,
    // so it does not need the object's own dispatch methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // The comma operator stores the value first and then makes S_OK the return value.
    HRESULT STDMETHODCALLTYPE get_SLeft(LONG* value) override { return *value = 43, S_OK; }
    HRESULT STDMETHODCALLTYPE get_STop(LONG* value) override { return *value = 44, S_OK; }
    HRESULT STDMETHODCALLTYPE get_Width(LONG* value) override { return *value = 45, S_OK; }
    HRESULT STDMETHODCALLTYPE get_Height(LONG* value) override { return *value = 46, S_OK; }
};

// Defined before kInvokes, which keeps their addresses, and at namespace scope so that the
// pointers stay valid as long as the tests run.
Identifier gIdentifier;
GroupIndex gGroupIndex;
Location gLocation;

struct InvokeRow {
    const wchar_t* label;
    const wchar_t* iid;
    // The type is lost here, so the pointer has to be converted to exactly the interface that iid
    // names before it becomes void*. The rows do this with a static_cast; DispInvoke has no means
    // of noticing a wrong pointer and would call through whatever table it finds.
    void* object;  // the interface pointer DispInvoke calls through
    DISPID id;
    LONG expected;
};

// Covers both kinds of layout: two interfaces directly on IUnknown, and one with IDispatch in
// between, probed at its first and last getter. If the library and the C++ declaration disagreed
// about the slots, the numbers would differ or the call would fail.
const InvokeRow kInvokes[] = {
    {L"ObjectIdentifier", L"{2B717EBA-1423-408D-8164-0AAE8C7BE83E}", static_cast<IzpMSAATreeItemIdentifier*>(&gIdentifier), 0x00100100, 41},
    {L"ObjectGroupIndex", L"{3F83D84D-C546-431D-A6DA-2853F66DE60C}", static_cast<IzpMSAATreeItemIdentifier2*>(&gGroupIndex), 0x00100101, 42},
    {L"SLeft", L"{B79FFA29-0D21-4A59-8A90-4BE14AE47B24}", static_cast<IzpLocation*>(&gLocation), 0x01374C16, 43},
    {L"Height", L"{B79FFA29-0D21-4A59-8A90-4BE14AE47B24}", static_cast<IzpLocation*>(&gLocation), 0x0137395A, 46},
};

void PrintTo(const InvokeRow& row, std::ostream* out)
{
    *out << Narrow(row.label);
}

class Invoke : public testing::TestWithParam<InvokeRow> {};

// DispInvoke looks up the DISPID in the type information, takes the vtable offset and calling
// details from there, and calls the C++ method on the object. The number that comes back thus
// confirms that the type library and the compiled declaration agree.
TEST_P(Invoke, ReachesTheVtable)
{
    const InvokeRow& row = GetParam();
    ITypeLib* lib = PluginLibrary();
    ASSERT_NE(lib, nullptr);
    Ref<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(ParseGuid(row.iid), info.Out()), S_OK);
    DISPPARAMS none = {};
    VARIANT result;
    // The VARIANT must be initialised before it is passed as the place for the result, since its
    // contents are otherwise undefined.
    VariantInit(&result);
    EXCEPINFO exception = {};
    UINT badArgument = 0;
    ASSERT_EQ(DispInvoke(row.object, info.Get(), row.id, DISPATCH_PROPERTYGET, &none, &result, &exception, &badArgument), S_OK);
    // The type is asserted first because V_I4 reads a union member that is meaningful only for
    // VT_I4. A VARIANT of this type owns no memory, so it is not cleared afterwards.
    ASSERT_EQ(V_VT(&result), VT_I4);
    EXPECT_EQ(V_I4(&result), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Invoke, testing::ValuesIn(kInvokes),
                         [](const testing::TestParamInfo<InvokeRow>& info) { return Label({info.param.label}); });

}  // namespace
