// The geometry and state of tree items (IzpObjectControl and the page-tab and floating tests),
// and the drivers they offer. Every read of the element runs on the pivot window's thread; the
// page-tab test searches the point on the thread of the window there.

#include "base/thread_calls/window_thread_call.h"
#include "base/visited_set.h"
#include "msaa/element_key.h"
#include "msaa/guarded_calls.h"
#include "msaa/role_tables.h"
#include "roles/list_drivers.h"
#include "tree/tree_item.h"

using namespace zpMSAA;

namespace zpMSAAHook {

// A geometry value of IzpObjectControl: a field of the location, less the pivot window's
// corner for the values relative to the window; its default (no element, or the pivot thread
// out of reach) is the window's corner for the screen values, else 0.
struct ItemGeometryPart {
    LONG MSAALocation::*field;
    LONG RECT::*relativeTo;   // null: the field as it stands
    LONG RECT::*defaultFrom;  // null: 0
};

namespace {

constexpr DWORD kMakeVisibleDeadlineMs = 1500;
constexpr DWORD kMakeVisiblePollMs = 100;
// Containers that MakeVisible leaves as they are.
constexpr MSAARoleSet kNeverMadeVisible{ROLE_SYSTEM_PAGETABLIST, ROLE_SYSTEM_LIST};
// Parents are followed this far at most: a provider that hands out a new object for every
// parent can answer a chain that never ends and never repeats an object.
constexpr int kMaxParentChain = 4096;

// The element under a screen point (the platform asks the providers there).
bool ElementAtPoint(POINT point, BaseKF::ComPtr<IAccessible>& found, LONG& childId)
{
    IAccessible* raw = nullptr;
    VARIANT child;
    VariantInit(&child);
    if (FAILED(MSAAGuardedCall([&] { return AccessibleObjectFromPoint(point, &raw, &child); })) || !raw) return false;
    found = BaseKF::ComPtr<IAccessible>::Attach(raw);
    childId = child.vt == VT_I4 ? child.lVal : CHILDID_SELF;
    BaseKF::ClearVariant(child);
    return true;
}

// Whether the element at the point, or one of its parents, is the page tab with the key. The
// platform asks the window at the point for its objects and their providers answer, so this runs
// on that window's thread.
bool PageTabAtPoint(const BaseKF::UniqueBstr& key, POINT point)
{
    BaseKF::ComPtr<IAccessible> current;
    LONG currentChild = CHILDID_SELF;
    if (!ElementAtPoint(point, current, currentChild)) return false;
    // A parent met before closes a cycle (an object that is its own parent, or an ancestor
    // that names a descendant as its parent): the chain ends there. A simple element's
    // parent is its own object, met for the first time.
    BaseKF::VisitedSet<IAccessible> chain;
    if (currentChild == CHILDID_SELF) chain.Insert(current.Get());
    for (int depth = 0; depth < kMaxParentChain; ++depth) {
        BaseKF::ComPtr<IAccessible> parent;
        if (!MSAAGetParent(currentChild, current.Get(), parent) || !parent) return false;
        if (!chain.Insert(parent.Get())) return false;
        if (MSAAGetRole(CHILDID_SELF, parent.Get()) == ROLE_SYSTEM_PAGETAB) {
            const auto parentKey = MSAAMakeElementKey(parent.Get(), CHILDID_SELF);
            if (VarBstrCmp(parentKey.Get(), key.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ))
                return true;
        }
        current = std::move(parent);
        currentChild = CHILDID_SELF;
    }
    return false;
}

constexpr ItemGeometryPart kLeft{&MSAALocation::left, &RECT::left, nullptr};
constexpr ItemGeometryPart kTop{&MSAALocation::top, &RECT::top, nullptr};
constexpr ItemGeometryPart kWidth{&MSAALocation::width, nullptr, nullptr};
constexpr ItemGeometryPart kHeight{&MSAALocation::height, nullptr, nullptr};
constexpr ItemGeometryPart kScreenLeft{&MSAALocation::left, nullptr, &RECT::left};
constexpr ItemGeometryPart kScreenTop{&MSAALocation::top, nullptr, &RECT::top};

}  // namespace

HRESULT CzpMSAATreeItem::ReadState(LONG& state)
{
    state = 0;
    LONG read = 0;
    const HRESULT hr = WithElement([&](IAccessible* element) { read = MSAAGetState(childId_, element); });
    if (hr == S_OK) state = read;
    return hr;
}

HRESULT CzpMSAATreeItem::ReadLocation(MSAALocation& location)
{
    location = MSAALocation{};
    MSAALocation read{};
    const HRESULT hr = WithElement([&](IAccessible* element) { MSAAGetLocation(childId_, element, read); });
    if (hr == S_OK) location = read;
    return hr;
}

MSAALocation CzpMSAATreeItem::ReadLocation()
{
    MSAALocation location;
    ReadLocation(location);
    return location;
}

// S_FALSE with the default when the element cannot be fetched; RPC_E_TIMEOUT with the default
// when the pivot window's thread cannot be reached (the location was never read).
template <class T>
HRESULT CzpMSAATreeItem::ReadGeometry(const ItemGeometryPart& part, T& value)
{
    value = static_cast<T>(part.defaultFrom && pivotWindow_ ? PivotWindowRect().*part.defaultFrom : 0);
    MSAALocation location;
    const HRESULT hr = ReadLocation(location);
    if (hr != S_OK) return hr;
    value = static_cast<T>(location.*part.field - (part.relativeTo ? PivotWindowRect().*part.relativeTo : 0));
    return S_OK;
}

RECT CzpMSAATreeItem::PivotWindowRect()
{
    RECT rect{};
    if (!GetWindowRect(pivotWindow_, &rect)) rect = RECT{};
    return rect;
}

STDMETHODIMP CzpMSAATreeItem::get_Visible(VARIANT_BOOL* visible)
{
    return BaseKF::ComMethod(BaseKF::Out(visible), [&] {
        LONG state = 0;
        const HRESULT hr = ReadState(state);
        if (hr == S_OK) *visible = (state & STATE_SYSTEM_INVISIBLE) ? VARIANT_FALSE : VARIANT_TRUE;
        return hr;
    });
}

STDMETHODIMP CzpMSAATreeItem::get_Left(LONG* left)
{
    return BaseKF::ComMethod(BaseKF::Out(left), [&] {
        return ReadGeometry(kLeft, *left);
    });
}

STDMETHODIMP CzpMSAATreeItem::get_Top(LONG* top)
{
    return BaseKF::ComMethod(BaseKF::Out(top), [&] {
        return ReadGeometry(kTop, *top);
    });
}

STDMETHODIMP CzpMSAATreeItem::get_Width(ULONG* width)
{
    return BaseKF::ComMethod(BaseKF::Out(width), [&] {
        return ReadGeometry(kWidth, *width);
    });
}

STDMETHODIMP CzpMSAATreeItem::get_Height(ULONG* height)
{
    return BaseKF::ComMethod(BaseKF::Out(height), [&] {
        return ReadGeometry(kHeight, *height);
    });
}

STDMETHODIMP CzpMSAATreeItem::get_ScreenLeft(LONG* screenLeft)
{
    return BaseKF::ComMethod(BaseKF::Out(screenLeft), [&] {
        return ReadGeometry(kScreenLeft, *screenLeft);
    });
}

STDMETHODIMP CzpMSAATreeItem::get_ScreenTop(LONG* screenTop)
{
    return BaseKF::ComMethod(BaseKF::Out(screenTop), [&] {
        return ReadGeometry(kScreenTop, *screenTop);
    });
}

STDMETHODIMP CzpMSAATreeItem::get_Enabled(VARIANT_BOOL* enabled)
{
    return BaseKF::ComMethod(BaseKF::Out(enabled), [&] {
        *enabled = VARIANT_TRUE;
        LONG state = 0;
        const HRESULT hr = ReadState(state);
        if (hr == S_OK && (state & STATE_SYSTEM_UNAVAILABLE)) *enabled = VARIANT_FALSE;
        return hr;
    });
}

STDMETHODIMP CzpMSAATreeItem::GetInstanceHandle(LONG* handle, VARIANT_BOOL* result)
{
    return BaseKF::ComMethod(BaseKF::Out(handle, result), [] { return S_OK; });
}

STDMETHODIMP CzpMSAATreeItem::get_Focused(VARIANT_BOOL* focused)
{
    return BaseKF::ComMethod(BaseKF::Out(focused), [&] {
        LONG state = 0;
        const HRESULT hr = ReadState(state);
        if (hr == S_OK) *focused = (state & STATE_SYSTEM_FOCUSED) ? VARIANT_TRUE : VARIANT_FALSE;
        return hr;
    });
}

STDMETHODIMP CzpMSAATreeItem::put_Focused(VARIANT_BOOL focused)
{
    if (focused == VARIANT_FALSE) return S_FALSE;
    return BaseKF::ComBoundary([&] {
        return WithElement([&](IAccessible* element) { MSAASelect(element, childId_, SELFLAG_TAKEFOCUS); });
    });
}

STDMETHODIMP CzpMSAATreeItem::MakeVisible(LONG clientX, LONG clientY)
{
    if (kNeverMadeVisible.Contains(role_)) return S_OK;
    const auto reference = ElementReference();
    if (!reference || !reference->HoldsObject()) return S_FALSE;
    if (WithElement([](IAccessible*) {}) != S_OK) return E_FAIL;
    // Nothing is done to bring the element into view: the engine scrolls; this only waits
    // until the element is there and has stopped moving.
    const DWORD start = GetTickCount();
    for (;;) {
        VARIANT_BOOL visible = VARIANT_FALSE;
        get_Visible(&visible);
        const MSAALocation location = ReadLocation();
        if (visible == VARIANT_TRUE && !location.Empty()) {
            const POINT target{location.left + (clientX == -1 ? location.width / 2 : clientX),
                               location.top + (clientY == -1 ? location.height / 2 : clientY)};
            const RECT window = PivotWindowRect();
            if (PtInRect(&window, target)) {
                const MSAALocation again = ReadLocation();
                if (again.left == location.left && again.top == location.top) return S_OK;
            }
        }
        Sleep(kMakeVisiblePollMs);
        if (GetTickCount() - start >= kMakeVisibleDeadlineMs) return S_OK;
    }
}

STDMETHODIMP CzpMSAATreeItem::GetTabRect(LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom,
                                         LONG_PTR* window, VARIANT_BOOL* found)
{
    return FindRoleChildRect(RoleTarget{ElementReference(), pivotWindow_}, ROLE_SYSTEM_PAGETAB, index, left, top, right,
                             bottom, window, found);
}

HRESULT CzpMSAATreeItem::ListItemRect(LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom, LONG_PTR* window,
                                      VARIANT_BOOL* found)
{
    return FindRoleChildRect(RoleTarget{ElementReference(), pivotWindow_}, ROLE_SYSTEM_LISTITEM, index, left, top, right,
                             bottom, window, found);
}

STDMETHODIMP CzpMSAATreeItem::ClearSelection() { return ClearListSelection(RoleTarget{ElementReference(), pivotWindow_}); }

HRESULT CzpMSAATreeItem::ComboboxItemRect(LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom,
                                          LONG_PTR* window, VARIANT_BOOL* found)
{
    return GetComboboxItemRect(RoleTarget{ElementReference(), pivotWindow_}, index, left, top, right, bottom, window,
                               found);
}

STDMETHODIMP CzpMSAATreeItem::IsTransparent(LONG x, LONG y, VARIANT_BOOL* hit)
{
    return BaseKF::ComMethod(BaseKF::Out(hit), [&] {
        if (role_ != ROLE_SYSTEM_PAGETAB) return S_OK;
        // The point is taken from the location as ScreenLeft and ScreenTop read it.
        MSAALocation location{};
        BaseKF::UniqueBstr key;
        const HRESULT reached = WithElement([&](IAccessible* element) {
            MSAAGetLocation(childId_, element, location);
            key = MSAAMakeElementKey(element, childId_);
        });
        if (reached != S_OK) return E_FAIL;
        const POINT point{location.left + x, location.top + y};
        // The search runs on the thread of the window there (the platform starts from its root
        // window): on another GUI thread it would wait for that window's thread without a bound.
        // A window of another process holds none of this process's tabs.
        const HWND there = GetAncestor(WindowFromPoint(point), GA_ROOT);
        if (!BaseKF::FindProcessWindow(there)) return S_OK;
        bool covered = false;
        if (!BaseKF::RunStepOnWindowThread(there, [&] { covered = PageTabAtPoint(key, point); })) return E_FAIL;
        if (covered) *hit = VARIANT_TRUE;
        return S_OK;
    });
}

STDMETHODIMP CzpMSAATreeItem::IsFloating(LONG* layer)
{
    return BaseKF::ComMethod(BaseKF::Out(layer), [&] {
        VARIANT_BOOL enabled = VARIANT_FALSE;
        *layer = (get_Enabled(&enabled) == S_OK && enabled == VARIANT_TRUE) ? 1 : 0;
        return S_OK;
    });
}

}  // namespace zpMSAAHook
