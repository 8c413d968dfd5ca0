#pragma once
// The accessible wrapper: one MSAA element (an accessible object and a child id, 0 for the
// object itself) for test scripts, under the dual interface IzpAccessible. Its members mirror
// the IAccessible properties and methods under script-friendly names; the elements a member
// hands back (parent, children, focus, selection) are again wrappers, so a script can walk the
// accessibility tree. A wrapper calls its element on the calling thread: where it must run on
// the element's thread, the caller brings it there (the synchronized dispatch of its window).
//
// Element reads use the accessible object with the stored child id. Structural members
// (Parent, AChild, AChildCount, Selection, Focus, Navigate, HitTest, DoDefaultAction) use the
// element object: the accessible object itself for child id 0, else the object that
// get_accChild hands out for the child id, if any (a simple child has none).
//
// Every wrapper, enumerator or collection that a member creates and hands out is kept until
// Dispose (which disposes of them) or final release. Every call into the provider is guarded.

#include <windows.h>
#include <oleacc.h>
#include <map>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/objects/kf_objects.h"
#include "dispatch/multi_dispatch.h"
#include "zpMSAAAppHook.h"

namespace zpMSAAHook {

class CzpCustomAccessible;
using CustomAccessibleInterfaces =
    BaseKF::Implements<BaseKF::AlsoAnswers<zpOpenAppHook::IDispatchMultiImpl<CzpCustomAccessible, IzpAccessible>, IDispatch>>;

class CzpCustomAccessible : public BaseKF::CkfFreeMarshaledWaitableObject,
                            public zpOpenAppHook::CMultiDispatchRoot,
                            public CustomAccessibleInterfaces {
public:
    // Done by the creator before the wrapper is handed out. The moniker is copied (null stays
    // null); the pivot window is passed to the services' child lists as the preferred window.
    // Wrappers made by this one's members inherit both. Throws bad_alloc.
    void InitAccessible(IUnknown* accessible, LONG childId, BSTR moniker, HWND pivotWindow);

    // IzpAccessible
    STDMETHODIMP get_AName(BSTR* name) override;
    STDMETHODIMP put_AName(BSTR name) override;
    STDMETHODIMP get_Value(BSTR* value) override;
    STDMETHODIMP put_Value(BSTR value) override;
    STDMETHODIMP get_Description(BSTR* description) override;
    STDMETHODIMP get_Role(BSTR* role) override;
    STDMETHODIMP get_Help(BSTR* help) override;
    STDMETHODIMP get_State(BSTR* state) override;
    STDMETHODIMP get_DefaultAction(BSTR* action) override;
    STDMETHODIMP get_Location(IzpLocation** location) override;
    STDMETHODIMP get_Parent(IDispatch** parent) override;
    STDMETHODIMP get_AChild(LONG index, IDispatch** child) override;
    STDMETHODIMP get_AChildCount(LONG* count) override;
    STDMETHODIMP get_Selection(VARIANT* selection) override;
    STDMETHODIMP get_Focus(IDispatch** focus) override;
    STDMETHODIMP get_HelpFile(BSTR* file) override;
    STDMETHODIMP get_HelpTopic(LONG* topic) override;
    STDMETHODIMP get_KeyboardShortcut(BSTR* shortcut) override;
    STDMETHODIMP Select(LONG flags, VARIANT child) override;
    STDMETHODIMP Navigate(LONG direction, VARIANT start, VARIANT* end) override;
    STDMETHODIMP HitTest(LONG x, LONG y, VARIANT* hit) override;
    STDMETHODIMP DoDefaultAction(VARIANT child) override;

    // IkfDisposable: disposes of the created objects, then of the kept location.
    STDMETHODIMP Dispose() override;

    using InterfaceEntries = CustomAccessibleInterfaces::ExtendedMap<CkfFreeMarshaledWaitableObject::InterfaceEntries>;

protected:
    CzpCustomAccessible() noexcept = default;

private:
    // The accessible object as IAccessible; null when there is none or it does not answer.
    BaseKF::ComPtr<IAccessible> Accessible() const noexcept;
    // The element object (see above); null for a simple child.
    BaseKF::ComPtr<IAccessible> ElementObject() const noexcept;
    // A new wrapper of (accessible, child id) with this wrapper's moniker and pivot window,
    // remembered. Throws on failure.
    BaseKF::ComPtr<IzpAccessible> NewWrapper(IUnknown* accessible, LONG childId);
    // A child, focus or selection entry as a wrapper: an object's own wrapper, a child id's
    // wrapper within the element object; null for anything else. Throws on failure.
    BaseKF::ComPtr<IzpAccessible> WrapEntry(IAccessible* element, const VARIANT& entry);
    void Remember(IUnknown* object);
    // A text read whose null out pointer is tested after the read.
    template <class Read>
    HRESULT TextAfterRead(BSTR* out, Read&& read);
    HRESULT ConvertSelection(IAccessible* element, const VARIANT& selection, VARIANT* out);
    // Navigate and HitTest: VT_NULL for a simple child, else the provider's own answer.
    template <class Call>
    HRESULT ProviderAnswer(VARIANT* out, Call&& call);

    // Written by InitAccessible before the wrapper is handed out; read-only afterwards.
    BaseKF::ComPtr<IUnknown> accessible_;
    LONG childId_ = CHILDID_SELF;
    BaseKF::UniqueBstr moniker_;
    HWND pivotWindow_ = nullptr;

    // Under ObjectLock(), never held while calling out: script calls normally come one at a
    // time, but the wrapper is free-threaded and must not break when they do not.
    std::map<IUnknown*, BaseKF::ComPtr<IUnknown>> created_;
    BaseKF::ComPtr<IzpLocation> location_;
};

// The class that is created; it adds nothing.
class CzpAccessible : public CzpCustomAccessible {
};

// A new wrapper, initialised, as its IzpAccessible face.
HRESULT CreateAccessibleWrapper(IUnknown* accessible, LONG childId, BSTR moniker, HWND pivotWindow,
                                IzpAccessible** out) noexcept;

}  // namespace zpMSAAHook
