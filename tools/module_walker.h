#pragma once
// The walk both views share: a window's object from the module's IzpModuleWindows, the
// children of each object from its IzpModuleObjects, as deep as asked and never deeper than a
// provider's cycles would lead. What is read of each object is the view's own (ReadObject).

#include <vector>

#include "base/com_ptr.h"
#include "tools/walker.h"
#include "zpOpenAppServices.h"

namespace zpInspect {

class ModuleWalker : public Walker {
public:
    // The module must answer IzpModuleWindows and IzpModuleObjects (Accepts).
    explicit ModuleWalker(const BaseKF::ComPtr<IzpModule>& module);
    static bool Accepts(const BaseKF::ComPtr<IzpModule>& module) noexcept;

    std::optional<ElementNode> Walk(HWND window, const WalkOptions& options, WalkProgress& progress) override;

protected:
    // Fills everything of node but its children; level 0 is the window's own object.
    virtual void ReadObject(IDispatch* object, int level, bool details, ElementNode& node) = 0;

private:
    ElementNode ReadTree(IDispatch* object, int level, const WalkOptions& options, WalkProgress& progress);
    std::vector<BaseKF::ComPtr<IDispatch>> Children(IDispatch* object);

    BaseKF::ComPtr<IzpModuleWindows> windows_;
    BaseKF::ComPtr<IzpModuleObjects> objects_;
};

}  // namespace zpInspect
