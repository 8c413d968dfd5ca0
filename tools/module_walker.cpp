/*
 * Builds a tree of ElementNode for one window by asking a module for the window's object and then,
 * level by level, for the children of each object. Walk starts ReadTree at level 0, which has
 * ReadObject fill the node, reports it to progress and only then goes down. The constructor keeps
 * both interfaces unchecked, so Accepts must hold for the module beforehand.
 */
#include "tools/module_walker.h"

#include <algorithm>

#include "base/automation.h"
#include "host/child_objects.h"

namespace zpInspect {

using BaseKF::ComPtr;

namespace {
// A provider may hand out children that lead back to their ancestors; the walk stops there.
constexpr int kMaxLevels = 256;

}  // namespace

ModuleWalker::ModuleWalker(const ComPtr<IzpModule>& module)
    : windows_(module.As<IzpModuleWindows>()), objects_(module.As<IzpModuleObjects>())
{
}

bool ModuleWalker::Accepts(const ComPtr<IzpModule>& module) noexcept
{
    return module && module.As<IzpModuleWindows>() && module.As<IzpModuleObjects>();
}

std::optional<ElementNode> ModuleWalker::Walk(HWND window, const WalkOptions& options, WalkProgress& progress)
{
    ComPtr<IUnknown> object;
    if (windows_->GetWindowObject(reinterpret_cast<LONG_PTR>(window), object.Put()) != VARIANT_TRUE || !object)
        return std::nullopt;
    const auto dispatch = object.As<IDispatch>();
    if (!dispatch) return std::nullopt;
    return ReadTree(dispatch.Get(), 0, options, progress);
}

ElementNode ModuleWalker::ReadTree(IDispatch* object, int level, const WalkOptions& options, WalkProgress& progress)
{
    ElementNode node;
    ReadObject(object, level, options.details, node);
    progress.ElementRead();
    std::vector<ComPtr<IDispatch>> children = Children(object);
    // The children are fetched even at the limit, since childrenNotListed has to tell a leaf from
    // a node cut short. With depth 1 the window's object lists its children but not theirs; a
    // negative depth leaves only kMaxLevels.
    if ((options.depth >= 0 && level >= options.depth) || level >= kMaxLevels) {
        node.childrenNotListed = !children.empty();
        return node;
    }
    for (const ComPtr<IDispatch>& child : children)
        node.children.push_back(ReadTree(child.Get(), level + 1, options, progress));
    return node;
}

std::vector<ComPtr<IDispatch>> ModuleWalker::Children(IDispatch* object)
{
    BaseKF::ScopedVariant children;
    if (objects_->GetChildren(object, children.Receive()) != VARIANT_TRUE) return {};
    std::vector<ComPtr<IDispatch>> result = zpHost::ChildObjects(children.Get());
    // ReadTree passes each child on without a null check, so null entries are dropped here.
    result.erase(std::remove(result.begin(), result.end(), nullptr), result.end());
    return result;
}

}  // namespace zpInspect
