/*
 * Holds one counter that starts at 0, rises atomically and is read without a lock.
 */
#include "plugin/frame/module_generation.h"

namespace zpOpenAppHook {

namespace {

// Interlocked increments only.
volatile LONG g_moduleGeneration = 0;

}  // namespace

LONG CurrentModuleGeneration() noexcept { return g_moduleGeneration; }

void RaiseModuleGeneration() noexcept { InterlockedIncrement(&g_moduleGeneration); }

}  // namespace zpOpenAppHook
