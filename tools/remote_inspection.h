#pragma once
// An inspection run inside another program, as the engine runs there: the inspector loads its
// agent into the program (a thread there loads the DLL), starts the agent's entry on another
// thread, and talks to it over a named pipe that only that program may join. The agent plays
// the engine through the plug-in and unloads itself; the program keeps running.

#include <string>
#include <vector>

#include "tools/inspect_windows.h"
#include "tools/inspection.h"
#include "tools/target_process.h"
#include "tools/walker.h"

namespace zpInspect {

struct RemoteOutcome {
    Inspection inspection;
    // What the user should know that did not stop the inspection (a plug-in still loaded).
    std::vector<std::wstring> warnings;
};

// Throws InspectError: AttachFailed when the agent cannot enter, TargetExited when the program
// ends, NoAnswer when it stays silent longer than the request's time-out allows, and whatever
// the agent reported (the plug-in not loading, no window, ...).
RemoteOutcome InspectInProcess(const TargetProcess& target, const InspectRequest& request, WalkProgress& progress);

// The agent DLL beside this program.
std::wstring AgentPath();

}  // namespace zpInspect
