#pragma once
// What the DLL entry point does when the plug-in is attached to and detached from a process.

#include <windows.h>

namespace zpMSAAHook {

// Records the module, prepares the product directory, loads the plug-in's own type library
// (from its own file, which must bear the name zpMSAAAppHook.dll) and the engine's, and
// creates the connection registry. FALSE when a type library does not load.
BOOL OnProcessAttach(HINSTANCE instance) noexcept;
// Notifies the unload listeners, stops the plug-in, releases the type libraries, the
// module-interface singleton and the connection registry.
void OnProcessDetach() noexcept;

}  // namespace zpMSAAHook
