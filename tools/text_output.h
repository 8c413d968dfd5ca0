#pragma once
// The indented tree: one line per element (type name, identifier, group index when above 1,
// state words, rectangle), with the details below each element on request.

#include <string>

#include "tools/inspection.h"

namespace zpInspect {

std::wstring FormatText(const Inspection& inspection, bool details);

// A value as the text output shows it: strings quoted, numbers and booleans plain.
std::wstring FormatValue(const Value& value);

}  // namespace zpInspect
