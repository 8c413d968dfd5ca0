#pragma once
// A walker reads one window's elements through one of the plug-in's modules, the way the
// engine reads them. The tree module's walker is the first; a view through the legacy module
// is one more implementation of this interface.

#include <windows.h>

#include <optional>

#include "tools/inspection.h"
#include "tools/progress_meter.h"

namespace zpInspect {

struct WalkOptions {
    int depth = -1;        // element levels below the window; -1: no limit
    bool details = false;  // moniker, generic control data, naming, script members
};

class Walker {
public:
    virtual ~Walker() = default;
    // The name the outputs give this view ("tree").
    virtual const wchar_t* Name() const noexcept = 0;
    // The window's element tree, or nothing when the module does not serve the window.
    virtual std::optional<ElementNode> Walk(HWND window, const WalkOptions& options, ProgressMeter& progress) = 0;
};

}  // namespace zpInspect
