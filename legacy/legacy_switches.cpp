/*
 * Keeps two process-wide values that can be read and replaced on any thread without a lock. They
 * are written one after the other, so a reader may briefly see a new first value with an old
 * second.
 */
#include "legacy/legacy_switches.h"

#include "plugin/frame/settings.h"

namespace zpMSAAHook {
namespace {

// Interlocked reads and writes only.
volatile LONG g_nativeSynchronisation = 0;
volatile LONG g_maxChildCount = zpOpenAppHook::kNoChildLimit;

}  // namespace

bool UseLegacyNativeSynchronisation() noexcept { return InterlockedCompareExchange(&g_nativeSynchronisation, 0, 0) != 0; }

LONG LegacyMaxChildCount() noexcept { return InterlockedCompareExchange(&g_maxChildCount, 0, 0); }

void SetLegacySwitches(bool nativeSynchronisation, LONG maxChildCount) noexcept
{
    InterlockedExchange(&g_nativeSynchronisation, nativeSynchronisation ? 1 : 0);
    InterlockedExchange(&g_maxChildCount, maxChildCount);
}

}  // namespace zpMSAAHook
