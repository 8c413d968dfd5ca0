#pragma once
// What a tree item answers through the engine's custom-control interface: its generic control
// key, checked for combo boxes that cannot be opened the generic way, and the value the engine's
// generic drivers read.

#include <windows.h>
#include <oleacc.h>
#include <functional>

#include "base/automation.h"

namespace zpMSAA {

// The item's key as the engine should see it: a "GENERIC@COMBOBOX" item without a drop-down
// button or push button anywhere below its element is a "CUSTOM@COMBOBOX"; every other key is
// kept. object may be null. Throws on allocation failure.
BaseKF::UniqueBstr MSAAGetGenericKey(IAccessible* object, BSTR itemKey);

// What the generic value of one tree item is read from.
struct MSAAGenericValueSource {
    IAccessible* object;              // the item's element, fetched by the caller; may be null
    LONG childId;
    LONG role;                        // the item's role
    BSTR key;                         // the item's generic control key
    const VARIANT* objectIdentifier;  // the item's ObjectIdentifier; may be null
    std::function<bool()> isEnabled;  // the item's own enabled state; false when the read fails
};

// S_FALSE with value untouched when there is no object. Otherwise S_OK and value, which must
// hold nothing that needs clearing, receives: for a check box VT_NULL when disabled, else VT_I4 0
// when checked and 1 when unchecked or mixed; for a page tab its name without position and "Tab"
// suffixes; for any other item its accValue or else its cleaned name (a list item without either
// takes a copy of its ObjectIdentifier). Throws on allocation failure.
HRESULT MSAAGetGenericValue(const MSAAGenericValueSource& source, VARIANT* value);

}  // namespace zpMSAA
