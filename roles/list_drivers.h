#pragma once
// The driver side of the engine's generic list, combo box and tab list commands, which every
// tree item offers: the screen rectangle of an item (the engine then clicks into it), opening a
// combo box's drop-down, and clearing a list's selection. The tree item hands over its element
// reference and pivot window; every read of an element runs on the thread of the window that
// shows it, and an element that cannot be had there (or a thread that does not take the step)
// gives E_FAIL.

#include "roles/role_part.h"

namespace zpMSAAHook {

// The rectangle of the index-th child of the role (counted from 0) among the element's
// children and those of its first client child. A child outside the pivot window gets the
// focus and is measured again. The location is read on the pivot window's thread; one that
// cannot be read is all zeros. Any out pointer but found may be null.
HRESULT FindRoleChildRect(const RoleTarget& item, LONG role, LONG index, LONG* left, LONG* top, LONG* right,
                          LONG* bottom, LONG_PTR* window, VARIANT_BOOL* found) noexcept;

// Removes the selection from every list item child of the element (not those of a client).
HRESULT ClearListSelection(const RoleTarget& item) noexcept;

// Opens the combo box's drop-down, finds the list it shows (a pop-up window of the process,
// else a visible list in the combo box's own client), gives the item the focus and reports
// its rectangle once it has stopped moving (about a second at most). S_FALSE when no shown
// list can be found; every out pointer is required.
HRESULT GetComboboxItemRect(const RoleTarget& item, LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom,
                            LONG_PTR* window, VARIANT_BOOL* found) noexcept;

}  // namespace zpMSAAHook
