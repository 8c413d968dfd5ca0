/*
 * Hands the engine legacy objects for windows and their elements, and relays module notifications
 * to listeners. A window request passes the enable flag and the class filter, moves to the
 * window's thread and ends in a cache keyed by handle; a newly cached object also gets its
 * window's thread hooked. Child listings move to the pivot window's thread in the same way. The
 * cache and the listener list each have a lock, held only while the container is touched:
 * disposal, final releases and listener calls come after it, because they run other objects' code.
 * Disposal closes the cache for good.
 */
#include "legacy/msaa_module.h"

#include <utility>
#include <vector>

#include "base/automation.h"
#include "base/global_interface_table.h"
#include "base/objects/release_and_dispose.h"
#include "legacy/child_discovery.h"
#include "legacy/legacy_options.h"
#include "legacy/legacy_steps.h"
#include "legacy/legacy_switches.h"
#include "legacy/msaa_object.h"
#include "legacy/msaa_services.h"
#include "legacy/window_acceptance.h"
#include "plugin/frame/module_generation.h"
#include "plugin/frame/settings.h"

using namespace zpMSAA;

namespace zpMSAAHook {

namespace {

using BaseKF::AsVariantBool;
using BaseKF::ComPtr;
using BaseKF::QueryAs;
using BaseKF::CsLock;
using BaseKF::ScopedVariant;

constexpr DWORD kCacheKeyBit = 0x80000000u;

// False as well for null, for an object without the engine's interface and for a failed call, so a
// cached object that can't answer is replaced.
bool ObjectExists(IUnknown* object)
{
    const auto engineObject = QueryAs<IzpObject>(object);
    VARIANT_BOOL exists = VARIANT_FALSE;
    return engineObject && SUCCEEDED(engineObject->get_Exists(&exists)) && exists == VARIANT_TRUE;
}

// Children as the engine takes them: a one-dimensional array of VARIANT from 0.
void ToVariantArray(const std::vector<ScopedVariant>& list, VARIANT* out)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(list.size()));
    if (!array) BaseKF::ThrowHResult(E_OUTOFMEMORY);
    // Owns the array until it is handed over, so a failing element doesn't leak it; out is touched
    // only once the array is complete.
    BaseKF::UniqueSafeArray owned(array);
    for (LONG i = 0; i < static_cast<LONG>(list.size()); ++i) {
        // SafeArrayPutElement copies the variant and takes its own reference, so the list still
        // releases its own entries.
        BaseKF::ThrowIfFailed(SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&list[static_cast<size_t>(i)].Get())));
    }
    VariantClear(out);
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = owned.Release();
}

}  // namespace

// ---- CzpCustomModule ----------------------------------------------------------------------

HRESULT CzpCustomModule::FinalConstruct()
{
    ZP_RETURN_IF_FAILED(CkfFreeMarshaledObject::FinalConstruct());
    return CoCreateGuid(&key_);
}

void STDMETHODCALLTYPE CzpCustomModule::GetKey(GUID* key)
{
    if (key) *key = key_;
}

STDMETHODIMP CzpCustomModule::GetDescription(BSTR* description)
{
    // E_INVALIDARG for a null out pointer, as the object model's contract says.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(description), [] { return S_OK; });
}

DWORD CzpCustomModule::CacheKey(HWND window) noexcept
{
    // The cast keeps the low 32 bits, which are all that is significant in a window handle. Handle
    // 0x00012345 gives key 0x80012345.
    return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window)) | kCacheKeyBit;
}

ComPtr<IzpMSAAObjectWindow> CzpCustomModule::CachedObject(DWORD key)
{
    CsLock hold(cacheLock_);
    const auto found = cache_.find(key);
    // The returned pointer holds its own reference, so the object survives if another thread takes
    // the entry out right after the lock is let go.
    return found != cache_.end() ? found->second : nullptr;
}

bool CzpCustomModule::StoreObject(DWORD key, ComPtr<IzpMSAAObjectWindow> object)
{
    // Declared before the lock and so destroyed after it: the old object's last release may run
    // code that comes back to the cache.
    ComPtr<IzpMSAAObjectWindow> replaced;
    CsLock hold(cacheLock_);
    if (cacheDisposed_) return false;
    ComPtr<IzpMSAAObjectWindow>& slot = cache_[key];
    replaced = std::exchange(slot, std::move(object));
    return true;
}

