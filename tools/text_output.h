#pragma once
// The indented tree: one line per element (type name, identifier, group index when above 1,
// state words, rectangle; through the legacy module item name, Id, role text, state texts,
// rectangle), with the details below each element on request. An element seen a
// second time (tools/repeated_elements.h) is folded into one line with its siblings of the
// same kind, or shown and marked on request.

#include <string>

#include "tools/inspection.h"

namespace zpInspect {

struct TextOptions {
    bool details = false;
    bool unfold = false;  // show second appearances instead of folding them
};

std::wstring FormatText(const Inspection& inspection, const TextOptions& options);

// The identifier as the tree shows it: a name quoted, an index among the unnamed elements of
// the type as "(unnamed #0)".
std::wstring FormatIdentifier(const Value& identifier);

// A value as the text output shows it: strings quoted, numbers and booleans plain.
std::wstring FormatValue(const Value& value);

}  // namespace zpInspect
