#pragma once
// The search through the engine's own object tree: content that the engine models itself
// (objects of other modules, windowless objects it tracks, a player's content) lies below an
// object in that tree, not in the accessible tree, so accHitTest cannot find it. The walk goes
// through the engine's module interfaces and makes plain COM calls from the calling thread;
// callers move it to the window's thread. Nothing is kept between calls.

#include <windows.h>
#include <oaidl.h>

#include <vector>

#include "base/com_ptr.h"
#include "zpOpenAppServices.h"

namespace zpOpenAppHook {

// The smallest or uppermost engine object under the screen point among the descendants of
// start, window objects excluded; null when there is none or start's module lacks
// IzpModuleObjects or IzpModuleWindows. With instanceHandle, also the found object's instance
// handle (0 when it has none).
BaseKF::ComPtr<IDispatch> FindEngineObjectAt(IUnknown* start, POINT point, LONG* instanceHandle = nullptr) noexcept;

// True when the object has visible bounds, with them in screen pixels.
bool GetVisibleBounds(IUnknown* object, RECT* bounds) noexcept;

// The object's floating layer; 0 when it has none.
LONG GetObjectLayer(IUnknown* object) noexcept;

// The objects among an engine object's children (IzpModuleObjects method 2), in array order;
// none when the module gives no array. Elements are read by the array's own element type,
// whatever the VARIANT that carries it claims.
std::vector<BaseKF::ComPtr<IUnknown>> GetEngineChildren(IzpModuleObjects* objects, IUnknown* object);

// An engine object's COM identity (its IUnknown), the key by which a walk recognises an object
// it met before; null when it has none.
BaseKF::ComPtr<IUnknown> EngineObjectIdentity(IUnknown* object) noexcept;

}  // namespace zpOpenAppHook
