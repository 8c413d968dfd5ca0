#pragma once
// The legacy model's module, the second of the two modules the plug-in registers with the
// engine. For a window whose class the engine enabled for MSAA it hands out a window object
// (one per window handle, kept in a cache and made again when the kept one no longer exists),
// lists the accessible children of legacy objects as windowless control objects, finds the
// object under a screen point and the focused window's object, and takes the engine's
// options. Window objects are made and children listed on the window's own GUI thread (on the
// calling thread in native synchronisation mode).
//
// CzpCustomModule holds what a module of the legacy kind has: its key and the window object
// cache. CzpMSAAModule adds the module interfaces, the per-thread call-window-procedure hooks
// and the engine's module listeners. Disposing of the module removes the hooks and disposes of
// every cached window object; the plug-in does it when it stops.

#include <unknwn.h>

#include <list>
#include <map>

#include "base/com_ptr.h"
#include "base/critical_section.h"
#include "base/objects/kf_objects.h"
#include "legacy/thread_hooks.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

using CustomModuleInterfaces = BaseKF::Implements<IkfDisposable, IzpModule, IzpModuleEventSink>;

class CzpCustomModule : public BaseKF::CkfFreeMarshaledObject, public CustomModuleInterfaces {
public:
    HRESULT FinalConstruct();

    // IzpModule
    void STDMETHODCALLTYPE GetKey(GUID* key) override;

    // IkfDisposable
    STDMETHODIMP GetDescription(BSTR* description) override;

protected:
    CzpCustomModule() noexcept = default;

    // The cache key of a window: its handle with the highest bit set.
    static DWORD CacheKey(HWND window) noexcept;
    BaseKF::ComPtr<IzpMSAAObjectWindow> CachedObject(DWORD key);
    // Replaces the entry; the object it replaces is released, not disposed of. False, keeping
    // nothing, once the cached objects were disposed of: an object kept then would hold the
    // module for good.
    bool StoreObject(DWORD key, BaseKF::ComPtr<IzpMSAAObjectWindow> object);
    // Removes the entry and hands its object over.
    BaseKF::ComPtr<IzpMSAAObjectWindow> TakeObject(DWORD key);
    // Empties the cache and disposes of every object, in key order.
    void DisposeCachedObjects() noexcept;

private:
    // Made at final construction, read-only afterwards; the engine unregisters the module by it.
    GUID key_ = GUID_NULL;
    BaseKF::CriticalSection cacheLock_;
    std::map<DWORD, BaseKF::ComPtr<IzpMSAAObjectWindow>> cache_;  // under cacheLock_
    bool cacheDisposed_ = false;                                   // under cacheLock_

public:
    using InterfaceEntries = CustomModuleInterfaces::ExtendedMap<CkfFreeMarshaledObject::InterfaceEntries>;
};

// The module interfaces come first: IzpModuleObjects is the object's identity.
using MSAAModuleInterfaces = BaseKF::Implements<IzpModuleObjects, IzpModuleWindows, IzpModuleControls, IzpModuleHidden,
                                                IzpModuleOptions, IzpMSAAModule, IzpModuleEvents>;

class CzpMSAAModule : public CzpCustomModule, public MSAAModuleInterfaces {
public:
    // Decides the legacy model's process-wide switches (native synchronisation, the child
    // limit) from the command line and the loaded applications.
    CzpMSAAModule() noexcept;
    void FinalRelease();

    // IzpModuleObjects
    VARIANT_BOOL STDMETHODCALLTYPE GetRootObject(IUnknown** root) override;
    VARIANT_BOOL STDMETHODCALLTYPE GetChildren(IUnknown* object, VARIANT* children) override;

    // IzpModuleWindows
    VARIANT_BOOL STDMETHODCALLTYPE GetWindowObject(LONG_PTR window, IUnknown** object) override;
    VARIANT_BOOL STDMETHODCALLTYPE IsWindowObject(IUnknown* object, LONG_PTR* window) override;

    // IzpModuleControls
    VARIANT_BOOL STDMETHODCALLTYPE IsControlObject(IUnknown* object) override;
    VARIANT_BOOL STDMETHODCALLTYPE GetObjectFromPoint(IUnknown* object, long x, long y, LONG_PTR* window,
                                                      IDispatch** found) override;
    VARIANT_BOOL STDMETHODCALLTYPE GetFocusedObject(IUnknown* start, LONG_PTR* window,
                                                    IUnknown** focusedObject) override;

    // IzpModuleOptions
    void STDMETHODCALLTYPE SetOption(const GUID* option, VARIANT value) override;

    // IzpMSAAModule
    LONG STDMETHODCALLTYPE GetGeneration() override;
    void STDMETHODCALLTYPE WindowDestroyed(void* windowHandle) override;

    // IzpModuleEventSink: listeners may be added more than once; a removal takes the first.
    void STDMETHODCALLTYPE AddModuleListener(IzpModuleEvents* listener) override;
    void STDMETHODCALLTYPE RemoveModuleListener(IzpModuleEvents* listener) override;

    // IzpModuleEvents: passed on to every listener, in the order added.
    void STDMETHODCALLTYPE ModuleChanged(long reason) override;
    void STDMETHODCALLTYPE ModuleNotify(long value) override;

    // IkfDisposable: removes the thread hooks, disposes of the cached window objects.
    STDMETHODIMP Dispose() override;

    using InterfaceEntries = MSAAModuleInterfaces::ExtendedMap<CzpCustomModule::InterfaceEntries>;

private:
    // The window's object, found in the cache or made, on the calling thread (the window's
    // own). Null when the window has no accessible object. Throws on failure.
    BaseKF::ComPtr<IzpMSAAObjectWindow> FindOrCreateWindowObject(HWND window);
    BaseKF::ComPtr<IzpMSAAObjectWindow> WindowObjectOf(HWND window);
    // The listeners, for a notification made without the listener lock.
    std::list<BaseKF::ComPtr<IzpModuleEvents>> ListenerSnapshot();

    CThreadHookTable threadHooks_;
    BaseKF::CriticalSection listenerLock_;
    std::list<BaseKF::ComPtr<IzpModuleEvents>> listeners_;  // under listenerLock_
};

// Creates a legacy module and hands out its IzpModule face.
HRESULT CreateLegacyModule(IzpModule** out) noexcept;

}  // namespace zpMSAAHook