ComPtr<IzpMSAAObjectWindow> CzpCustomModule::TakeObject(DWORD key)
{
    CsLock hold(cacheLock_);
    const auto found = cache_.find(key);
    if (found == cache_.end()) return nullptr;
    // Moved out before the erase, so no reference is released under the lock.
    ComPtr<IzpMSAAObjectWindow> object = std::move(found->second);
    cache_.erase(found);
    return object;
}

void CzpCustomModule::DisposeCachedObjects() noexcept
{
    std::map<DWORD, ComPtr<IzpMSAAObjectWindow>> objects;
    {
        CsLock hold(cacheLock_);
        // Swapping and setting the flag under one lock leaves no gap in which StoreObject could
        // add an object that this disposal would miss.
        objects.swap(cache_);
        cacheDisposed_ = true;
    }
    for (auto& entry : objects) BaseKF::ReleaseAndDispose(entry.second);
}

// ---- CzpMSAAModule ------------------------------------------------------------------------

CzpMSAAModule::CzpMSAAModule() noexcept
{
    // The switches are global, so building another module decides them again for legacy objects
    // that already exist.
    SetLegacySwitches(zpOpenAppHook::UseNativeSynchronisation(), zpOpenAppHook::MaxChildCount());
}

void CzpMSAAModule::FinalRelease()
{
    Dispose();
    // Outlives the locked block, so the listeners are released without the lock.
    std::list<ComPtr<IzpModuleEvents>> listeners;
    {
        CsLock hold(listenerLock_);
        listeners.swap(listeners_);
    }
    CkfFreeMarshaledObject::FinalRelease();
}

// The legacy model has no root object; its objects are reached through windows.
VARIANT_BOOL STDMETHODCALLTYPE CzpMSAAModule::GetRootObject(IUnknown**) { return VARIANT_FALSE; }

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAAModule::GetChildren(IUnknown* object, VARIANT* children)
{
    if (!children) return VARIANT_FALSE;
    return BaseKF::ValueBoundary(VARIANT_FALSE, [&] {
        const auto legacy = QueryAs<IzpMSAAObject>(object);
        if (!legacy) return VARIANT_FALSE;
        // The listing runs on the pivot window's thread; the object goes there through the
        // global interface table, the new objects come back as they are (free-threaded).
        BaseKF::UniqueGitCookie cookie;
        BaseKF::ThrowIfFailed(BaseKF::GitRegister(legacy.Get(), IID_IDispatch, cookie.Put()));
        const HWND window = LegacyStepWindow(reinterpret_cast<HWND>(legacy->GetPivotWindow()));
        // A null window is valid only in native synchronisation mode. Otherwise there is no thread
        // to go to, and RunForWindow would run the listing on the calling thread.
        if (!window && !UseLegacyNativeSynchronisation()) return VARIANT_FALSE;
        IzpModule* const module = this;
        std::vector<ScopedVariant> list;
        const bool ran = RunForWindow(window, [&] {
            const ComPtr<IDispatch> here = BaseKF::GitGet<IDispatch>(cookie.Get());
            // The list is filled by reference from the window's thread and read here only after
            // the step has ended.
            if (here) CollectChildObjects(here.Get(), module, list);
        });
        // A step that was cut short may have left a partial list, which is dropped; an empty list
        // is reported as no children, without an array.
        if (!ran || list.empty()) return VARIANT_FALSE;
        ToVariantArray(list, children);
        return VARIANT_TRUE;
    });
}

ComPtr<IzpMSAAObjectWindow> CzpMSAAModule::FindOrCreateWindowObject(HWND window)
{
    const DWORD key = CacheKey(window);
    if (ComPtr<IzpMSAAObjectWindow> cached = CachedObject(key)) {
        // An object that no longer exists stays in the cache until its successor is stored, and
        // remains there if none can be made.
        if (ObjectExists(cached.Get())) return cached;
    }
    ComPtr<IzpMSAAObjectWindow> created = CreateLegacyWindowObject(this, window);
    if (!created) return nullptr;
    // Once Finalize has disposed of the module (an engine thread may still hold it), the object
    // is handed out but neither kept nor hooked: kept, it would hold the module for good.
    if (StoreObject(key, created)) threadHooks_.EnsureHook(GetWindowThreadProcessId(window, nullptr));
    return created;
}

