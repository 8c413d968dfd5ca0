#pragma once
// The element key: a short name of an element made from its role and its name ("btn_OK"), by
// which the same element is recognised among elements found another way (under a point).

#include <windows.h>
#include <oleacc.h>
#include <string>
#include <string_view>

#include "base/automation.h"
#include "msaa/identifiers.h"

namespace zpMSAA {

// The key of an element with this accessible name and role text: the name as an identifier,
// behind the role text's abbreviation and "_" ("btn_OK"); a nameless element is its role text
// as an identifier ("push_button"); "Item" when both come out empty. loneUnderscore applies to
// both identifier cleanings. Throws on allocation failure.
std::wstring MSAAComposeElementKey(std::wstring_view accName, std::wstring_view roleText,
                                   MSAALoneUnderscore loneUnderscore);

// The key of an element from its name and the system's role text; null for a null object.
// Throws on allocation failure.
BaseKF::UniqueBstr MSAAMakeElementKey(IAccessible* object, LONG childId);

}  // namespace zpMSAA
