#pragma once
// CzpMSAAModule: the legacy model's module, the second of the two modules the plug-in registers
// with the engine, disposed of when the plug-in stops.

#include <unknwn.h>

#include "base/com_object.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

class CzpMSAAModule : public BaseKF::ObjectRoot, public IkfDisposable, public IzpModule {
public:
    HRESULT FinalConstruct();

    // IkfDisposable
    STDMETHODIMP GetDescription(BSTR* description) override;
    STDMETHODIMP Dispose() override;

    // IzpModule
    void STDMETHODCALLTYPE GetKey(GUID* key) override;

    using InterfaceEntries = BaseKF::InterfaceMap<BaseKF::Expose<IkfDisposable>, BaseKF::Expose<IzpModule>>;

private:
    // Made at final construction, read-only afterwards; the engine unregisters the module by it.
    GUID key_ = GUID_NULL;
};

// Creates a legacy module and hands out its IzpModule face.
HRESULT CreateLegacyModule(IzpModule** out) noexcept;

}  // namespace zpMSAAHook
