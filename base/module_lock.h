#pragma once
// The DLL module's lock count: every COM object of the plug-in holds one lock from its
// construction to its destruction, so the count tells how many objects are alive.

#include <windows.h>

namespace BaseKF {

void ModuleLockIncrement() noexcept;
void ModuleLockDecrement() noexcept;
LONG ModuleLockCount() noexcept;

}  // namespace BaseKF
