#pragma once
// A self-contained HTML report: each window's screenshot with every element's rectangle drawn
// over it, the element tree beside it, and a properties panel that shows the element clicked
// in the tree or on the picture. The data is the JSON document with details, embedded.

#include <string>

#include "tools/inspection.h"

namespace zpInspect {

std::string FormatHtml(const Inspection& inspection);

}  // namespace zpInspect
