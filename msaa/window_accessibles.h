#pragma once
// The objects a window serves, and which accessible object stands for it in the tree.

#include <windows.h>
#include <oleacc.h>

#include "base/com_ptr.h"

namespace zpMSAA {

// The object that the window serves for objectId, asked on the calling thread, which should be
// the window's own (the platform sends the window a message); null when it serves none.
BaseKF::ComPtr<IUnknown> MSAAObjectOfWindow(HWND window, LONG objectId) noexcept;

// A control window whose only live content is its client area is represented by that client
// object (when the client's name equals the window's, or the window has no name); any other
// window by its window object, with the client object offered beside it unless a client child
// was seen among the window object's children. Windows of class "OFormChild" never get their
// client child as primary. False when the window has no window object.
bool MSAAGetWindowAccessibles(HWND window, BaseKF::ComPtr<IAccessible>& primary,
                              BaseKF::ComPtr<IAccessible>* client = nullptr);

}  // namespace zpMSAA
