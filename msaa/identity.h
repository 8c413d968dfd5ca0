#pragma once
// The identity string of an element: what the element reports about itself (child id, role,
// provider identity or name, position inside its parent) as one comparable string. Providers
// may hand out a new object for the same element on every call, so children are recognised by
// this string, never by their interface pointers. Compared for equality only, never parsed.

#include <windows.h>
#include <oleacc.h>

#include <string>

#include "base/automation.h"

namespace zpMSAA {

struct MSAAElementReads;

// For example "3,34,APPLE,L120,T45," for the simple element 3 (a list item named "Apple" at
// (120, 45) inside its parent), or "43,01ABL10,T5," for a button whose provider identity is
// the bytes 01 AB. Reads that fail leave their field out. reads, when given, receives the role
// and the name as read. Throws on allocation failure.
BaseKF::UniqueBstr MSAAGetIdentityString(IAccessible* object, LONG childId, MSAAElementReads* reads = nullptr);
// The same string appended to text (a listing builds every child's in one buffer).
void MSAAAppendIdentityString(std::wstring& text, IAccessible* object, LONG childId, MSAAElementReads* reads = nullptr);

// The provider's identity bytes of the element, as upper-case hexadecimal digits (high nibble
// first), appended to text when it gives at least one (guarded). True when it did. Throws on
// allocation failure.
bool MSAAAppendProviderIdentity(std::wstring& text, IAccIdentity* identity, LONG childId);

}  // namespace zpMSAA
