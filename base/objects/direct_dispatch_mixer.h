#pragma once
// One IDispatch over several automation objects, decided when the objects are added: the type
// information of every object is read up front, each member's DISPID is routed to the object
// that declared it (the last object added wins a DISPID) and each member name maps to one
// DISPID (the first wins; a colliding name is recorded once more with the DISPID appended).
// A name is looked up in the type information first, as each object declares it; the recorded
// names add the suffixed forms. Its tables are guarded by the object's lock, since Dispose may
// run while another thread calls; no foreign object is called under it.

#include <map>
#include <string>
#include <vector>

#include "base/objects/global_object.h"
#include "base/objects/kf_objects.h"
#include "base/objects/never_borrowed.h"

namespace BaseKF {

// IDispatch comes first: it is the object's identity.
using DirectDispatchMixerInterfaces = Implements<IDispatch, IkfDirectDispatchMixer, ISupportErrorInfo>;

class CkfDirectDispatchMixer : public CkfFreeMarshaledWaitableObject, public DirectDispatchMixerInterfaces {
public:
    // Replaces the objects (what was learnt from earlier ones stays) and adds each that
    // answers IDispatch; the others are skipped.
    virtual HRESULT SetObjects(const std::vector<IUnknown*>& objects) noexcept;

    STDMETHODIMP AddDispatch(IUnknown* object) override;
    // typeInfo: an ITypeInfo.
    STDMETHODIMP AddTypeInfo(IUnknown* object, IUnknown* typeInfo) override;

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

    // Forgets the routes and the type information and disposes of the objects. The names stay
    // recorded, but a name whose DISPID has no route left no longer resolves.
    STDMETHODIMP Dispose() override;

private:
    struct Member {
        std::wstring name;
        DISPID id;
    };

    HRESULT AddTypeInfoOf(IUnknown* object, ITypeInfo* info);
    // The caller holds the object's lock.
    void RecordMember(std::wstring name, DISPID id, IUnknown* object);
    bool ResolveInTypeInfo(LPOLESTR name, DISPID* id);
    bool ResolveRecorded(LPOLESTR name, DISPID* id);
    bool ResolveInObjects(REFIID iid, LPOLESTR name, LCID locale, DISPID* id);
    HRESULT Borrow(REFIID iid, void** out);
    // Copies taken under the lock, for calls made outside it.
    std::vector<ComPtr<IUnknown>> TypeInfos();
    std::vector<ComPtr<IUnknown>> Objects();

    // Guarded by ObjectLock().
    // Global-object wrappers of every ITypeInfo added, in the order added.
    std::vector<ComPtr<IUnknown>> typeInfos_;
    // The object that declared each DISPID.
    std::map<DISPID, ComPtr<IUnknown>> memberOwners_;
    // Member name (exact) to DISPID.
    std::map<std::wstring, DISPID> memberNames_;
    // The objects set with SetObjects; each answers IDispatch.
    std::vector<ComPtr<IUnknown>> objects_;

public:
    using InterfaceEntries = DirectDispatchMixerInterfaces::ExtendedMap<AppendMap<
        CkfFreeMarshaledWaitableObject::InterfaceEntries, RefuseNeverBorrowed, Answer<&CkfDirectDispatchMixer::Borrow>>>;
};

}  // namespace BaseKF