ComPtr<IzpMSAAObjectWindow> CzpMSAAModule::WindowObjectOf(HWND window)
{
    // Both checks come before the thread switch, so a disabled model or a window that isn't
    // accepted costs no call into another thread.
    if (!LegacyEnabled() || !AcceptLegacyWindow(window)) return nullptr;
    ComPtr<IzpMSAAObjectWindow> object;
    const HWND thread = UseLegacyNativeSynchronisation() ? nullptr : window;
    if (!RunForWindow(thread, [&] { object = FindOrCreateWindowObject(window); })) return nullptr;
    return object;
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAAModule::GetWindowObject(LONG_PTR window, IUnknown** object)
{
    if (!object) return VARIANT_FALSE;
    *object = nullptr;
    return BaseKF::ValueBoundary(VARIANT_FALSE, [&] {
        const ComPtr<IzpMSAAObjectWindow> found = WindowObjectOf(reinterpret_cast<HWND>(window));
        // The query supplies the reference that the caller receives; found drops its own on
        // return.
        if (found) found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
        return AsVariantBool(*object != nullptr);
    });
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAAModule::IsWindowObject(IUnknown* object, LONG_PTR* window)
{
    if (!window) return VARIANT_FALSE;
    *window = 0;
    const auto windowObject = QueryAs<IzpMSAAObjectWindow>(object);
    if (!windowObject) return VARIANT_FALSE;
    *window = windowObject->GetHandle();
    return VARIANT_TRUE;
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAAModule::IsControlObject(IUnknown* object)
{
    return AsVariantBool(static_cast<bool>(QueryAs<IzpObjectControl>(object)));
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAAModule::GetObjectFromPoint(IUnknown* object, long x, long y,
                                                                 LONG_PTR* window, IDispatch** found)
{
    if (!found) return VARIANT_FALSE;
    return BaseKF::ValueBoundary(VARIANT_FALSE, [&] {
        const auto legacy = QueryAs<IzpMSAAObject>(object);
        if (!legacy) return VARIANT_FALSE;
        ComPtr<IzpMSAAObject> hit;
        // The hit test is made from the calling thread on the legacy object; only the window
        // lookup below is sent through RunForWindow.
        if (FAILED(legacy->GetObjectFromPoint(x, y, hit.Put())) || !hit) return VARIANT_FALSE;
        if (window) {
            *window = 0;
            const HWND pivot = reinterpret_cast<HWND>(legacy->GetPivotWindow());
            // A popup's elements are reported without a window. The found element is asked on
            // the thread its calls run on, so that no proxy of it reaches this thread.
            if ((GetWindowLongW(pivot, GWL_STYLE) & WS_POPUP) == 0) {
                // Stays null when the step fails or the hit has no accessible object: the hit is
                // still returned, with window 0.
                HWND found = nullptr;
                RunForWindow(LegacyStepWindow(pivot), [&] {
                    ComPtr<IAccessible> accessible;
                    hit->GetAccessible(accessible.Put());
                    if (accessible) found = MSAAServices().WindowFromAccessible(accessible.Get(), pivot);
                });
                *window = reinterpret_cast<LONG_PTR>(found);
            }
        }
        *found = hit.As<IDispatch>().Detach();
        return VARIANT_TRUE;
    });
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAAModule::GetFocusedObject(IUnknown*, LONG_PTR* window, IUnknown** focusedObject)
{
    if (!window) return VARIANT_FALSE;
    // GetFocus sees only the calling thread's message queue, so focus held by a window of another
    // thread gives null here.
    const HWND focus = GetFocus();
    *window = reinterpret_cast<LONG_PTR>(focus);
    // The handle has been written by now, so the caller learns the focused window even when it has
    // no legacy object and the result is false.
    return GetWindowObject(*window, focusedObject);
}

void STDMETHODCALLTYPE CzpMSAAModule::SetOption(const GUID* option, VARIANT value)
{
    if (!option) return;
    BaseKF::ComBoundary([&] {
        // Listeners are told only when the option raised the module generation; the call timeout
        // option, for instance, never does.
        if (ApplyLegacyOption(*option, value)) ModuleChanged(0);
        return S_OK;
    });
}

LONG STDMETHODCALLTYPE CzpMSAAModule::GetGeneration() { return zpOpenAppHook::CurrentModuleGeneration(); }

void STDMETHODCALLTYPE CzpMSAAModule::WindowDestroyed(void* windowHandle)
{
    // Windows reuses handle values, so the entry has to go with its window. The object is told
    // after it has left the cache, outside the lock.
    const ComPtr<IzpMSAAObjectWindow> object = TakeObject(CacheKey(static_cast<HWND>(windowHandle)));
    if (const auto lifetime = QueryAs<IzpObjectLifetime>(object.Get())) lifetime->ObjectDestroyed();
}

void STDMETHODCALLTYPE CzpMSAAModule::AddModuleListener(IzpModuleEvents* listener)
{
    if (!listener) return;
    BaseKF::ComBoundary([&] {
        CsLock hold(listenerLock_);
        // The list holds a reference to the listener until it is removed or the module is finally
        // released. Added twice, it is called twice and needs two removals.
        listeners_.emplace_back(listener);
        return S_OK;
    });
}

void STDMETHODCALLTYPE CzpMSAAModule::RemoveModuleListener(IzpModuleEvents* listener)
{
    // Declared before the lock, so the listener's release happens after the lock is let go.
    ComPtr<IzpModuleEvents> removed;
    CsLock hold(listenerLock_);
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (it->Get() == listener) {
            removed = std::move(*it);
            listeners_.erase(it);
            return;
        }
    }
}

std::list<ComPtr<IzpModuleEvents>> CzpMSAAModule::ListenerSnapshot()
{
    CsLock hold(listenerLock_);
    // A copy with its own references: listeners may add or remove themselves while being called.
    // One removed during a notification can still get that notification.
    return listeners_;
}

namespace {

// The modules passing a notification on along this thread. A listener list that leads back to
// a module already on the way (the module listening to itself, or modules listening to each
// other) would recurse without end: such a module passes nothing on the second time.
constexpr int kMaxNotificationDepth = 16;
// Per thread, because a cycle of notifications runs on one call stack; the same module may notify
// on two threads at once. The first t_notifyingCount entries are in use.
thread_local const void* t_notifying[kMaxNotificationDepth];
thread_local int t_notifyingCount = 0;

// Marks a module as notifying for the length of a scope. Passes nest with the calls, so each
// destructor takes off the entry its own constructor added. When A and B listen to each other, A
// calls B, B calls A, and A's second pass isn't entered, which ends the round.
class NotificationPass {
public:
    explicit NotificationPass(const void* module) noexcept
    {
        for (int i = 0; i < t_notifyingCount; ++i) {
            if (t_notifying[i] == module) return;
        }
        // With 16 modules already on the way, a further one isn't entered and passes nothing on,
        // which also keeps the write below inside the array.
        if (t_notifyingCount == kMaxNotificationDepth) return;
        t_notifying[t_notifyingCount++] = module;
        entered_ = true;
    }
    ~NotificationPass()
    {
        if (entered_) --t_notifyingCount;
    }
    // A copy would lower the count a second time when destroyed.
    NotificationPass(const NotificationPass&) = delete;
    NotificationPass& operator=(const NotificationPass&) = delete;

    bool Entered() const noexcept { return entered_; }

private:
    bool entered_ = false;
};

}  // namespace

void STDMETHODCALLTYPE CzpMSAAModule::ModuleChanged(long reason)
{
    // ModuleNotify uses the same record, so a module in the middle of one kind of notification
    // doesn't pass on the other kind on that thread either.
    const NotificationPass pass(this);
    if (!pass.Entered()) return;
    BaseKF::ComBoundary([&] {
        for (const auto& listener : ListenerSnapshot()) listener->ModuleChanged(reason);
        return S_OK;
    });
}

void STDMETHODCALLTYPE CzpMSAAModule::ModuleNotify(long value)
{
    const NotificationPass pass(this);
    if (!pass.Entered()) return;
    BaseKF::ComBoundary([&] {
        for (const auto& listener : ListenerSnapshot()) listener->ModuleNotify(value);
        return S_OK;
    });
}

STDMETHODIMP CzpMSAAModule::Dispose()
{
    // Hooks go first, then the objects. FinalRelease calls this again after an explicit disposal;
    // the cache is empty by then, so no object is disposed of twice from here.
    threadHooks_.RemoveAll();
    DisposeCachedObjects();
    return S_OK;
}

HRESULT CreateLegacyModule(IzpModule** out) noexcept { return BaseKF::CreateAndQuery<CzpMSAAModule>(out); }

}  // namespace zpMSAAHook
