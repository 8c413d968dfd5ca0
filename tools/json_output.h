#pragma once
// The inspection as one JSON document (UTF-8) with stable keys:
//   {"tool", "walker", "windows": [{"handle", "className", "title", "windowRect", "root"}],
//    "windowCount", "elementCount"}
// and per element {"id", "typeName", "objectIdentifier", "objectGroupIndex", "states", "rect",
// "childrenListed", "details" (with --details), "children"}. Element ids ("e1", "e2", ...)
// number the elements in document order.

#include <string>

#include "tools/inspection.h"

namespace zpInspect {

std::string FormatJson(const Inspection& inspection, bool details);

}  // namespace zpInspect
