#pragma once
// The process-wide type-library registry: the loaded type libraries (the plug-in's own, then
// the engine's), a cache from interface identifier to type information, and the cells that
// the multi-interface dispatch of each class shares.

#include <oaidl.h>

#include <algorithm>
#include <vector>

namespace zpOpenAppHook {

// One ITypeInfo reference shared by every object of one dispatch instantiation; emptied by
// ReleaseAllTypeInfo, freed at static destruction.
struct TypeInfoCell {
    ITypeInfo* typeInfo;
    // The member ids that the type information declares, itself and through the interfaces it
    // implements, sorted; read-only after creation. A call of any other id cannot be served
    // by it, so the multi-interface dispatch passes over it without invoking.
    std::vector<MEMBERID> members;
    bool membersKnown = false;

    bool MayServe(MEMBERID id) const noexcept
    {
        return !membersKnown || std::binary_search(members.begin(), members.end(), id);
    }
};

// Loads a type library (or a module that carries one) and appends it. The HRESULT of loading.
HRESULT AddTypeLibrary(const wchar_t* path) noexcept;
// S_OK with an owned reference, or TYPE_E_ELEMENTNOTFOUND with null.
HRESULT GetTypeInfoOfIID(REFIID iid, ITypeInfo** out) noexcept;
HRESULT CreateTypeInfoCell(REFIID iid, TypeInfoCell** out) noexcept;
// Releases every cached type information, every library and the content of every cell.
void ReleaseAllTypeInfo() noexcept;

}  // namespace zpOpenAppHook
