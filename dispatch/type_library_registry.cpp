#include "dispatch/type_library_registry.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "base/com_ptr.h"
#include "base/critical_section.h"

namespace zpOpenAppHook {
namespace {

using BaseKF::ComPtr;
using BaseKF::CsLock;

// Interfaces derive from a handful of bases at most; the bound only stops a malformed library.
constexpr int kMaxBaseDepth = 16;

// The interface half of a dual interface's dispatch description; null for any other
// description.
ComPtr<ITypeInfo> InterfaceHalf(ITypeInfo* info)
{
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return nullptr;
    const bool dispatchHalf = attributes->typekind == TKIND_DISPATCH;
    info->ReleaseTypeAttr(attributes);
    if (!dispatchHalf) return nullptr;
    HREFTYPE dual = 0;
    ComPtr<ITypeInfo> half;
    if (FAILED(info->GetRefTypeOfImplType(-1, &dual)) || FAILED(info->GetRefTypeInfo(dual, half.Put())) ||
        half.Get() == info)
        return nullptr;
    return half;
}

// Appends the members of the functions and variables of info and of every interface it
// implements, each with the description that declares it (one reference each). Descriptions
// that cannot be read are passed over.
void CollectMembers(ITypeInfo* info, std::vector<DeclaredMember>& members, int depth)
{
    TYPEATTR* attributes = nullptr;
    if (depth < 0 || FAILED(info->GetTypeAttr(&attributes))) return;
    const WORD functions = attributes->cFuncs;
    const WORD variables = attributes->cVars;
    const WORD bases = attributes->cImplTypes;
    info->ReleaseTypeAttr(attributes);
    const auto add = [&](MEMBERID id) {
        members.reserve(members.size() + 1);
        info->AddRef();
        members.push_back(DeclaredMember{id, info});
    };
    // The interface half of a dual interface first: calls through it go straight to the
    // vtable, where the dispatch half would look the interface half up on every call.
    if (const ComPtr<ITypeInfo> half = InterfaceHalf(info)) CollectMembers(half.Get(), members, depth - 1);
    for (WORD i = 0; i < functions; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function))) continue;
        const MEMBERID id = function->memid;
        info->ReleaseFuncDesc(function);
        add(id);
    }
    for (WORD i = 0; i < variables; ++i) {
        VARDESC* variable = nullptr;
        if (FAILED(info->GetVarDesc(i, &variable))) continue;
        const MEMBERID id = variable->memid;
        info->ReleaseVarDesc(variable);
        add(id);
    }
    for (WORD i = 0; i < bases; ++i) {
        HREFTYPE reference = 0;
        ComPtr<ITypeInfo> base;
        if (FAILED(info->GetRefTypeOfImplType(i, &reference)) || FAILED(info->GetRefTypeInfo(reference, base.Put()))) {
            continue;
        }
        CollectMembers(base.Get(), members, depth - 1);
    }
}

void ReleaseMembers(std::vector<DeclaredMember>& members) noexcept
{
    for (DeclaredMember& member : members) {
        auto* info =
            static_cast<ITypeInfo*>(InterlockedExchangePointer(reinterpret_cast<void**>(&member.description), nullptr));
        if (info) info->Release();
    }
}

struct IidLess {
    bool operator()(const IID& a, const IID& b) const noexcept { return memcmp(&a, &b, sizeof(IID)) < 0; }
};

// Every member is guarded by lock. Cells are read without it by the dispatch objects that
// point at them (see ReleaseAllTypeInfo).
struct Registry {
    BaseKF::CriticalSection lock;
    std::vector<ComPtr<ITypeLib>> libraries;
    std::map<IID, ComPtr<ITypeInfo>, IidLess> cache;
    std::vector<std::unique_ptr<TypeInfoCell>> cells;

