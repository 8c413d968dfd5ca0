#include "legacy/msaa_module.h"

namespace zpMSAAHook {

HRESULT CzpMSAAModule::FinalConstruct()
{
    ZP_RETURN_IF_FAILED(ObjectRoot::FinalConstruct());
    return CoCreateGuid(&key_);
}

STDMETHODIMP CzpMSAAModule::GetDescription(BSTR* description)
{
    return BaseKF::ComBoundary([&] { return BaseKF::InitOutOr(E_INVALIDARG, description); });
}

STDMETHODIMP CzpMSAAModule::Dispose() { return S_OK; }

void STDMETHODCALLTYPE CzpMSAAModule::GetKey(GUID* key)
{
    if (key) *key = key_;
}

HRESULT CreateLegacyModule(IzpModule** out) noexcept { return BaseKF::CreateAndQuery<CzpMSAAModule>(out); }

}  // namespace zpMSAAHook
