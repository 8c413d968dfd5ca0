#pragma once
// The legacy model's search for the element under a screen point, from an element object:
// the provider's hit test drills down from the object, the hit must lie inside the element's
// location, and the smallest child under the point refines it (the window's parent's client
// area too, for windows and client areas). Runs on the calling thread; child lists are taken
// on the pivot window's thread by the services.

#include <windows.h>
#include <oleacc.h>

#include "base/com_ptr.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

// A new windowless control object for the element under the point (no pivot window, id 0, no
// generation listener; its calls run on elementWindow's thread, the calling thread's), or null
// when nothing is there. Throws on failure.
BaseKF::ComPtr<IzpMSAAObject> FindLegacyObjectAt(IzpModule* module, IAccessible* object, HWND pivot,
                                                 HWND elementWindow, POINT point);

}  // namespace zpMSAAHook