    ~Registry()
    {
        for (auto& cell : cells) {
            if (ITypeInfo* info = cell->typeInfo) info->Release();
            ReleaseMembers(cell->members);
        }
    }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Builds the registry during static initialisation, before any thread can race for it.
[[maybe_unused]] Registry& g_builtAtStart = TheRegistry();

HRESULT LookUp(Registry& r, REFIID iid, ITypeInfo** out)
{
    auto cached = r.cache.find(iid);
    if (cached != r.cache.end()) {
        cached->second.CopyTo(out);
        return S_OK;
    }
    for (const auto& library : r.libraries) {
        ComPtr<ITypeInfo> info;
        if (SUCCEEDED(library->GetTypeInfoOfGuid(iid, info.Put())) && info) {
            info.CopyTo(out);
            r.cache.emplace(iid, std::move(info));
            return S_OK;
        }
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

}  // namespace

HRESULT AddTypeLibrary(const wchar_t* path) noexcept
{
    // Loaded outside the lock: the load may go through the loader. Libraries are appended in
    // the order their loads end (the plug-in's own before the engine's, which are added one
    // after the other), which decides where an interface is looked up first.
    ComPtr<ITypeLib> library;
    const HRESULT hr = LoadTypeLib(path, library.Put());
    if (FAILED(hr)) return hr;
    Registry& r = TheRegistry();
    CsLock hold(r.lock);
    try {
        r.libraries.push_back(std::move(library));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return hr;
}

HRESULT GetTypeInfoOfIID(REFIID iid, ITypeInfo** out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    Registry& r = TheRegistry();
    CsLock hold(r.lock);
    try {
        return LookUp(r, iid, out);
    } catch (...) {
        if (*out) (*out)->Release();
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
}

HRESULT CreateTypeInfoCell(REFIID iid, TypeInfoCell** out) noexcept
{
    if (!out) return E_POINTER;
    *out = nullptr;
    auto cell = std::unique_ptr<TypeInfoCell>(new (std::nothrow) TypeInfoCell{nullptr});
    if (!cell) return E_OUTOFMEMORY;
    const HRESULT hr = GetTypeInfoOfIID(iid, &cell->typeInfo);
    if (FAILED(hr)) return hr;
    try {
        CollectMembers(cell->typeInfo, cell->members, kMaxBaseDepth);
        // The first declaration found, the most derived one, serves the member.
        std::stable_sort(cell->members.begin(), cell->members.end(),
                         [](const DeclaredMember& a, const DeclaredMember& b) { return a.id < b.id; });
        std::vector<DeclaredMember> kept, dropped;
        for (const DeclaredMember& member : cell->members)
            (kept.empty() || kept.back().id != member.id ? kept : dropped).push_back(member);
        cell->members = std::move(kept);
        ReleaseMembers(dropped);
        cell->membersKnown = true;
    } catch (...) {
        // Without the list every call is offered to the type information, as before.
        ReleaseMembers(cell->members);
        cell->members.clear();
    }
    Registry& r = TheRegistry();
    CsLock hold(r.lock);
    try {
        r.cells.reserve(r.cells.size() + 1);
    } catch (...) {
        cell->typeInfo->Release();
        ReleaseMembers(cell->members);
        return E_OUTOFMEMORY;
    }
    *out = cell.get();
    r.cells.push_back(std::move(cell));
    return hr;
}

void ReleaseAllTypeInfo() noexcept
{
    Registry& r = TheRegistry();
    CsLock hold(r.lock);
    r.cache.clear();
    r.libraries.clear();
    // Runs at detach, when no call is in flight; the exchange keeps a late reader from seeing
    // a pointer that is being released.
    for (auto& cell : r.cells) {
        auto* info = static_cast<ITypeInfo*>(InterlockedExchangePointer(reinterpret_cast<void**>(&cell->typeInfo), nullptr));
        if (info) info->Release();
        ReleaseMembers(cell->members);
    }
}

}  // namespace zpOpenAppHook
