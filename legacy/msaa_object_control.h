#pragma once
// Windowless control objects: the legacy model's objects for the accessible elements inside a
// window (buttons, list items, cells), made afresh by every listing of their parent's children
// and never cached. CzpMSAAObjectControl adds the engine's control interface (visibility,
// position, size, enabled state, focus) to the object base; its getters read the element on
// the pivot window's thread. CzpMSAAObjectWindowlessControl adds the generation listener
// through which a listed object learns that its parent's latest listing no longer found it.

#include <windows.h>
#include <oleacc.h>

#include "legacy/msaa_object.h"
#include "msaa/guarded_reads.h"

namespace zpMSAAHook {

class CzpMSAAObjectControl;
using ObjectControlInterfaces = BaseKF::Implements<
    BaseKF::AlsoAnswers<zpOpenAppHook::IDispatchMultiImpl<CzpMSAAObjectControl, IzpMSAAObjectControl>, IzpObjectControl>>;

class CzpMSAAObjectControl : public CzpMSAACustomObject<IzpMSAAObject>, public ObjectControlInterfaces {
public:
    LONG_PTR STDMETHODCALLTYPE GetPivotWindow() override;

    // IzpObjectControl
    STDMETHODIMP get_Visible(VARIANT_BOOL* visible) override;
    STDMETHODIMP get_Left(LONG* left) override;
    STDMETHODIMP get_Top(LONG* top) override;
    STDMETHODIMP get_Width(ULONG* width) override;
    STDMETHODIMP get_Height(ULONG* height) override;
    STDMETHODIMP get_ScreenLeft(LONG* left) override;
    STDMETHODIMP get_ScreenTop(LONG* top) override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* enabled) override;
    STDMETHODIMP GetInstanceHandle(LONG* handle, VARIANT_BOOL* has) override;
    STDMETHODIMP get_Focused(VARIANT_BOOL* focused) override;
    STDMETHODIMP put_Focused(VARIANT_BOOL focused) override;
    STDMETHODIMP MakeVisible(LONG clientX, LONG clientY) override;
    // IzpMSAAObjectControl: point is two LONGs, rect four (left, top, right, bottom).
    void STDMETHODCALLTYPE GetClientPos(void* point) override;
    void STDMETHODCALLTYPE GetScreenRect(void* rect) override;

    using InterfaceEntries = ObjectControlInterfaces::ExtendedMap<CzpMSAACustomObject<IzpMSAAObject>::InterfaceEntries>;

protected:
    // Written by the creator before the object is handed out; read-only afterwards.
    HWND pivot_ = nullptr;

private:
    // The getter on the pivot window's thread, kept when it is gone (the read then cannot run),
    // whatever the native synchronisation switch (these getters answer the engine's control
    // interface, which every control object of the plug-in serves on the window's thread);
    // without a pivot window, on ElementWindow()'s. RPC_E_TIMEOUT, with the out value
    // untouched, when it did not run there.
    template <class T, class Read>
    HRESULT OnPivotThread(T* out, Read&& read);
    // The element's rectangle on the calling thread; false when it cannot be read.
    bool ElementLocation(zpMSAA::MSAALocation& location);
    bool ElementState(LONG& state);
    RECT ScreenRect();
    POINT ClientPos();
};

class CzpMSAAObjectWindowlessControl : public CzpMSAAObjectControl {
public:
    // A child listed by its parent: init is the parent's generation record (may be null), the
    // object's pivot window, its position in the listing and its element signature.
    struct Listing {
        IzpMSAAObjectGeneration* parentGeneration = nullptr;
        HWND pivot = nullptr;
        LONG position = 0;
        BSTR signature = nullptr;
    };
    // Once, by the creator, before the object is handed out. Throws on failure.
    void InitListed(const MSAAObjectInit& init, const Listing& listing);
    // An object found at a point: no pivot window, id 0, no listener.
    void InitFound(const MSAAObjectInit& init);

    // Exists also turns false once the parent's latest listing no longer found the element.
    STDMETHODIMP get_Exists(VARIANT_BOOL* exists) override;

private:
    BaseKF::ComPtr<IzpMSAAObjectGenerationListener> listener_;  // written by InitListed only
};

// The object for an element under a point (the element valid on the calling thread, the thread
// of elementWindow), as its IzpMSAAObject face. Throws on failure.
BaseKF::ComPtr<IzpMSAAObject> CreateFoundObject(IzpModule* module, IAccessible* object, LONG childId,
                                                HWND elementWindow);

}  // namespace zpMSAAHook
