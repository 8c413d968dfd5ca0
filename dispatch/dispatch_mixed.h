#pragma once
// One scriptable object over several independent IDispatch sources, asked at call time: a
// name or a call goes to the first source that knows it, and the answer is cached per name
// (case-insensitively) and per DISPID. Other interfaces are borrowed from the sources. Every
// pointer is kept in the global interface table, because the object is called from several
// apartments.

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "base/objects/freemarshaled_object.h"
#include "base/global_interface_table.h"

namespace zpOpenAppHook {

using DispatchMixedInterfaces = BaseKF::Implements<IDispatch>;

class CDispatchMixed : public CFreemarshaledObject, public DispatchMixedInterfaces {
public:
    // Called by the creator before it hands the object out; there is no removal. When the
    // source cannot be registered in the global interface table, that failure is returned and
    // nothing is added.
    HRESULT AddSource(IDispatch* source) noexcept;

    // Type information is collected from the sources once, on first need; a failure to
    // register one in the global interface table is returned and the collection is retried
    // by the next call.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override;
    // One name per call.
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

private:
    using Cookies = std::vector<BaseKF::UniqueGitCookie>;

    HRESULT CollectTypeInfo();
    BaseKF::ComPtr<IDispatch> Source(size_t index) const noexcept;
    void SetRoute(DISPID id, size_t source);
    HRESULT Borrow(REFIID iid, void** out);

    // Filled by AddSource before the object is handed out; read-only afterwards.
    Cookies sources_;
    // Swapped in once under collectionLock_, then read-only; collected_ says it is there.
    Cookies typeInfos_;
    std::atomic<bool> collected_{false};
    BaseKF::CriticalSection collectionLock_;
    // Guarded by ObjectLock(); never held while a source is called.
    std::map<std::wstring, DISPID> nameCache_;
    std::map<DISPID, size_t> routes_;

public:
    using InterfaceEntries = DispatchMixedInterfaces::ExtendedMap<
        BaseKF::ExtendMap<CFreemarshaledObject::InterfaceEntries, BaseKF::Answer<&CDispatchMixed::Borrow>>>;
};

}  // namespace zpOpenAppHook
