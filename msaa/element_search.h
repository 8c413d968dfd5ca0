#pragma once
// Element-level algorithms several parts share: a depth-first search for a descendant by role,
// and an element's position in reading order among its siblings.

#include <windows.h>
#include <oleacc.h>

#include "base/com_ptr.h"

namespace zpMSAA {

// A depth for MSAAFindByRole that never runs out.
inline constexpr int kMSAANoDepthLimit = -1;

// The first element in depth-first order whose role is role: the start itself when testStart
// is set, then its children (depth 1), their children (depth 2) … False when none is found
// within depth, for a depth of 0 and for a null start. An object is searched below once for
// each depth it is reached with (so once without a depth limit), however often it is listed:
// objects that list themselves or an ancestor end the search instead of making it endless.
bool MSAAFindByRole(IAccessible* start, LONG role, BaseKF::ComPtr<IAccessible>& foundObject, LONG& foundChildId,
                    bool testStart, int depth);

// How many siblings come before the element in reading order (above it, or level with it and
// to its left), counting only siblings of roleFilter (-1: any role) that have a location.
// -1 when the element has no location or no parent. Guarded as a whole.
LONG MSAAGetControlIndex(IAccessible* object, LONG childId, LONG roleFilter = -1) noexcept;

}  // namespace zpMSAA
