#include "tree/tree_module.h"

namespace zpMSAAHook {

CzpMSAATreeModule::CzpMSAATreeModule() noexcept { CoCreateGuid(&key_); }

void STDMETHODCALLTYPE CzpMSAATreeModule::GetKey(GUID* key)
{
    if (key) *key = key_;
}

HRESULT CreateTreeModule(IzpModule** out) noexcept { return BaseKF::CreateAndQuery<CzpMSAATreeModule>(out); }

}  // namespace zpMSAAHook
