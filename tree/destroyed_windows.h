#pragma once
// What the tree model keeps per window (child list caches, window name entries) goes once the
// window is found destroyed: nothing can use it again, except a new window that gets the same
// handle, which must start fresh. Each listing and each window item looks first.

namespace zpMSAAHook {

void DropStateOfDestroyedWindows();

}  // namespace zpMSAAHook
