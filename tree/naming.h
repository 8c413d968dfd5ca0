#pragma once
// The identification values of a tree item, computed once when the item is initialised from
// its element: the type name of its role, ObjectIdentifier (its caption, or the control index
// of a nameless item), ObjectGroupIndex (which of the siblings with the same type and caption
// it is) and the control index.

#include <windows.h>
#include <oleacc.h>

#include "base/automation.h"
#include "msaa/element_ref.h"
#include "tree/name_registries.h"

namespace zpMSAAHook {

struct ItemNaming {
    std::wstring_view typeName;  // constant text
    BaseKF::ScopedVariant objectIdentifier;  // VT_BSTR caption, VT_I4 control index, or VT_EMPTY
    BaseKF::ScopedVariant objectGroupIndex;  // VT_I4, 1 unless a sibling has the same type and caption
    LONG controlIndex = -1;
};

// The element's name cleaned for naming (position suffix of menu, list and outline items,
// "Tab" suffix of page tabs); null when that leaves nothing but spaces.
BaseKF::UniqueBstr ElementCaption(IAccessible* object, LONG childId, LONG role);

// Names an element of the given role. With a sibling registry the element is numbered among the
// children of its listing; without one a nameless element takes its reading-order position
// among the siblings of its role. reads: what the listing read of the element already (its
// name is not read again: the caption takes it over). Throws on allocation failure.
ItemNaming NameElement(IAccessible* object, LONG childId, LONG role, zpMSAA::CSiblingNameRegistry* siblings,
                       zpMSAA::MSAAElementReads* reads = nullptr);

}  // namespace zpMSAAHook
