#pragma once
// Child discovery of the legacy model: the children of a window or control object as new
// windowless control objects. A window lists the children of its window object and then of
// its client object; an element met in both passes is listed once (the parent's generation
// record remembers the signatures of this listing), child windows are left to the engine,
// which lists them as windows, and names shared by siblings of one pass are numbered. Runs on
// the pivot window's thread.

#include <windows.h>

#include <vector>

#include "base/automation.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

// Appends the object's children, positions from 1, as VT_DISPATCH entries. Nothing for an
// object that is no legacy object or has no accessible object. Throws on failure.
void CollectChildObjects(IUnknown* object, IzpModule* module, std::vector<BaseKF::ScopedVariant>& children);

// A child's item name as it goes to the sibling name registry: letters and digits kept, what
// comes before the first letter dropped, every other run made one underscore, at most 255
// characters, "Item" when nothing is left.
std::wstring CleanChildName(std::wstring_view name);

}  // namespace zpMSAAHook
