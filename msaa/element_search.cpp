#include "msaa/element_search.h"

#include <utility>
#include <vector>

#include "base/automation.h"
#include "base/hresult.h"
#include "base/seh_guard.h"
#include "msaa/children.h"
#include "msaa/guarded_reads.h"

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

bool MSAAFindByRole(IAccessible* start, LONG role, ComPtr<IAccessible>& foundObject, LONG& foundChildId,
                    bool testStart, int depth)
{
    if (depth == 0 || !start) return false;
    if (testStart && MSAAGetRole(CHILDID_SELF, start) == role) {
        foundObject = ComPtr<IAccessible>(start);
        foundChildId = CHILDID_SELF;
        return true;
    }
    std::vector<ScopedVariant> entries;
    MSAAGetChildren(start, entries);
    for (const ScopedVariant& entry : entries) {
        const VARIANT& value = entry.Get();
        if (value.vt != VT_I4 && value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) continue;
        ComPtr<IAccessible> child;
        LONG childId = CHILDID_SELF;
        if (!MSAAResolveChildEntry(start, value, true, child, childId)) continue;
        if (MSAAGetRole(childId, child.Get()) == role) {
            foundObject = std::move(child);
            foundChildId = childId;
            return true;
        }
        if (childId == CHILDID_SELF && MSAAFindByRole(child.Get(), role, foundObject, foundChildId, true, depth - 1))
            return true;
    }
    return false;
}

namespace {

// Reading order: above, or level and to the left.
bool ComesBefore(const MSAALocation& sibling, const MSAALocation& own) noexcept
{
    return sibling.top < own.top || (sibling.top == own.top && sibling.left < own.left);
}

// A provider fault in any call of the walk makes the whole answer -1. The reads are guarded
// one by one (each guarded body holds only plain data), so everything the walk owns is still
// released normally.
struct GuardedWalk {
    bool faulted = false;

    template <class F>
    bool Run(F call) noexcept
    {
        if (!faulted && !BaseKF::Guarded(std::move(call))) faulted = true;
        return !faulted;
    }
};

bool ParentOf(IAccessible* object, LONG childId, ComPtr<IAccessible>& parent, GuardedWalk& walk)
{
    if (childId != CHILDID_SELF) {
        parent = ComPtr<IAccessible>(object);
        return true;
    }
    IDispatch* container = nullptr;
    HRESULT hr = E_FAIL;
    if (!walk.Run([&] { hr = object->get_accParent(&container); })) return false;
    const ComPtr<IDispatch> held = ComPtr<IDispatch>::Attach(container);
    if (FAILED(hr) || !held) return false;
    IAccessible* accessible = nullptr;
    if (!walk.Run([&] { held->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&accessible)); })) return false;
    parent = ComPtr<IAccessible>::Attach(accessible);
    return bool(parent);
}

// The sibling an entry stands for, without asking the parent for an object.
bool SiblingOf(IAccessible* parent, const VARIANT& entry, ComPtr<IAccessible>& sibling, LONG& siblingId,
               GuardedWalk& walk)
{
    siblingId = CHILDID_SELF;
    if (entry.vt != VT_DISPATCH && entry.vt != VT_UNKNOWN) {
        sibling = ComPtr<IAccessible>(parent);
        siblingId = entry.lVal;
        return true;
    }
    IUnknown* unknown = entry.vt == VT_DISPATCH ? entry.pdispVal : entry.punkVal;
    if (!unknown) return false;
    IAccessible* accessible = nullptr;
    if (!walk.Run([&] { unknown->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&accessible)); }))
        return false;
    sibling = ComPtr<IAccessible>::Attach(accessible);
    return bool(sibling);
}

LONG ControlIndex(IAccessible* object, LONG childId, LONG roleFilter)
{
    MSAALocation own;
    if (!MSAAGetLocation(childId, object, own) || own.Empty()) return -1;
    GuardedWalk walk;
    ComPtr<IAccessible> parent;
    if (!ParentOf(object, childId, parent, walk)) return -1;
    std::vector<ScopedVariant> entries;
    if (!MSAAGetChildrenGuarded(parent.Get(), entries)) return -1;
    LONG count = 0;
    for (const ScopedVariant& entry : entries) {
        ComPtr<IAccessible> sibling;
        LONG siblingId = CHILDID_SELF;
        if (!SiblingOf(parent.Get(), entry.Get(), sibling, siblingId, walk)) {
            if (walk.faulted) return -1;
            continue;
        }
        if (roleFilter != -1 && MSAAGetRole(siblingId, sibling.Get()) != roleFilter) continue;
        MSAALocation location;
        if (!MSAAGetLocation(siblingId, sibling.Get(), location) || location.Empty()) continue;
        if (ComesBefore(location, own)) ++count;
    }
    return count;
}

}  // namespace

LONG MSAAGetControlIndex(IAccessible* object, LONG childId, LONG roleFilter) noexcept
{
    if (!object) return -1;
    return BaseKF::ValueBoundary(-1L, [&] { return ControlIndex(object, childId, roleFilter); });
}
