#pragma once
// Identifiers made from free text: ASCII letters, digits and single underscores, usable as
// names in test scripts.

#include <string>
#include <string_view>

namespace zpMSAA {

enum class MSAALoneUnderscore { Drop, Keep };

// Keeps ASCII letters and (not at the start) digits; a run of '_', ' ', '+' or tab becomes one
// '_'; everything else is dropped ("3D  view+mode" gives "D_view_mode"). A result that is
// exactly "_" becomes empty unless loneUnderscore is Keep.
std::wstring MSAAMakeIdentifier(std::wstring_view text, MSAALoneUnderscore loneUnderscore = MSAALoneUnderscore::Drop);

}  // namespace zpMSAA
