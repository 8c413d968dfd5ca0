/*
 * Counts in one LONG through interlocked calls; the read exchanges 0 for 0, so it changes nothing.
 */
#include "base/module_lock.h"

namespace BaseKF {
namespace {
// Interlocked only.
volatile LONG g_moduleLocks = 0;
}  // namespace

void ModuleLockIncrement() noexcept { InterlockedIncrement(&g_moduleLocks); }
void ModuleLockDecrement() noexcept { InterlockedDecrement(&g_moduleLocks); }
LONG ModuleLockCount() noexcept { return InterlockedCompareExchange(&g_moduleLocks, 0, 0); }

}  // namespace BaseKF
