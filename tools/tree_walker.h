#pragma once
// The view through the plug-in's tree module: each item read through the engine's object
// interfaces and by name through IDispatch, with its script object (Instance) read as scripts
// read it.

#include "tools/module_walker.h"

namespace zpInspect {

class TreeWalker : public ModuleWalker {
public:
    using ModuleWalker::ModuleWalker;

    const wchar_t* Name() const noexcept override { return L"tree"; }

protected:
    void ReadObject(IDispatch* object, int level, bool details, ElementNode& node) override;
};

}  // namespace zpInspect
