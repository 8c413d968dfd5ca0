/*
 * Finds the object under a screen point by walking down the engine's object tree.
 * FindEngineObjectAt gets the module interfaces from the start object; then Search and SearchBelow
 * call each other: SearchBelow picks one candidate among the children by layer and area, and
 * Search repeats this below the candidate. One memo per call, keyed by COM identity, ends cycles
 * and spares repeated searches. The helpers turn a missing interface or a failed call into null,
 * false or 0, so that one unhelpful object does not stop the walk.
 */
#include "plugin/services/engine_object_search.h"

#include <optional>

#include "base/automation.h"
#include "base/visited_set.h"
#include "zpOpenAppServices.h"

namespace zpOpenAppHook {
namespace {

using BaseKF::ComPtr;

// Both interfaces come from the module of the start object and serve the whole walk;
// FindEngineObjectAt lets no search begin unless both are present.
struct EngineModule {
    ComPtr<IzpModuleObjects> objects;
    ComPtr<IzpModuleWindows> windows;
};

template <class T>
ComPtr<T> Query(IUnknown* object) noexcept
{
    // Stays null for a null object and for one that lacks the interface, so callers test only the
    // result.
    ComPtr<T> result;
    if (object) object->QueryInterface(__uuidof(T), result.PutVoid());
    return result;
}

// With visibleOnly, the object must also say that it is visible.
bool ReadBounds(IUnknown* object, bool visibleOnly, RECT* bounds) noexcept
{
    // This interface takes precedence: once an object has it, a failure here is final and
    // IzpObjectControl is not tried. The caller's bounds are written only on success.
    if (auto objectBounds = Query<IzpObjectBounds>(object)) {
        VARIANT_BOOL visible = VARIANT_FALSE;
        RECT rect{};
        if (FAILED(objectBounds->GetBounds(visibleOnly ? &visible : nullptr, &rect))) return false;
        if (visibleOnly && visible != VARIANT_TRUE) return false;
        *bounds = rect;
        return true;
    }
    if (auto control = Query<IzpObjectControl>(object)) {
        if (visibleOnly) {
            VARIANT_BOOL visible = VARIANT_FALSE;
            if (FAILED(control->get_Visible(&visible)) || visible != VARIANT_TRUE) return false;
        }
        // The control gives a position and a size, turned into edges below: left 100, top 50,
        // width 30 and height 20 become the rectangle 100, 50, 130, 70.
        long left = 0, top = 0;
        unsigned long width = 0, height = 0;
        if (FAILED(control->get_ScreenLeft(&left)) || FAILED(control->get_ScreenTop(&top)) ||
            FAILED(control->get_Width(&width)) || FAILED(control->get_Height(&height))) {
            return false;
        }
        *bounds = RECT{left, top, left + static_cast<LONG>(width), top + static_cast<LONG>(height)};
        return true;
    }
    return false;
}

LONGLONG Area(const RECT& r) noexcept
{
    // Widened before the multiplication: 70000 by 70000 is 4,900,000,000, too large for a 32-bit
    // LONG.
    return LONGLONG(r.right - r.left) * LONGLONG(r.bottom - r.top);
}

// The plain bounds' area, for the comparison of a candidate found inside another object.
std::optional<LONGLONG> PlainArea(IUnknown* object) noexcept
{
    RECT bounds{};
    if (!ReadBounds(object, false, &bounds)) return std::nullopt;
    return Area(bounds);
}

bool IsLeaf(IUnknown* object) noexcept
{
    auto leaf = Query<IzpObjectLeaf>(object);
    VARIANT_BOOL isLeaf = VARIANT_FALSE;
    // Without a clear yes the object counts as a branch and its children are searched.
    return leaf && SUCCEEDED(leaf->IsLeaf(&isLeaf)) && isLeaf == VARIANT_TRUE;
}

bool IsWindowObject(const EngineModule& module, IUnknown* object) noexcept
{
    LONG_PTR window = 0;
    return module.windows->IsWindowObject(object, &window) == VARIANT_TRUE;
}

bool IsTransparentAt(IUnknown* object, POINT point, const RECT& bounds) noexcept
{
    auto transparent = Query<IzpObjectControlTransparent>(object);
    VARIANT_BOOL hit = VARIANT_FALSE;
    // The object is asked in coordinates relative to its top left corner. SearchBelow asks only
    // for points outside the bounds, so they can be negative: point 90, 60 with bounds starting at
    // 100, 50 gives -10, 10.
    return transparent && SUCCEEDED(transparent->IsTransparent(point.x - bounds.left, point.y - bounds.top, &hit)) &&
           hit == VARIANT_TRUE;
}

// The object held by one array element, or null.
ComPtr<IUnknown> ElementObject(SAFEARRAY* array, VARTYPE type, LONG index) noexcept
{
    ComPtr<IUnknown> object;
    if (type == VT_DISPATCH || type == VT_UNKNOWN) {
        IUnknown* element = nullptr;
        // SafeArrayGetElement hands out an interface pointer with a reference already added;
        // Attach takes that one over instead of adding another.
        if (SUCCEEDED(SafeArrayGetElement(array, &index, &element))) object = ComPtr<IUnknown>::Attach(element);
    } else if (type == VT_VARIANT) {
        BaseKF::ScopedVariant element;
        if (SUCCEEDED(SafeArrayGetElement(array, &index, element.Receive()))) {
            const VARIANT& v = element.Get();
            // The type must match exactly, so a by-reference variant yields null.
            if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) object = ComPtr<IUnknown>(v.punkVal);
        }
    }
    return object;
}

// The element type the array itself declares, when its elements are the size of that type:
// SafeArrayGetElement writes what the array holds, not what the caller expects.
VARTYPE ObjectElementType(SAFEARRAY* array) noexcept
{
    // VT_EMPTY stands for an array whose elements must not be read as objects.
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &type))) return VT_EMPTY;
    const UINT size = SafeArrayGetElemsize(array);
    if ((type == VT_DISPATCH || type == VT_UNKNOWN) && size == sizeof(IUnknown*)) return type;
    if (type == VT_VARIANT && size == sizeof(VARIANT)) return type;
    return VT_EMPTY;
}

