#pragma once
// The script object of a tree item (its Instance): one mixed dispatch object that combines, in
// a fixed order, the parts that fit the item: its type name, the element's common members, the
// identification parts, its position (element items) or its window's native object model
// (window items), the part of its role, and selection and focus by its state.

#include <vector>

#include "base/com_ptr.h"
#include "roles/role_part.h"

namespace zpMSAAHook {

// What the tree item hands over to build its script object.
struct ScriptObjectRecipe {
    RoleTarget target;  // the item's element (present) and pivot window
    LONG role = 0;      // the item's role
    // The element's role and state, read on the pivot window's thread for the building.
    LONG elementRole = 0;
    LONG elementState = 0;
    BSTR typeName = nullptr;
    // The identification parts, made by the item; they follow the element's common members.
    std::vector<BaseKF::ComPtr<IDispatch>> identification;
    bool elementParts = false;  // the position among siblings
    bool windowParts = false;   // the window's native object model
};

// Throws on failure (a part that cannot be registered, allocation).
BaseKF::ComPtr<IDispatch> BuildScriptObject(const ScriptObjectRecipe& recipe);

}  // namespace zpMSAAHook
