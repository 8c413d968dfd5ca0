#pragma once
// The form in which a selection of several children reaches a script: a collection of the
// selected children's accessible wrappers that answers IDispatch with the members scripts
// iterate by: _NewEnum (For Each), Count, and Item (index from 0, also the default member).
// Dispose lets go of the items.

#include <oaidl.h>
#include <memory>
#include <vector>

#include "base/automation.h"
#include "base/objects/kf_objects.h"

namespace zpMSAAHook {

using SelectionCollectionInterfaces = BaseKF::Implements<IDispatch>;

class CzpSelectionCollection : public BaseKF::CkfFreeMarshaledWaitableObject, public SelectionCollectionInterfaces {
public:
    using Items = std::vector<BaseKF::ScopedVariant>;

    explicit CzpSelectionCollection(Items items)
        : items_(std::make_shared<const Items>(std::move(items)))
    {
    }

    // IDispatch: no type information; the three members are found by name (any case).
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

    // IkfDisposable
    STDMETHODIMP Dispose() override;

    using InterfaceEntries = SelectionCollectionInterfaces::ExtendedMap<CkfFreeMarshaledWaitableObject::InterfaceEntries>;

private:
    std::shared_ptr<const Items> Snapshot();

    std::shared_ptr<const Items> items_;  // guarded by ObjectLock(); null once disposed
};

}  // namespace zpMSAAHook
