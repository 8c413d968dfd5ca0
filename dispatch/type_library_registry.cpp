#include "dispatch/type_library_registry.h"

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

// Appends the member ids of the functions and variables of info and of every interface it
// implements. Descriptions that cannot be read are passed over.
void CollectMemberIds(ITypeInfo* info, std::vector<MEMBERID>& members, int depth)
{
    TYPEATTR* attributes = nullptr;
    if (depth < 0 || FAILED(info->GetTypeAttr(&attributes))) return;
    const WORD functions = attributes->cFuncs;
    const WORD variables = attributes->cVars;
    const WORD bases = attributes->cImplTypes;
    info->ReleaseTypeAttr(attributes);
    for (WORD i = 0; i < functions; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function))) continue;
        const MEMBERID id = function->memid;
        info->ReleaseFuncDesc(function);
        members.push_back(id);
    }
    for (WORD i = 0; i < variables; ++i) {
        VARDESC* variable = nullptr;
        if (FAILED(info->GetVarDesc(i, &variable))) continue;
        const MEMBERID id = variable->memid;
        info->ReleaseVarDesc(variable);
        members.push_back(id);
    }
    for (WORD i = 0; i < bases; ++i) {
        HREFTYPE reference = 0;
        ComPtr<ITypeInfo> base;
        if (FAILED(info->GetRefTypeOfImplType(i, &reference)) || FAILED(info->GetRefTypeInfo(reference, base.Put()))) {
            continue;
        }
        CollectMemberIds(base.Get(), members, depth - 1);
    }
    // The interface half of a dual interface, which the dispatch half may hand calls to.
    HREFTYPE dual = 0;
    ComPtr<ITypeInfo> interfaceHalf;
    if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &dual)) && SUCCEEDED(info->GetRefTypeInfo(dual, interfaceHalf.Put())) &&
        interfaceHalf.Get() != info) {
        CollectMemberIds(interfaceHalf.Get(), members, depth - 1);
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
    Registry& r = TheRegistry();
    CsLock hold(r.lock);
    ComPtr<ITypeLib> library;
    const HRESULT hr = LoadTypeLib(path, library.Put());
    if (FAILED(hr)) return hr;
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
        CollectMemberIds(cell->typeInfo, cell->members, kMaxBaseDepth);
        std::sort(cell->members.begin(), cell->members.end());
        cell->membersKnown = true;
    } catch (...) {
        // Without the list every call is offered to the type information, as before.
        cell->members.clear();
    }
    Registry& r = TheRegistry();
    CsLock hold(r.lock);
    try {
        r.cells.reserve(r.cells.size() + 1);
    } catch (...) {
        cell->typeInfo->Release();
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
    }
}

}  // namespace zpOpenAppHook
