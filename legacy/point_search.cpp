/*
 * Finds the smallest accessible element under a screen point by recursion. From follows the
 * provider's hit test from object to object until an answer repeats the object asked or names a
 * child id, then hands that hit to SmallestChild. SmallestChild, SmallestAmong and DeeperThan call
 * one another to walk down the child lists. The area to beat travels by reference as best, so a
 * find deep down also sets the bar for the siblings that follow.
 */
#include "legacy/point_search.h"

#include <optional>
#include <vector>

#include "base/automation.h"
#include "legacy/msaa_object.h"
#include "legacy/msaa_object_control.h"
#include "legacy/msaa_services.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"

using namespace zpMSAA;

namespace zpMSAAHook {

namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

// Providers hand out objects of their own choosing: every descent is bounded.
constexpr int kDeepestSearch = 32;

struct Hit {
    ComPtr<IAccessible> object;
    LONG childId = CHILDID_SELF;
};

bool IsWindowOrClient(IAccessible* object) noexcept
{
    const LONG role = MSAAGetRole(CHILDID_SELF, object);
    return role == ROLE_SYSTEM_WINDOW || role == ROLE_SYSTEM_CLIENT;
}

bool Contains(const MSAALocation& r, POINT p) noexcept
{
    // PtInRect leaves out the right and bottom edges: left 10 and width 5 cover x from 10 to 14,
    // and a width or height of zero covers no point.
    const RECT rect{r.left, r.top, r.left + r.width, r.top + r.height};
    return PtInRect(&rect, p) != FALSE;
}

LONG AreaOf(const MSAALocation& r) noexcept { return r.width * r.height; }

bool SameFingerprint(IAccessible* a, BSTR fingerprint)
{
    // Texts are compared, not pointers, since a provider may hand out a new COM object for the
    // same element.
    const UniqueBstr other = ComputeFingerprint(a, CHILDID_SELF);
    return VarBstrCmp(other.Get(), fingerprint, LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
}

class PointSearch {
public:
    PointSearch(HWND pivot, POINT point) : pivot_(pivot), point_(point) {}

    // The hit test's element, inside its location and refined by the smallest child. When the
    // provider answers with another object, the search from that object decides, also when it
    // finds nothing.
    std::optional<Hit> From(IAccessible* object, int depth)
    {
        // Depths 0 to 32 may run, 33 ends the search. The hit test chain and the child descent
        // draw on the same count.
        if (depth > kDeepestSearch) return std::nullopt;
        ScopedVariant answer;
        if (MSAACallHitTest(object, point_.x, point_.y, answer.Receive()) != S_OK) return std::nullopt;
        Hit hit;
        if (answer.Type() == VT_I4) {
            hit = Hit{ComPtr<IAccessible>(object), answer.Get().lVal};
        } else if (answer.Type() == VT_DISPATCH) {
            hit.object = MSAAGuardedAs<IAccessible>(answer.Get().pdispVal);
            if (!hit.object) return std::nullopt;
            // A provider that answers with the object itself (by what it shows) ends the descent.
            const UniqueBstr own = ComputeFingerprint(object, CHILDID_SELF);
            if (!SameFingerprint(hit.object.Get(), own.Get())) return From(hit.object.Get(), depth + 1);
        } else {
            return std::nullopt;
        }
        MSAALocation location;
        if (!MSAAGetLocation(hit.childId, hit.object.Get(), location) || !Contains(location, point_)) {
            return std::nullopt;
        }
        // Finding no smaller child is no failure: the hit itself then stands, also when the depth
        // limit cut the descent short.
        if (std::optional<Hit> smaller = SmallestChild(hit, depth)) return smaller;
        return hit;
    }

    std::optional<Hit> SmallestChild(const Hit& at, int depth)
    {
        if (depth > kDeepestSearch) return std::nullopt;
        LONG best = -1;
        // The child id of the hit plays no part: a hit on child 3 searches the child list of the
        // object that owns it, siblings included.
        if (std::optional<Hit> found = SmallestAmong(at.object.Get(), best, depth)) return found;
        // DeeperThan turns windows and client areas away, so they come here only from From, and
        // the second search over the parent's client area does not start again from within itself.
        if (!IsWindowOrClient(at.object.Get())) return std::nullopt;
        CzpMSAAServices& services = MSAAServices();
        const HWND window = services.WindowFromAccessible(at.object.Get(), pivot_);
        const HWND parent = window ? GetParent(window) : nullptr;
        if (!parent) return std::nullopt;
        const auto client = services.AccessibleFromWindow(parent, OBJID_CLIENT).As<IAccessible>();
        if (!client) return std::nullopt;
        best = -1;
        return SmallestAmong(client.Get(), best, depth);
    }

    // The child of parent under the point with the smallest area (the first of equal ones),
    // or the smaller element below it.
    std::optional<Hit> SmallestAmong(IAccessible* parent, LONG& best, int depth)
    {
        std::vector<ScopedVariant> children;
        MSAAServices().GetChildren(parent, pivot_, children);
        std::optional<Hit> candidate;
        for (const ScopedVariant& child : children) {
            Hit hit;
            if (child.Type() == VT_I4) {
                hit = Hit{ComPtr<IAccessible>(parent), child.Get().lVal};
                if (MSAAGetState(hit.childId, parent) & STATE_SYSTEM_INVISIBLE) continue;
            } else if (child.Type() == VT_DISPATCH) {
                hit.object = MSAAGuardedAs<IAccessible>(child.Get().pdispVal);
                if (!hit.object) continue;
            } else {
                continue;
            }
            MSAALocation location;
            if (!MSAAGetLocation(hit.childId, hit.object.Get(), location)) continue;
            const LONG area = AreaOf(location);
            // best is -1 until a child is accepted. With areas 400, 200 and 200 the second child
            // wins, since an equal area does not displace it.
            if (!Contains(location, point_) || (best != -1 && area >= best)) continue;
            best = area;
            candidate = hit;
            // DeeperThan lowers best as well: if a child of 400 holds an element of 50, a later
            // sibling of 200 is passed over.
            if (std::optional<Hit> deeper = DeeperThan(hit, parent, best, depth)) candidate = deeper;
        }
        return candidate;
    }

    // A smaller element below a child that is neither a window nor a client area.
    std::optional<Hit> DeeperThan(const Hit& hit, IAccessible* parent, LONG& best, int depth)
    {
        ComPtr<IAccessible> object = hit.object;
        // A child id may stand for an object of its own, which must be fetched before its children
        // can be listed; an id without one ends the descent here.
        if (hit.childId != CHILDID_SELF) {
            ComPtr<IDispatch> child;
            MSAACallGetChild(parent, hit.childId, child);
            object = MSAAGuardedAs<IAccessible>(child.Get());
        }
        if (!object || IsWindowOrClient(object.Get())) return std::nullopt;
        std::optional<Hit> deeper = SmallestChild(Hit{object, CHILDID_SELF}, depth + 1);
        if (!deeper) return std::nullopt;
        MSAALocation location;
        // The hit carries no area, so its location is read again. An element as large as the child
        // just accepted does not replace it.
        if (!MSAAGetLocation(deeper->childId, deeper->object.Get(), location) || AreaOf(location) >= best) {
            return std::nullopt;
        }
        best = AreaOf(location);
        return deeper;
    }

    const HWND pivot_;
    const POINT point_;
};

}  // namespace

ComPtr<IzpMSAAObject> FindLegacyObjectAt(IzpModule* module, IAccessible* object, HWND pivot, HWND elementWindow,
                                         POINT point)
{
    std::optional<Hit> hit = PointSearch(pivot, point).From(object, 0);
    if (!hit) return nullptr;
    return CreateFoundObject(module, hit->object.Get(), hit->childId, elementWindow);
}

}  // namespace zpMSAAHook
