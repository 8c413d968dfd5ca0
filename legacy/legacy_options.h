#pragma once
// The legacy module's options (the engine's IzpModuleOptions) and the legacy enable flag they
// set. Both belong to the process: they outlive every module and keep their values until the
// engine changes them.

#include <windows.h>
#include <oaidl.h>

namespace zpMSAAHook {

// False until the enable option sets it: while false the legacy module gives no window objects.
bool LegacyEnabled() noexcept;

// Applies one option: the class pattern option replaces the window class patterns and raises
// the module generation; the enable option raises it when the flag changes; the call timeout
// option sets the start-wait time-out of window-thread calls. Any other identifier is
// ignored. True when the module generation was raised (the module then notifies its
// listeners). Throws bad_alloc.
bool ApplyLegacyOption(const GUID& option, const VARIANT& value);

}  // namespace zpMSAAHook
