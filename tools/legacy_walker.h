#pragma once
// The view through the plug-in's legacy module: each object's item name and Id as the engine
// reads them, and its role, state and rectangle as a script reads them from the object's
// script instance (the accessible wrapper, called on the window's thread). Its details are
// the wrapper's members, and for a window the members of its client view (MSAA.AsClient).

#include "tools/module_walker.h"

namespace zpInspect {

class LegacyWalker : public ModuleWalker {
public:
    using ModuleWalker::ModuleWalker;

    const wchar_t* Name() const noexcept override { return kLegacyView; }

protected:
    void ReadObject(IDispatch* object, int level, bool details, ElementNode& node) override;
};

}  // namespace zpInspect
