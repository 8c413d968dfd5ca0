#pragma once
// The legacy model's objects for the engine: one per accepted window (CzpMSAAObjectWindow) and
// one per accessible element listed inside it (legacy/msaa_object_control.h). Each wraps an
// element (an accessible object and a child id, 0 for the object itself) and a pivot window,
// on whose GUI thread the element's existence checks and script calls run. Its script
// instance is an accessible wrapper synchronised on that thread; a window's also carries the
// window-specific views.
//
// An object stops existing when the module generation moves on (an option changed), when its
// element stops answering its role and state, or, for full objects, when the element's
// fingerprint (item name, role text, number of children) changes.
//
// The element is held as a reference of the global interface table; IzpObjectLifetime drops it.
// Every call that reaches the element runs on the thread its calls run on (OnElementThread), so
// an engine thread never calls into the element's apartment itself and a GUI thread that stops
// pumping holds it no longer than the start-wait time-out. The lazily filled fields (item name, role text, script
// instance) are computed outside the object's lock and stored under it by the first thread
// that finishes; a later thread's result is thrown away, so every thread sees one value.

#include <windows.h>
#include <oleacc.h>

#include <memory>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/objects/kf_objects.h"
#include "dispatch/multi_dispatch.h"
#include "legacy/legacy_steps.h"
#include "msaa/element_ref.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

// What an object is initialised from. The accessible object is valid on the calling thread.
struct MSAAObjectInit {
    BSTR itemName = nullptr;  // empty for windows and objects found at a point
    IzpModule* module = nullptr;
    IAccessible* accessible = nullptr;
    LONG childId = CHILDID_SELF;
    BSTR moniker = nullptr;
    // An object without a pivot window (found at a point): the window on whose thread the
    // accessible object was obtained, so the one whose thread owns the element; null in native
    // synchronisation mode.
    HWND elementWindow = nullptr;
};

// The base of every legacy object. Face is the object's main interface: IzpMSAAObject for
// elements, IzpMSAAObjectWindow for windows; it also answers IzpObject and IDispatch.
template <class Face>
class CzpMSAACustomObject;
template <class Face>
using MSAACustomObjectInterfaces = BaseKF::Implements<
    BaseKF::AlsoAnswers<zpOpenAppHook::IDispatchMultiImpl<CzpMSAACustomObject<Face>, Face>, IzpMSAAObject, IzpObject,
                        IDispatch>,
    IzpObjectInternal, IzpObjectLifetime, IzpMethodCallInformation, IzpMethodCallInformation2>;

