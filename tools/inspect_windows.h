#pragma once
// One inspection of the windows of this process through the plug-in: the plug-in loaded and
// started as the engine does, its module options set, the selected windows walked. The
// inspector runs it in its own process for the demo; its agent runs it inside another program.

#include <string>

#include "tools/inspection.h"
#include "tools/walker.h"

namespace zpInspect {

struct InspectRequest {
    std::wstring productDirectory;  // a full path
    std::wstring classPattern;      // the class pattern option of the module walked
    bool legacy = false;            // through the legacy module instead of the tree module
    std::wstring window;            // WindowSelection text; empty: every window
    int depth = -1;
    bool details = false;
    bool pictures = false;          // each window's picture, for the HTML report
    unsigned long timeoutMs = 3000; // the call time-out option; also how long a GUI thread may stay silent
};

// Throws InspectError: the plug-in does not load or start, no window matches, none is served,
// a window's GUI thread does not answer.
Inspection InspectThroughPlugin(const InspectRequest& request, WalkProgress& progress);

}  // namespace zpInspect
