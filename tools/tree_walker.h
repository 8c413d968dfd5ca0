#pragma once
// The view through the plug-in's tree module: window objects from IzpModuleWindows, children
// from IzpModuleObjects, and each item read through the engine's object interfaces and by
// name through IDispatch, with its script object (Instance) read as scripts read it.

#include "base/com_ptr.h"
#include "tools/walker.h"
#include "zpOpenAppServices.h"

namespace zpInspect {

class TreeWalker : public Walker {
public:
    // module: the tree module as registered with the engine; it must answer IzpModuleWindows
    // and IzpModuleObjects (TreeWalker::Accepts).
    explicit TreeWalker(const BaseKF::ComPtr<IzpModule>& module);
    static bool Accepts(const BaseKF::ComPtr<IzpModule>& module) noexcept;

    const wchar_t* Name() const noexcept override { return L"tree"; }
    std::optional<ElementNode> Walk(HWND window, const WalkOptions& options, WalkProgress& progress) override;

private:
    ElementNode ReadItem(IDispatch* item, int level, const WalkOptions& options, WalkProgress& progress);
    std::vector<BaseKF::ComPtr<IDispatch>> Children(IDispatch* item);

    BaseKF::ComPtr<IzpModuleWindows> windows_;
    BaseKF::ComPtr<IzpModuleObjects> objects_;
};

}  // namespace zpInspect