template <class Face>
class CzpMSAACustomObject : public BaseKF::CkfFreeMarshaledAutoIntfObject,
                            public zpOpenAppHook::CMultiDispatchRoot,
                            public MSAACustomObjectInterfaces<Face> {
public:
    // Once, by the creator, before the object is handed out. Throws on failure.
    void InitObject(const MSAAObjectInit& init);

    // IzpObject
    STDMETHODIMP get_Name(BSTR* name) override;
    STDMETHODIMP get_Instance(IDispatch** instance) override;
    STDMETHODIMP get_TypeName(BSTR* typeName) override;
    STDMETHODIMP get_Exists(VARIANT_BOOL* exists) override;
    STDMETHODIMP get_Moniker(BSTR* moniker) override;
    STDMETHODIMP get_Id(LONG* id) override;

    // IzpMSAAObject
    STDMETHODIMP Module(IzpModule** module) override;
    STDMETHODIMP SimpleMoniker(BSTR* moniker) override;
    STDMETHODIMP GetChildID(LONG* childId) override;
    STDMETHODIMP GetAccessible(IAccessible** accessible) override;
    STDMETHODIMP GetObjectFromPoint(LONG x, LONG y, IzpMSAAObject** found) override;
    STDMETHODIMP GetObjectGeneration(IzpMSAAObjectGeneration** generation) override;

    // IzpObjectInternal: the module.
    STDMETHODIMP GetInternalObject(IUnknown** internal) override;
    // IzpObjectLifetime: the window was destroyed; the element and the script instance go.
    STDMETHODIMP ObjectDestroyed() override;

    // IzpMethodCallInformation: a recorded script reaches the object by its item name.
    STDMETHODIMP HasIdentifier(VARIANT_BOOL* hasIdentifier) override;
    STDMETHODIMP GetCallTypeName(BSTR* callTypeName) override;
    STDMETHODIMP GetCallFlag(VARIANT_BOOL* flag) override;
    STDMETHODIMP GetParameterCount(LONG* count) override;
    STDMETHODIMP GetParameterName(LONG index, BSTR* parameterName) override;
    // IzpMethodCallInformation2
    STDMETHODIMP GetMethodName(BSTR* methodName) override;
    STDMETHODIMP GetObjectTypeName(BSTR* objectTypeName) override;

    // IkfDisposable: the module goes, the script instance is disposed of.
    STDMETHODIMP Dispose() override;

    void FinalRelease();

    // The element, valid on the calling thread; null when there is none.
    BaseKF::ComPtr<IAccessible> Accessible() const;
    LONG ChildId() const noexcept { return childId_; }

    using InterfaceEntries = typename MSAACustomObjectInterfaces<Face>::template ExtendedMap<
        CkfFreeMarshaledAutoIntfObject::InterfaceEntries>;

protected:
    CzpMSAACustomObject() noexcept = default;

    // The script instance, built on first use. Throws on failure.
    virtual BaseKF::ComPtr<IDispatch> BuildInstance();
    // Exists as every object answers it (generation, then the element on the pivot thread).
    bool ElementExists();
    // The window on whose thread the element's calls run: LegacyStepWindow of the pivot window;
    // without one, the window on whose thread the element was made, kept when it is gone (the
    // call then fails at once: another GUI thread must not call into the element's apartment,
    // which has ended with that thread).
    HWND ElementWindow()
    {
        const HWND pivot = reinterpret_cast<HWND>(this->GetPivotWindow());
        if (pivot || !elementWindow_ || UseLegacyNativeSynchronisation()) return LegacyStepWindow(pivot);
        return elementWindow_;
    }
    // Runs step() on ElementWindow()'s thread (RunForWindow).
    template <class F>
    bool OnElementThread(F&& step)
    {
        return RunForWindow(ElementWindow(), step);
    }
    // The accessible wrapper of the element for scripts, made on ElementWindow()'s thread (or
    // the calling thread without one) and synchronised for that window. Throws.
    BaseKF::ComPtr<IDispatch> SynchronizedWrapper();
    // The kept script instance, building it first when there is none. Throws.
    BaseKF::ComPtr<IDispatch> Instance();
    BaseKF::ComPtr<IzpModule> HeldModule();
    // The element's point search (elements and windows that are not Flash players).
    BaseKF::ComPtr<IzpMSAAObject> ElementAtPoint(POINT point);

    // The Id: written by the creator's initialisation before the object is handed out;
    // read-only afterwards.
    LONG id_ = 0;

private:
    using ElementHandle = std::shared_ptr<const zpMSAA::CMSAAElementRef>;

    ElementHandle Element() const;
    bool IsAlive(const ElementHandle& element) const;
    BaseKF::UniqueBstr RoleText();

    // Written by InitObject only, before the object is handed out; read-only afterwards.
    BaseKF::UniqueBstr moniker_;
    LONG childId_ = CHILDID_SELF;
    HWND elementWindow_ = nullptr;
    LONG creationGeneration_ = 0;
    BaseKF::ComPtr<IzpMSAAObjectGeneration> generation_;
    BaseKF::UniqueBstr fingerprint_;

    // Under ObjectLock(), never held while calling out. The element handle is shared with the
    // calls in flight; its registration goes with the last of them.
    BaseKF::ComPtr<IzpModule> module_;
    ElementHandle element_;
    BaseKF::UniqueBstr itemName_;
    BaseKF::UniqueBstr roleText_;
    BaseKF::ComPtr<IDispatch> instance_;
};

class CzpMSAAObjectWindow : public CzpMSAACustomObject<IzpMSAAObjectWindow> {
public:
    // The window's accessible object, valid on the calling thread (the window's own).
    void InitWindow(IzpModule* module, IAccessible* accessible, HWND window);

    STDMETHODIMP get_Name(BSTR* name) override;
    STDMETHODIMP get_Instance(IDispatch** instance) override;
    STDMETHODIMP get_Exists(VARIANT_BOOL* exists) override;
    STDMETHODIMP get_Id(LONG* id) override;
    STDMETHODIMP GetObjectFromPoint(LONG x, LONG y, IzpMSAAObject** found) override;
    LONG_PTR STDMETHODCALLTYPE GetPivotWindow() override;
    LONG_PTR STDMETHODCALLTYPE GetHandle() override;

protected:
    // The synchronised wrapper mixed with the window's MSAADisp and MSAA views.
    BaseKF::ComPtr<IDispatch> BuildInstance() override;

private:
    HWND window_ = nullptr;  // written by InitWindow only
};

// A window object for the window, made on the calling thread (the window's own); null when
// the window has no accessible object the legacy model accepts. Throws on failure.
BaseKF::ComPtr<IzpMSAAObjectWindow> CreateLegacyWindowObject(IzpModule* module, HWND window);

// The fingerprint of an element: its item name with role text, then "," and its number of
// children (always 0 for a simple child), as "Main,window,3". Null without an object.
BaseKF::UniqueBstr ComputeFingerprint(IAccessible* object, LONG childId);

}  // namespace zpMSAAHook
