#include "tree/object_identifiers.h"

namespace zpMSAAHook {
namespace {

HRESULT CopyHeld(const BaseKF::ScopedVariant& held, VARIANT* out)
{
    ZP_RETURN_IF_FAILED(BaseKF::InitOut(out));
    return VariantCopy(out, const_cast<VARIANT*>(&held.Get()));
}

}  // namespace

STDMETHODIMP CzpMSAAObjectIdentifier::get_ObjectIdentifier(VARIANT* value) { return CopyHeld(value_, value); }

STDMETHODIMP CzpMSAAObjectIdentifier2::get_ObjectGroupIndex(VARIANT* value) { return CopyHeld(value_, value); }

}  // namespace zpMSAAHook
