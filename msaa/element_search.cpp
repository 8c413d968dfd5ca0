#include "msaa/element_search.h"

#include <limits>
#include <utility>
#include <vector>

#include "base/automation.h"
#include "base/hresult.h"
#include "base/seh_guard.h"
#include "base/visited_set.h"
#include "msaa/children.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"

namespace zpMSAA {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

namespace {

// A child id entry is the object the parent hands out for it, or else the simple element;
// an object entry must answer IAccessible; anything else is no child.
bool ChildOfEntry(IAccessible* parent, const VARIANT& entry, ComPtr<IAccessible>& child, LONG& childId)
{
    childId = CHILDID_SELF;
    LONG id = CHILDID_SELF;
    if (MSAAChildIdOfEntry(entry, id)) {
        ComPtr<IDispatch> dispatch;
        if (SUCCEEDED(MSAACallGetChild(parent, id, dispatch)) && dispatch)
            child = MSAAGuardedAs<IAccessible>(dispatch.Get());
        if (child) return true;
        child = ComPtr<IAccessible>(parent);
        childId = id;
        return true;
    }
    if (entry.vt != VT_DISPATCH && entry.vt != VT_UNKNOWN) return false;
    child = MSAAGuardedAs<IAccessible>(entry.vt == VT_DISPATCH ? entry.pdispVal : entry.punkVal);
    return bool(child);
}


// How deep below each object met so far the search has looked. An object met again (one that
// lists itself, an ancestor, or an object listed before) is searched again only when there is
// now more depth left below it than before: so the search ends on every structure, and on an
// acyclic one it finds what the depth-first search over every path finds.
using Explored = BaseKF::VisitedSet<IAccessible, int>;

constexpr int kUnlimited = std::numeric_limits<int>::max();

int Below(int depth) noexcept { return depth == kUnlimited ? kUnlimited : depth - 1; }

// True when the object is to be searched to that depth; it then counts as searched so deep.
bool NeedsSearch(Explored& explored, IAccessible* object, int depth)
{
    if (explored.Insert(object, depth)) return true;
    int* searched = explored.Find(object);
    if (!searched || *searched >= depth) return false;
    *searched = depth;
    return true;
}

bool FindByRole(IAccessible* start, LONG role, ComPtr<IAccessible>& foundObject, LONG& foundChildId, bool testStart,
                int depth, Explored& explored)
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
        ComPtr<IAccessible> child;
        LONG childId = CHILDID_SELF;
        if (!ChildOfEntry(start, entry.Get(), child, childId)) continue;
        if (childId == CHILDID_SELF && !NeedsSearch(explored, child.Get(), Below(depth))) continue;
        if (MSAAGetRole(childId, child.Get()) == role) {
            foundObject = std::move(child);
            foundChildId = childId;
            return true;
        }
        if (childId == CHILDID_SELF &&
            FindByRole(child.Get(), role, foundObject, foundChildId, true, Below(depth), explored))
            return true;
    }
    return false;
}

}  // namespace

bool MSAAFindByRole(IAccessible* start, LONG role, ComPtr<IAccessible>& foundObject, LONG& foundChildId,
                    bool testStart, int depth)
{
    if (depth < 0) depth = kUnlimited;
    Explored explored;
    explored.Insert(start, depth);
    return FindByRole(start, role, foundObject, foundChildId, testStart, depth, explored);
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
        if (!MSAAChildIdOfEntry(entry, siblingId)) return false;
        sibling = ComPtr<IAccessible>(parent);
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
    if (!MSAAGetChildren(parent.Get(), entries)) return -1;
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

}  // namespace zpMSAA
