#pragma once
// The script object of a tree item (its Instance): one mixed dispatch object assembled from the
// behaviour objects that fit the item.

#include <oaidl.h>

#include "base/com_ptr.h"

namespace zpMSAAHook {

class CzpMSAATreeItem;

// Null when the item's element cannot be had. Throws on failure.
BaseKF::ComPtr<IDispatch> BuildScriptObject(CzpMSAATreeItem& item);

}  // namespace zpMSAAHook
