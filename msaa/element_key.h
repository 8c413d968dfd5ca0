#pragma once
// The element key: a short name of an element made from its role and its name ("btn_OK"), by
// which the same element is recognised among elements found another way (under a point).

#include <windows.h>
#include <oleacc.h>

#include "base/automation.h"

namespace zpMSAA {

// The element's role abbreviation and its name as one identifier: "btn_OK" for a push button
// named "OK", "push_button" for a nameless one, "Item" when there is neither name nor role
// text. Null for a null object. Throws on allocation failure.
BaseKF::UniqueBstr MSAAMakeElementKey(IAccessible* object, LONG childId);

}  // namespace zpMSAA
