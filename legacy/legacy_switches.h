#pragma once
// The legacy model's process-wide switches: decided when the legacy module is built (from the
// command line and the loaded applications) and read by the accessibility services and every
// legacy object from then on. Until a module decides them: no native synchronisation, no
// child limit.

#include <windows.h>

namespace zpMSAAHook {

// Steps that would run on a window's thread run on the calling thread instead.
bool UseLegacyNativeSynchronisation() noexcept;
// The legacy child enumeration limit; -1 for none.
LONG LegacyMaxChildCount() noexcept;

// Any thread; each value is replaced whole (interlocked).
void SetLegacySwitches(bool nativeSynchronisation, LONG maxChildCount) noexcept;

}  // namespace zpMSAAHook
