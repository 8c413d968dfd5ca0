#pragma once
// Reads one tree item as the engine reads it: its type name and identification, its state
// and rectangle, and on request its details. Nothing here lists children.

#include <oaidl.h>

#include "tools/inspection.h"

namespace zpInspect {

// Fills everything of node but its children.
void ReadItemProperties(IDispatch* item, bool details, ElementNode& node);

}  // namespace zpInspect
