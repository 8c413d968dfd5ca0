#pragma once
// The tree module's options and the process-wide flags they and the engine's recorder set.
// They belong to the process, not to a module object: they outlive every module and keep
// their values until changed.

#include <windows.h>
#include <oaidl.h>

namespace zpMSAAHook {

// The enable option: while set, the tree model gives no window objects.
bool TreeDisabled() noexcept;

// Set while the engine records; the point search then refuses some window classes.
bool RecorderActive() noexcept;
void SetRecorderActive(bool active) noexcept;

// One option of the tree module (the engine's IzpModuleOptions). An identifier the tree
// module does not know is ignored. Throws bad_alloc.
void ApplyTreeOption(const GUID& option, const VARIANT& value);

}  // namespace zpMSAAHook
