#pragma once
// CzpMSAATreeModule: the tree model's module, the first of the two modules the plug-in
// registers with the engine. It answers no IkfDisposable: stopping the plug-in releases it.

#include <unknwn.h>

#include "base/com_object.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

class CzpMSAATreeModule : public BaseKF::ObjectRoot, public IzpModule {
public:
    CzpMSAATreeModule() noexcept;

    // IzpModule
    void STDMETHODCALLTYPE GetKey(GUID* key) override;

    using InterfaceEntries = BaseKF::InterfaceMap<BaseKF::Expose<IzpModule>>;

private:
    // Made at construction, read-only afterwards; the engine unregisters the module by it.
    GUID key_ = GUID_NULL;
};

// Creates a tree module and hands out its IzpModule face.
HRESULT CreateTreeModule(IzpModule** out) noexcept;

}  // namespace zpMSAAHook
