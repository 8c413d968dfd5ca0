#pragma once
// The children of accessible elements: the raw entries AccessibleChildren gives, and the
// collected, de-duplicated element references the tree lists.

#include <windows.h>
#include <oleacc.h>

#include <vector>

#include "base/automation.h"
#include "base/string_table.h"
#include "msaa/element_ref.h"

namespace zpMSAA {

// A child entry that is an object (VT_DISPATCH or VT_UNKNOWN) rather than a child id.
inline bool MSAAIsObjectEntry(const VARIANT& entry) noexcept
{
    return entry.vt == VT_DISPATCH || entry.vt == VT_UNKNOWN;
}

// The child id an entry that is not an object names: a whole number of any width, as 32 bits.
// False for an entry of another type (VT_EMPTY, VT_R8, a string): it names no child.
bool MSAAChildIdOfEntry(const VARIANT& entry, LONG& childId) noexcept;

// Appends the object's child entries in AccessibleChildren order: a VT_DISPATCH or VT_UNKNOWN
// entry is a child object, any other entry a child id in lVal. Providers that deliver fewer
// entries than they announce are asked again from the first missing index until one call
// brings none; without an enumerator, a child id that the provider refuses as invalid ends the
// listing (its count claimed more than it has). The entries are fetched as AccessibleChildren fetches them, each provider call
// under the guard and a fault taken as that call's failure: false when a call faulted (the
// entries are those its failure gives; a fault of the enumerator ends the list there). Throws
// when an entry cannot be copied.
bool MSAAGetChildren(IAccessible* object, std::vector<BaseKF::ScopedVariant>& children);

// The object's entries, then the raw entries of its first child with the client role (the
// client stays in the list; a VT_I4 entry after it is a child id of the client object).
void MSAAGetChildrenWithClient(IAccessible* object, std::vector<BaseKF::ScopedVariant>& children);

// The children of every parent, in parent order and then child order, each element once (by
// identity string), each with what its identity string read (CMSAAElementRef::Reads). Simple
// elements have no children; an object listing itself is left out. The signature, when asked
// for, is every collected identity string followed by a line feed, or "//EMPTY". identities,
// when given (empty), receives the identity strings: entry i (KeyAt) is children[i]'s, with
// the number i. True
// when a child was found. Throws on allocation failure and failed registrations.
bool MSAACollectChildren(const std::vector<CMSAAElementRef>& parents, std::vector<CMSAAElementRef>& children,
                         BaseKF::UniqueBstr* signature = nullptr, BaseKF::StringTable* identities = nullptr);

// The element an entry of MSAAGetChildren(parent) stands for. Entries that are simple elements
// but for which the parent hands out an object through get_accChild become that object when
// askParent is set. False when the entry gives no element (null or a foreign object). The
// provider calls are guarded: a fault gives what their failure gives.
bool MSAAResolveChildEntry(IAccessible* parent, const VARIANT& entry, bool askParent,
                           BaseKF::ComPtr<IAccessible>& child, LONG& childId);

}  // namespace zpMSAA
