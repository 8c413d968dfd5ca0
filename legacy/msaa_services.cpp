#include "legacy/msaa_services.h"

#include "base/seh_guard.h"
#include "base/visited_set.h"
#include "base/thread_calls/window_thread_call.h"
#include "base/thread_calls/interface_hand_off.h"
#include "legacy/legacy_steps.h"
#include "legacy/legacy_switches.h"
#include "legacy/window_acceptance.h"
#include "msaa/children.h"
#include "msaa/element_ref.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

constexpr char kLibraryName[] = "Oleacc.dll";
constexpr char kObjectFromWindowName[] = "AccessibleObjectFromWindow";
// Parents asked for the window of an object, at most; a cycle ends the walk before.
constexpr int kMaxWindowParents = 256;

template <class Entry>
Entry Resolve(HMODULE library, const char* name) noexcept
{
    return library ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

// The value by which an enumerator's repeat of the element just before is recognised: its
// pointer, or its child id.
bool SameEntry(const VARIANT& a, const VARIANT& b) noexcept
{
    if (a.vt != b.vt) return false;
    return MSAAIsObjectEntry(a) ? a.punkVal == b.punkVal : a.lVal == b.lVal;
}

bool OverLimit(size_t count) noexcept
{
    const LONG limit = LegacyMaxChildCount();
    return limit != -1 && count > static_cast<size_t>(limit);
}

// A child entry on its way from the listing thread to the caller: an object travels as a
// hand-off, anything else as its value.
struct HandedEntry {
    VARTYPE objectType = VT_EMPTY;  // VT_DISPATCH or VT_UNKNOWN for an object
    ScopedVariant value;
    BaseKF::CInterfaceHandOff object;
};

}  // namespace

CzpMSAAServices::CzpMSAAServices() noexcept : library_(LoadLibraryA(kLibraryName))
{
    objectFromWindow_ = Resolve<ObjectFromWindowEntry>(library_.Get(), kObjectFromWindowName);
}

// ---- Elements on their threads ----------------------------------------------------------------

void CzpMSAAServices::GetChildren(IAccessible* object, HWND preferredWindow, std::vector<ScopedVariant>& children) const
{
    if (!object) return;
    HWND window = nullptr;
    if (IsWindow(preferredWindow))
        window = preferredWindow;
    else if (MSAAGetRole(CHILDID_SELF, object) == ROLE_SYSTEM_WINDOW)
        window = WindowFromAccessible(object, nullptr);
    // A known window's thread lists whatever the native synchronisation flag says; without
    // one, the main window's thread does unless native synchronisation is on.
    if (!window && !UseLegacyNativeSynchronisation()) window = BaseKF::FindMainWindow();

    const CMSAAElementRef element(object, CHILDID_SELF);
    const DWORD receiver = GetCurrentThreadId();
    std::vector<HandedEntry> handed;
    const bool listed = RunForWindow(window, [&] {
        std::vector<ScopedVariant> entries;
        EnumerateChildren(element.GetAccessible().Get(), entries);
        for (ScopedVariant& entry : entries) {
            HandedEntry& added = handed.emplace_back();
            if (MSAAIsObjectEntry(entry.Get())) {
                added.objectType = entry.Type();
                // Handed on as IUnknown: Wine's IDispatch stub for an object that lives in the
                // receiver's apartment keeps a reference that it never gives back.
                added.object = BaseKF::CInterfaceHandOff(entry.Get().punkVal, IID_IUnknown, receiver);
            } else {
                added.value = std::move(entry);
            }
        }
    });
    if (!listed) return;
    for (HandedEntry& entry : handed) {
        if (entry.objectType == VT_EMPTY) {
            children.push_back(std::move(entry.value));
            continue;
        }
        ScopedVariant object;
        object.Ptr()->vt = entry.objectType;
        if (entry.objectType == VT_DISPATCH)
            object.Ptr()->pdispVal = entry.object.Take<IDispatch>().Detach();
        else
            object.Ptr()->punkVal = entry.object.Take<IUnknown>().Detach();
        children.push_back(std::move(object));
    }
}

void CzpMSAAServices::EnumerateChildren(IAccessible* object, std::vector<ScopedVariant>& children) const
{
    if (!object) return;
    if (const ComPtr<IEnumVARIANT> enumerator = MSAAGuardedAs<IEnumVARIANT>(object)) {
        // A cursor that an earlier listing left at the end would otherwise list nothing.
        MSAACallEnumReset(enumerator.Get());
        bool appended = false;
        for (;;) {
            ScopedVariant item;
            ULONG fetched = 0;
            HRESULT hr = E_FAIL;
            if (!MSAACallEnumNext(enumerator.Get(), item, fetched, hr)) {
                // A provider that faulted is not asked again (AccessibleChildren would ask the
                // same enumerator, and a fault inside it would strand what it holds).
                children.clear();
                return;
            }
            if (hr != S_OK || fetched == 0) break;
            // Only a repeat of the element just before is dropped: it ends an endless listing.
            if (!children.empty() && SameEntry(children.back().Get(), item.Get())) break;
            if (OverLimit(children.size() + 1)) {
                children.clear();
                break;
            }
            children.push_back(std::move(item));
            appended = true;
        }
        if (!appended) CountedChildren(object, children);
    } else {
        CountedChildren(object, children);
    }
    for (ScopedVariant& entry : children) {
        if (entry.Type() != VT_DISPATCH) continue;
        ComPtr<IDispatch> dispatch = MSAAGuardedAs<IDispatch>(entry.Get().pdispVal);
        entry.Reset();
        entry.Ptr()->vt = VT_DISPATCH;
        entry.Ptr()->pdispVal = dispatch.Detach();
    }
}