// What one search has met. An object met while its own search is still running lists itself
// below itself: that way leads nowhere new. An object met again after its search has ended gets
// the same answer again, so each object is searched once.
struct SearchRecord {
    bool finished = false;
    // Null together with finished means that the object was searched and nothing was found.
    ComPtr<IDispatch> found;
};
using SearchMemo = BaseKF::VisitedSet<IUnknown, SearchRecord>;

ComPtr<IDispatch> SearchBelow(const EngineModule& module, IUnknown* object, POINT point, SearchMemo& memo);

bool IsRunning(SearchMemo& memo, IUnknown* object)
{
    const SearchRecord* record = memo.Find(EngineObjectIdentity(object).Get());
    // An object not met yet has no record and is not running.
    return record && !record->finished;
}

ComPtr<IDispatch> Search(const EngineModule& module, IUnknown* object, POINT point, SearchMemo& memo)
{
    const ComPtr<IUnknown> identity = EngineObjectIdentity(object);
    if (!memo.Insert(identity.Get())) {
        const SearchRecord* record = memo.Find(identity.Get());
        // Null for an object still being searched, which is what stops the recursion in a cycle.
        return record && record->finished ? record->found : nullptr;
    }
    // The record exists but is unfinished during this call; that is how IsRunning recognises the
    // objects on the current path.
    ComPtr<IDispatch> found = SearchBelow(module, object, point, memo);
    // Looked up only now, since the nested searches add entries of their own to the memo. An empty
    // result is stored too.
    if (SearchRecord* record = memo.Find(identity.Get())) *record = SearchRecord{true, found};
    return found;
}

ComPtr<IDispatch> SearchBelow(const EngineModule& module, IUnknown* object, POINT point, SearchMemo& memo)
{
    // A leaf ends the descent before its children are requested.
    if (IsLeaf(object)) return nullptr;
    ComPtr<IUnknown> best;
    // Starting at 0 means that children on a negative layer are passed over from the outset.
    LONG bestLayer = 0;
    RECT bestRect{};
    // Lets an object from inside a child compete with the current candidate. It wins on a higher
    // layer or with a smaller area: 20 by 20 (400) beats a candidate of 100 by 100 (10000). If its
    // area cannot be read, only the layer counts.
    auto lookInside = [&](IUnknown* child, const RECT& childRect) {
        ComPtr<IDispatch> found = Search(module, child, point, memo);
        if (!found) return;
        const LONG foundLayer = GetObjectLayer(found.Get());
        const std::optional<LONGLONG> foundArea = PlainArea(found.Get());
        // With no candidate yet, what lies inside competes against nothing and wins.
        if (!best || foundLayer > bestLayer || (foundArea && *foundArea < Area(bestRect))) {
            best = ComPtr<IUnknown>(found.Get());
            bestRect = childRect;
            bestLayer = foundLayer;
        }
    };
    for (const ComPtr<IUnknown>& held : GetEngineChildren(module.objects.Get(), object)) {
        IUnknown* child = held.Get();
        // An object whose search is running lists itself below itself: no candidate there.
        if (IsRunning(memo, child)) continue;
        // The engine searches windows itself.
        if (IsWindowObject(module, child)) continue;
        const LONG layer = GetObjectLayer(child);
        if (layer < bestLayer) continue;
        RECT rect{};
        if (!GetVisibleBounds(child, &rect)) continue;
        if (PtInRect(&rect, point)) {
            // Lower layers are already skipped, so this means the same layer and no smaller area.
            // Against a candidate of 100 by 100 (10000), a sibling of 50 by 40 (2000) takes over,
            // while one of 200 by 100 (20000) is only searched inside. On equal areas the earlier
            // child stays.
            if (best && layer <= bestLayer && Area(rect) >= Area(bestRect)) {
                lookInside(child, rect);
            } else {
                best = held;
                bestRect = rect;
                bestLayer = layer;
            }
        } else if (IsTransparentAt(child, point, rect)) {
            // The child itself is no candidate here, as the point lies outside its bounds; only
            // what lies below it can be.
            lookInside(child, rect);
        }
    }
    if (!best) return nullptr;
    // The deepest hit is preferred; the candidate itself is the answer only when nothing below it
    // matches. If it was searched before, the memo answers.
    if (ComPtr<IDispatch> deeper = Search(module, best.Get(), point, memo)) return deeper;
    return Query<IDispatch>(best.Get());
}

}  // namespace

