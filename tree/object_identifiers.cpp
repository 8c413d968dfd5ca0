/*
 * Each getter answers with a copy of the value its object was built with.
 */
#include "tree/object_identifiers.h"

namespace zpMSAAHook {

STDMETHODIMP CzpMSAAObjectIdentifier::get_ObjectIdentifier(VARIANT* value) { return CopyValue(value); }

STDMETHODIMP CzpMSAAObjectIdentifier2::get_ObjectGroupIndex(VARIANT* value) { return CopyValue(value); }

}  // namespace zpMSAAHook
