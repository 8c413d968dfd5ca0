#pragma once
// The module generation: one process-wide counter shared by both modules. The legacy module's
// class pattern and enable options and the tree module's enable option raise it; every legacy
// object records it at creation and stops existing once it has moved on. It belongs to the
// process and outlives every module.

#include <windows.h>

namespace zpOpenAppHook {

LONG CurrentModuleGeneration() noexcept;
// Interlocked; any thread.
void RaiseModuleGeneration() noexcept;

}  // namespace zpOpenAppHook
