#pragma once
// The inspection as one JSON document (UTF-8) with stable keys:
//   {"tool", "walker", "windows": [{"handle", "className", "title", "windowRect", "root"}],
//    "windowCount", "elementCount"}
// and per element {"id", "typeName", "objectIdentifier", "objectGroupIndex", "states", "rect",
// "childrenListed", "sameAs", "details" (with --details), "children"}. Element ids ("e1",
// "e2", ...) number the elements in document order; "sameAs" is the id of the first
// appearance of an element seen a second time, or null. "childrenListed" is false only where
// the depth limit left children out. Through the legacy module ("walker": "legacy") an element
// has "itemName", "objectId" and "role" in place of "objectIdentifier" and "objectGroupIndex",
// and its details the moniker and the script members only.

#include <string>

#include "tools/inspection.h"

namespace zpInspect {

std::string FormatJson(const Inspection& inspection, bool details);

}  // namespace zpInspect
