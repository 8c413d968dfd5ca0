#pragma once
// The process-wide type-library registry: the loaded type libraries (the plug-in's own, then
// the engine's), a cache from interface identifier to type information, and the cells that
// the multi-interface dispatch of each class shares.

#include <oaidl.h>

#include <algorithm>
#include <vector>

namespace zpOpenAppHook {

// A member id and the description that declares it, one reference of its own (null once the
// type information is released).
struct DeclaredMember {
    MEMBERID id;
    ITypeInfo* description;
};

// One ITypeInfo reference shared by every object of one dispatch instantiation; emptied by
// ReleaseAllTypeInfo, freed at static destruction.
struct TypeInfoCell {
    ITypeInfo* typeInfo;
    // The member ids that the type information declares, itself and through the interfaces it
    // implements, sorted; read-only after creation. A call of any other id cannot be served
    // by it, so the multi-interface dispatch passes over it without invoking. Each is invoked
    // through the interface form that declares it: the platform's dispatch of a dual
    // interface's dispatch form, or of a derived interface, would look that form up on every
    // call.
    std::vector<DeclaredMember> members;
    bool membersKnown = false;

    bool MayServe(MEMBERID id) const noexcept { return !membersKnown || Find(id); }

    // Where the description to invoke the member through is held (typeInfo when the members
    // are not known); null when the member is not declared. The slot is emptied at release.
    ITypeInfo* const* InvokeSlot(MEMBERID id) const noexcept
    {
        if (!membersKnown) return &typeInfo;
        const DeclaredMember* member = Find(id);
        return member ? &member->description : nullptr;
    }

private:
    const DeclaredMember* Find(MEMBERID id) const noexcept
    {
        auto found = std::lower_bound(members.begin(), members.end(), id,
                                      [](const DeclaredMember& m, MEMBERID wanted) { return m.id < wanted; });
        return found != members.end() && found->id == id ? &*found : nullptr;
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