bool CzpMSAAServices::CountedChildren(IAccessible* object, std::vector<ScopedVariant>& children) const
{
    children.clear();
    // An object with an enumerator has told its children through it.
    if (MSAAGuardedAs<IEnumVARIANT>(object)) return false;
    LONG count = 0;
    if (FAILED(MSAAGetChildCount(object, count)) || count <= 0 || OverLimit(static_cast<size_t>(count))) return false;
    for (LONG id = 1; id <= count; ++id) {
        ComPtr<IDispatch> child;
        const HRESULT asked = MSAACallGetChild(object, id, child);
        // The provider's own word that the id names no child: its count claimed more children
        // than it has, and the ids after it are further beyond them.
        if (asked == E_INVALIDARG) break;
        if (asked == S_OK && child)
            children.push_back(ScopedVariant::OfDispatch(child.Get()));
        else
            children.push_back(ScopedVariant::OfI4(id));
    }
    return true;
}

// The window of the first object up the parent chain that answers IOleWindow.
HWND CzpMSAAServices::CallWindowFromObject(IAccessible* object) noexcept
{
    BaseKF::VisitedSet<IAccessible> visited;
    ComPtr<IAccessible> current(object);
    try {
        for (int depth = 0; depth < kMaxWindowParents && visited.Insert(current.Get()); ++depth) {
            if (const auto window = MSAAGuardedAs<IOleWindow>(current.Get())) {
                HWND answer = nullptr;
                return MSAAGuardedCall([&] { return window->GetWindow(&answer); }) == S_OK ? answer : nullptr;
            }
            ComPtr<IDispatch> parent;
            if (MSAACallGetParent(current.Get(), parent) != S_OK || !parent) return nullptr;
            current = MSAAGuardedAs<IAccessible>(parent.Get());
        }
    } catch (const std::bad_alloc&) {
        // No room to remember the walk: no window.
    }
    return nullptr;
}

HWND CzpMSAAServices::WindowFromAccessible(IAccessible* object, HWND preferredWindow) const
{
    if (!object) return nullptr;
    if (HWND window = CallWindowFromObject(object)) return window;
    const HWND thread = LegacyStepWindow(preferredWindow);
    const CMSAAElementRef element(object, CHILDID_SELF);
    HWND window = nullptr;
    const bool asked = RunForWindow(thread, [&] { window = CallWindowFromObject(element.GetAccessible().Get()); });
    return asked ? window : nullptr;
}

ComPtr<IUnknown> CzpMSAAServices::CallObjectFromWindow(HWND window, LONG objectId) const noexcept
{
    if (!objectFromWindow_) return nullptr;
    const ObjectFromWindowEntry entry = objectFromWindow_;
    void* raw = nullptr;
    HRESULT hr = E_FAIL;
    if (!BaseKF::Guarded([&] { hr = entry(window, static_cast<DWORD>(objectId), IID_IUnknown, &raw); })) return nullptr;
    ComPtr<IUnknown> object = ComPtr<IUnknown>::Attach(static_cast<IUnknown*>(raw));
    if (FAILED(hr)) object.Reset();
    return object;
}

ComPtr<IUnknown> CzpMSAAServices::AccessibleFromWindow(HWND window, LONG objectId) const
{
    if (!objectFromWindow_) return nullptr;
    if (!window || UseLegacyNativeSynchronisation()) return CallObjectFromWindow(window, objectId);
    const DWORD receiver = GetCurrentThreadId();
    BaseKF::CInterfaceHandOff handed;
    const bool fetched = BaseKF::RunStepOnWindowThread(window, [&] {
        handed = BaseKF::CInterfaceHandOff(CallObjectFromWindow(window, objectId).Get(), IID_IUnknown, receiver);
    });
    return fetched ? handed.Take<IUnknown>() : nullptr;
}

ComPtr<IAccessible> CzpMSAAServices::WindowAccessible(HWND window) const
{
    if (!AcceptLegacyWindow(window)) return nullptr;
    return MSAAGuardedAs<IAccessible>(AccessibleFromWindow(window, OBJID_WINDOW).Get());
}

// ---- Window class patterns ----------------------------------------------------------------

void CzpMSAAServices::ClearClassPatterns() noexcept
{
    BaseKF::CsLock hold(lock_);
    classPatterns_.clear();
}

void CzpMSAAServices::AddClassPattern(std::wstring pattern)
{
    for (wchar_t& c : pattern) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    BaseKF::CsLock hold(lock_);
    classPatterns_.push_back(std::move(pattern));
}

std::vector<std::wstring> CzpMSAAServices::ClassPatterns() const
{
    BaseKF::CsLock hold(lock_);
    return classPatterns_;
}

CzpMSAAServices& MSAAServices() noexcept
{
    static CzpMSAAServices services;
    return services;
}

namespace {

// Builds the services during static initialisation, before any thread can race for them.
[[maybe_unused]] CzpMSAAServices& g_servicesBuiltAtLoad = MSAAServices();

}  // namespace

}  // namespace zpMSAAHook
