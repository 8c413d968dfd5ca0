#pragma once
// Generation records of the legacy model. Every legacy object owns a CzpMSAAObjectGeneration:
// a counter plus the keys (element signatures) that the latest listing of the object's
// children registered. Each listed child holds a CzpMSAAObjectGenerationListener that
// remembers the record, the counter at its listing and its own key, and answers whether
// anything has changed since.

#include <windows.h>
#include <set>
#include <string>
#include <string_view>

#include "base/ascii_case.h"
#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/objects/kf_objects.h"
#include "zpMSAAAppHook.h"

namespace zpMSAAHook {

// Keys compared as _wcsicmp compares: A to Z folded to lower case, up to the first NUL.
struct CGenerationKeyLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const noexcept { return BaseKF::LessIgnoringAsciiCase(a, b); }
};

using ObjectGenerationInterfaces = BaseKF::Implements<IzpMSAAObjectGeneration>;

class CzpMSAAObjectGeneration : public BaseKF::CkfFreeMarshaledAutoIntfObject,
                                public ObjectGenerationInterfaces {
public:
    void STDMETHODCALLTYPE IncGeneration() override;
    LONG STDMETHODCALLTYPE GetGeneration() override;
    void STDMETHODCALLTYPE Clear() override;
    // A key that cannot be copied for lack of memory stays unregistered: its listeners then
    // report a change, which is the safe answer.
    void STDMETHODCALLTYPE RegisterChild(BSTR key) override;
    LONG STDMETHODCALLTYPE CheckMoniker(BSTR key) override;

    using InterfaceEntries = ObjectGenerationInterfaces::ExtendedMap<CkfFreeMarshaledAutoIntfObject::InterfaceEntries>;

private:
    // Under ObjectLock(). The null key is a key of its own.
    std::set<std::wstring, CGenerationKeyLess> keys_;
    bool nullKeyRegistered_ = false;
    volatile LONG counter_ = 0;  // interlocked increments; read without the lock
};

using ObjectGenerationListenerInterfaces = BaseKF::Implements<IzpMSAAObjectGenerationListener>;

class CzpMSAAObjectGenerationListener : public BaseKF::CkfFreeMarshaledAutoIntfObject,
                                        public ObjectGenerationListenerInterfaces {
public:
    // Done once by the creator right after creation, before the listener is handed out.
    void Init(IzpMSAAObjectGeneration* record, BSTR key) noexcept;

    VARIANT_BOOL STDMETHODCALLTYPE GetChanged() override;

    using InterfaceEntries =
        ObjectGenerationListenerInterfaces::ExtendedMap<CkfFreeMarshaledAutoIntfObject::InterfaceEntries>;

private:
    // Written by Init only; read-only afterwards.
    LONG seenGeneration_ = 0;
    BaseKF::UniqueBstr key_;
    // Init could not copy the key: the listener cannot tell its key is still there.
    bool keyLost_ = false;
    BaseKF::ComPtr<IzpMSAAObjectGeneration> record_;
};

// A new record, and a listener initialised with record and key.
HRESULT CreateObjectGeneration(IzpMSAAObjectGeneration** out) noexcept;
HRESULT CreateObjectGenerationListener(IzpMSAAObjectGeneration* record, BSTR key,
                                       IzpMSAAObjectGenerationListener** out) noexcept;

}  // namespace zpMSAAHook
