#pragma once
// A walker reads one window's elements through one of the plug-in's modules, the way the
// engine reads them: TreeWalker through the tree module, LegacyWalker through the legacy one.

#include <windows.h>

#include <optional>
#include <string>

#include "tools/inspection.h"

namespace zpInspect {

struct WalkOptions {
    int depth = -1;        // element levels below the window; -1: no limit
    bool details = false;  // moniker, generic control data, naming, script members
};

// Told of each element as it is read: the inspector shows progress, the agent reports it.
class WalkProgress {
public:
    virtual ~WalkProgress() = default;
    virtual void BeginWindow(std::wstring label) = 0;
    virtual void ElementRead() = 0;
};

class Walker {
public:
    virtual ~Walker() = default;
    // The name the outputs give this view ("tree", "legacy").
    virtual const wchar_t* Name() const noexcept = 0;
    // The window's element tree, or nothing when the module does not serve the window.
    virtual std::optional<ElementNode> Walk(HWND window, const WalkOptions& options, WalkProgress& progress) = 0;
};

}  // namespace zpInspect
