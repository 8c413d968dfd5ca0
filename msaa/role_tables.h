#pragma once
// The vocabulary by which the engine sees MSAA elements: the type name and the recorded action
// kind of each role, and the short abbreviations of role texts used in element keys.
//
// The tables are built when the module loads and are read-only afterwards; any thread may read.

#include <windows.h>
#include <string_view>

#include "base/automation.h"

// The type name of a role; "Panel" for a role outside the table. Throws on allocation failure.
BaseKF::UniqueBstr MSAAGetTypeName(LONG role);

// True, with the action kind in actionKind, when the role has one; false and actionKind
// untouched otherwise. Throws on allocation failure.
bool MSAAGetActionKind(LONG role, BaseKF::UniqueBstr& actionKind);

// The abbreviation of an (English) role text, compared without regard to ASCII case; a role
// text outside the table is its own abbreviation (the result then views roleText).
std::wstring_view MSAAGetRoleAbbreviation(std::wstring_view roleText);