bool GetVisibleBounds(IUnknown* object, RECT* bounds) noexcept
{
    // Callers may rely on bounds being untouched when this returns false.
    return bounds && ReadBounds(object, true, bounds);
}

LONG GetObjectLayer(IUnknown* object) noexcept
{
    auto floating = Query<IzpObjectControlFloating>(object);
    long layer = 0;
    // A failure reads as layer 0, so such an object competes with the ordinary ones by area.
    if (!floating || FAILED(floating->IsFloating(&layer))) return 0;
    return layer;
}

ComPtr<IDispatch> FindEngineObjectAt(IUnknown* start, POINT point, LONG* instanceHandle) noexcept
{
    // Cleared first, so that every early return leaves 0 behind.
    if (instanceHandle) *instanceHandle = 0;
    auto internal = Query<IzpObjectInternal>(start);
    if (!internal) return nullptr;
    ComPtr<IUnknown> owner;
    if (FAILED(internal->GetInternalObject(owner.Put())) || !owner) return nullptr;
    EngineModule module{Query<IzpModuleObjects>(owner.Get()), Query<IzpModuleWindows>(owner.Get())};
    if (!module.objects || !module.windows) return nullptr;

    // Lives for this call only: the stored answers hold for one point.
    SearchMemo memo;
    // The start object is marked as running throughout, so it is not chosen even if a descendant
    // lists it as a child.
    ComPtr<IDispatch> found = Search(module, start, point, memo);
    if (found && instanceHandle) {
        auto control = Query<IzpObjectControl>(found.Get());
        long handle = 0;
        VARIANT_BOOL has = VARIANT_FALSE;
        // The handle counts only when the object also says that it has one.
        if (control && SUCCEEDED(control->GetInstanceHandle(&handle, &has)) && has == VARIANT_TRUE) {
            *instanceHandle = handle;
        }
    }
    return found;
}

std::vector<ComPtr<IUnknown>> GetEngineChildren(IzpModuleObjects* objects, IUnknown* object)
{
    std::vector<ComPtr<IUnknown>> result;
    BaseKF::ScopedVariant children;
    if (!objects || objects->GetChildren(object, children.Receive()) != VARIANT_TRUE) return result;
    const VARIANT& value = children.Get();
    // With VT_BYREF the union would hold a pointer to the array pointer, so only an array held
    // directly is accepted.
    if (!(value.vt & VT_ARRAY) || (value.vt & VT_BYREF) || !value.parray) return result;
    SAFEARRAY* array = value.parray;
    const VARTYPE type = ObjectElementType(array);
    LONG lower = 0, upper = -1;
    if (type == VT_EMPTY || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        return result;
    }
    // The array's own bounds are used: 1 to 3 reads elements 1, 2 and 3, and an empty array, whose
    // upper bound is one below its lower, reads none.
    for (LONG i = lower; i <= upper; ++i) {
        // Elements without an object are left out, so positions in the result may differ from
        // array indexes.
        if (auto child = ElementObject(array, type, i)) result.push_back(std::move(child));
    }
    return result;
}

// COM requires a query for IUnknown to give the same pointer each time for one object, whereas its
// other interface pointers may differ; only this one is fit for comparison.
ComPtr<IUnknown> EngineObjectIdentity(IUnknown* object) noexcept { return Query<IUnknown>(object); }

}  // namespace zpOpenAppHook
