/*
 * Clears the child list caches and then the window names of destroyed windows.
 */
#include "tree/destroyed_windows.h"

#include "tree/child_list_cache.h"
#include "tree/name_registries.h"

namespace zpMSAAHook {

void DropStateOfDestroyedWindows()
{
    DropChildListCachesOfDestroyedWindows();
    DropWindowNamesOfDestroyedWindows();
}

}  // namespace zpMSAAHook
