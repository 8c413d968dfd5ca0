#pragma once
// CzpMSAATreeModule: the tree model's module, the first of the two modules the plug-in
// registers with the engine. The engine asks it for the tree object of a window, for the
// children of tree objects, for the object under a point and the focused object, runs calls on
// an object's GUI thread through it, and sets its options. It is the internal object of every
// tree item it makes, so the engine can reach it again from any item.
//
// It answers exactly its eight module interfaces: no IkfDisposable (stopping the plug-in only
// releases it) and no IMarshal (the engine calls it in-process from any thread; it keeps no
// state that needs a lock).

#include <unknwn.h>

#include "base/com_object.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

using TreeModuleInterfaces =
    BaseKF::Implements<IzpModule, IzpModuleObjects, IzpModuleWindows, IzpModuleControls, IzpModuleOptions,
                       IzpModuleHidden, IzpModuleSyncInvoker, IzpScriptRecorderEventSource>;

class CzpMSAATreeModule : public BaseKF::ObjectRoot, public TreeModuleInterfaces {
public:
    CzpMSAATreeModule() noexcept;

    // IzpModule
    void STDMETHODCALLTYPE GetKey(GUID* key) override;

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

    // IzpModuleSyncInvoker
    HRESULT STDMETHODCALLTYPE RunOnObjectThread(IUnknown* object, void* function, void* argument) override;

    // IzpScriptRecorderEventSource
    void STDMETHODCALLTYPE RecordingStarted(IUnknown* recorder) override;
    void STDMETHODCALLTYPE RecordingStopped() override;
    void STDMETHODCALLTYPE RecordedEvent(IUnknown* source, VARIANT event) override;

    using InterfaceEntries = TreeModuleInterfaces::Map;

private:
    // The tree object of a window, with a reference, or null.
    BaseKF::ComPtr<IDispatch> TreeObjectOf(HWND window);
    VARIANT_BOOL FindObjectAt(IUnknown* object, POINT point, LONG_PTR* window, IDispatch** found);

    // Made at construction, read-only afterwards; the engine unregisters the module by it.
    GUID key_ = GUID_NULL;
};

// Creates a tree module and hands out its IzpModule face.
HRESULT CreateTreeModule(IzpModule** out) noexcept;

}  // namespace zpMSAAHook
