/*
 * Answers position, size, visibility, enabled state and focus for an accessible element that may
 * have no window of its own. The property getters pass a read to OnPivotThread, which runs it for
 * the pivot window, and the private helpers inside that read turn the element's location and state
 * into the answer. put_Focused takes a different path, through OnElementThread. A listed object
 * also carries a listener tied to its parent's generation record, which get_Exists consults; an
 * object found at a point has none. One of the two Init methods has to run before any getter,
 * since they set the element and pivot_.
 */
#include "legacy/msaa_object_control.h"

#include "legacy/msaa_services.h"
#include "legacy/object_generation.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"

using namespace zpMSAA;

namespace zpMSAAHook {

namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

// Parent chains belong to the provider: the search for the element's window is bounded.
constexpr int kLongestParentChain = 64;

// GetClientPos writes this through an untyped pointer, so the order and type of the members are
// the memory layout its caller relies on.
struct ClientPoint {
    LONG x;
    LONG y;
};

struct ScreenRectangle {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

}  // namespace

LONG_PTR STDMETHODCALLTYPE CzpMSAAObjectControl::GetPivotWindow() { return reinterpret_cast<LONG_PTR>(pivot_); }

// The null check on out runs inside the step, so a call whose step did not run gives RPC_E_TIMEOUT
// even for a null pointer.
template <class T, class Read>
HRESULT CzpMSAAObjectControl::OnPivotThread(T* out, Read&& read)
{
    HRESULT result = E_FAIL;
    const bool ran = RunForWindow(pivot_ ? pivot_ : ElementWindow(), [&] {
        if (!out) {
            result = E_INVALIDARG;
            return;
        }
        // The assignment happens only after read() has returned, so a read that throws leaves the
        // out value as it was.
        result = BaseKF::ComBoundary([&] {
            *out = read();
            return S_OK;
        });
    });
    return ran ? result : RPC_E_TIMEOUT;
}

// False covers both a missing element and a failed read; callers use location only after true.
bool CzpMSAAObjectControl::ElementLocation(MSAALocation& location)
{
    const ComPtr<IAccessible> accessible = Accessible();
    return accessible && MSAAGetLocation(ChildId(), accessible.Get(), location);
}

// Zeroing state first makes a failed read look like a state with no flags set, which get_Enabled
// relies on.
bool CzpMSAAObjectControl::ElementState(LONG& state)
{
    state = 0;
    const ComPtr<IAccessible> accessible = Accessible();
    if (!accessible) return false;
    ScopedVariant value;
    // A state that is not a number was not read.
    if (FAILED(MSAACallVariantGetter(accessible.Get(), &IAccessible::get_accState, ChildId(), value)) ||
        value.Type() != VT_I4)
        return false;
    state = value.Get().lVal;
    return true;
}

// The pivot window stands in only when there is no accessible object at all. An element whose
// location cannot be read gives an empty rectangle instead.
RECT CzpMSAAObjectControl::ScreenRect()
{
    RECT rect{};
    if (!Accessible()) {
        if (pivot_) GetWindowRect(pivot_, &rect);
        return rect;
    }
    MSAALocation location;
    if (ElementLocation(location)) {
        // MSAA gives a size, RECT wants edges: left 10, top 20, width 75, height 23 becomes {10,
        // 20, 85, 43}.
        rect = RECT{location.left, location.top, location.left + location.width, location.top + location.height};
    }
    return rect;
}

// For example, an element at screen (110, 220) in a window whose client area starts at (100, 200)
// gives (10, 20).
POINT CzpMSAAObjectControl::ClientPos()
{
    MSAALocation location;
    if (!ElementLocation(location)) return POINT{0, 0};
    // The element's window: the first object up the parent chain that has one.
    CzpMSAAServices& services = MSAAServices();
    HWND window = nullptr;
    ComPtr<IAccessible> object = Accessible();
    for (int step = 0; object && !window && step < kLongestParentChain; ++step) {
        // WindowFromAccessible climbs the parents itself, so the loop goes on only when that gave
        // no window, and then starts again from the parent that GetParentElement accepts.
        window = services.WindowFromAccessible(object.Get(), pivot_);
        if (window) break;
        ComPtr<IAccessible> parent;
        if (!services.GetParentElement(object.Get(), parent)) break;
        object = std::move(parent);
    }
    POINT point{location.left, location.top};
    // Without a window the point stays in screen coordinates.
    if (window) ScreenToClient(window, &point);
    return point;
}

// An element whose state cannot be read counts as not visible.
STDMETHODIMP CzpMSAAObjectControl::get_Visible(VARIANT_BOOL* visible)
{
    return OnPivotThread(visible, [&] {
        LONG state = 0;
        return ElementState(state) && (state & STATE_SYSTEM_INVISIBLE) == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

STDMETHODIMP CzpMSAAObjectControl::get_Left(LONG* left)
{
    return OnPivotThread(left, [&] { return Accessible() ? ClientPos().x : 0; });
}

STDMETHODIMP CzpMSAAObjectControl::get_Top(LONG* top)
{
    return OnPivotThread(top, [&] { return Accessible() ? ClientPos().y : 0; });
}

STDMETHODIMP CzpMSAAObjectControl::get_Width(ULONG* width)
{
    return OnPivotThread(width, [&] {
        MSAALocation location;
        return ElementLocation(location) ? static_cast<ULONG>(location.width) : 0UL;
    });
}

STDMETHODIMP CzpMSAAObjectControl::get_Height(ULONG* height)
{
    return OnPivotThread(height, [&] {
        MSAALocation location;
        return ElementLocation(location) ? static_cast<ULONG>(location.height) : 0UL;
    });
}

// Without an accessible object this is the pivot window's left edge, whereas get_Left gives 0.
STDMETHODIMP CzpMSAAObjectControl::get_ScreenLeft(LONG* left)
{
    return OnPivotThread(left, [&] { return ScreenRect().left; });
}

STDMETHODIMP CzpMSAAObjectControl::get_ScreenTop(LONG* top)
{
    return OnPivotThread(top, [&] { return ScreenRect().top; });
}

// The result of ElementState is ignored on purpose: a failed read leaves state at 0, so the
// element counts as enabled, the opposite of how get_Visible treats it.
STDMETHODIMP CzpMSAAObjectControl::get_Enabled(VARIANT_BOOL* enabled)
{
    return OnPivotThread(enabled, [&] {
        LONG state = 0;
        ElementState(state);
        return (state & STATE_SYSTEM_UNAVAILABLE) ? VARIANT_FALSE : VARIANT_TRUE;
    });
}

// handle is never written; a caller has to look at has before using it.
STDMETHODIMP CzpMSAAObjectControl::GetInstanceHandle(LONG* handle, VARIANT_BOOL* has)
{
    if (!handle || !has) return E_INVALIDARG;
    *has = VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CzpMSAAObjectControl::get_Focused(VARIANT_BOOL* focused)
{
    // The engine asks the focus elsewhere; an element never claims it here. E_INVALIDARG for a
    // null out pointer, as the object model's contract says.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(focused), [] { return S_OK; });
}

// S_FALSE means nothing was asked of the element: the request was to drop the focus, or there is
// no accessible object. S_OK means the selection call was made, not that the focus moved.
STDMETHODIMP CzpMSAAObjectControl::put_Focused(VARIANT_BOOL focused)
{
    if (focused == VARIANT_FALSE) return S_FALSE;
    return BaseKF::ComBoundary([&] {
        HRESULT result = S_FALSE;
        const bool ran = OnElementThread([&] {
            const ComPtr<IAccessible> accessible = Accessible();
            if (!accessible) return;
            MSAACallSelect(accessible.Get(), SELFLAG_TAKEFOCUS, MSAAChildVariant(ChildId()));
            result = S_OK;
        });
        return ran ? result : RPC_E_TIMEOUT;
    });
}

STDMETHODIMP CzpMSAAObjectControl::MakeVisible(LONG, LONG) { return S_OK; }

// The read fills a local, and the caller's memory is written afterwards on the calling thread.
void STDMETHODCALLTYPE CzpMSAAObjectControl::GetClientPos(void* point)
{
    if (!point) return;
    // Zero when the element's thread does not take the read, as without a location.
    POINT at{0, 0};
    OnPivotThread(&at, [&] { return ClientPos(); });
    *static_cast<ClientPoint*>(point) = ClientPoint{at.x, at.y};
}

void STDMETHODCALLTYPE CzpMSAAObjectControl::GetScreenRect(void* rect)
{
    if (!rect) return;
    // Zero when the element's thread does not take the read.
    RECT r{};
    OnPivotThread(&r, [&] { return ScreenRect(); });
    *static_cast<ScreenRectangle*>(rect) = ScreenRectangle{r.left, r.top, r.right, r.bottom};
}

// ---- CzpMSAAObjectWindowlessControl -------------------------------------------------------

void CzpMSAAObjectWindowlessControl::InitListed(const MSAAObjectInit& init, const Listing& listing)
{
    // The listener notes the record's counter at this moment, so the parent has to increment it
    // for the current listing before this call; any later increment makes get_Exists false.
    // Without a record there is no listener, and only the element itself decides.
    if (listing.parentGeneration) {
        BaseKF::ThrowIfFailed(
            CreateObjectGenerationListener(listing.parentGeneration, listing.signature, listener_.Put()));
    }
    InitObject(init);
    pivot_ = listing.pivot;
    id_ = listing.position;
}

// The null pivot_ sends the getters to ElementWindow() through OnPivotThread.
void CzpMSAAObjectWindowlessControl::InitFound(const MSAAObjectInit& init)
{
    InitObject(init);
    pivot_ = nullptr;
    id_ = 0;
}

STDMETHODIMP CzpMSAAObjectWindowlessControl::get_Exists(VARIANT_BOOL* exists)
{
    // E_INVALIDARG for a null out pointer, as the object model's contract says.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(exists), [&] {
        // The listener is asked only when the element still exists; a live element is reported as
        // gone once its listener sees a change.
        const bool exist = ElementExists() && !(listener_ && listener_->GetChanged() != VARIANT_FALSE);
        *exists = exist ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

ComPtr<IzpMSAAObject> CreateFoundObject(IzpModule* module, IAccessible* object, LONG childId, HWND elementWindow)
{
    // The local owns the string until the function returns, so the pointer placed in the init
    // record stays valid throughout InitFound.
    const BaseKF::UniqueBstr moniker = MSAAServices().BuildMoniker(childId, object);
    const auto found = BaseKF::MakeObject<CzpMSAAObjectWindowlessControl>();
    found->InitFound(MSAAObjectInit{nullptr, module, object, childId, moniker.Get(), elementWindow});
    return found.As<IzpMSAAObject>();
}

}  // namespace zpMSAAHook
