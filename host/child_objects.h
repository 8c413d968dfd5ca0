#pragma once
// The objects of a children array as the modules' GetChildren hands it out, read as the engine
// reads it.

#include <oaidl.h>

#include <vector>

#include "base/com_ptr.h"

namespace zpHost {

// One entry per element of a one-dimensional array of objects (VT_DISPATCH or VT_UNKNOWN
// elements) or of VARIANTs holding them, in array order: the element's scriptable object, or null
// where it is none (so that a reader can tell a listing that handed out something else). Anything
// but such an array gives no entries.
std::vector<BaseKF::ComPtr<IDispatch>> ChildObjects(const VARIANT& children);

}  // namespace zpHost
