#include "tools/tree_walker.h"

#include "base/automation.h"
#include "tools/item_reader.h"

namespace zpInspect {

using BaseKF::ComPtr;

namespace {
// A provider may hand out children that lead back to their ancestors; the walk stops there.
constexpr int kMaxLevels = 256;
}  // namespace

TreeWalker::TreeWalker(const ComPtr<IzpModule>& module)
    : windows_(module.As<IzpModuleWindows>()), objects_(module.As<IzpModuleObjects>())
{
}

bool TreeWalker::Accepts(const ComPtr<IzpModule>& module) noexcept
{
    return module.As<IzpModuleWindows>() && module.As<IzpModuleObjects>();
}

std::optional<ElementNode> TreeWalker::Walk(HWND window, const WalkOptions& options, WalkProgress& progress)
{
    ComPtr<IUnknown> object;
    if (windows_->GetWindowObject(reinterpret_cast<LONG_PTR>(window), object.Put()) != VARIANT_TRUE || !object)
        return std::nullopt;
    const auto item = object.As<IDispatch>();
    if (!item) return std::nullopt;
    return ReadItem(item.Get(), 0, options, progress);
}

ElementNode TreeWalker::ReadItem(IDispatch* item, int level, const WalkOptions& options, WalkProgress& progress)
{
    ElementNode node;
    ReadItemProperties(item, options.details, node);
    progress.ElementRead();
    std::vector<ComPtr<IDispatch>> children = Children(item);
    if ((options.depth >= 0 && level >= options.depth) || level >= kMaxLevels) {
        node.childrenNotListed = !children.empty();
        return node;
    }
    for (const ComPtr<IDispatch>& child : children)
        node.children.push_back(ReadItem(child.Get(), level + 1, options, progress));
    return node;
}

std::vector<ComPtr<IDispatch>> TreeWalker::Children(IDispatch* item)
{
    std::vector<ComPtr<IDispatch>> result;
    BaseKF::ScopedVariant children;
    if (objects_->GetChildren(item, children.Receive()) != VARIANT_TRUE) return result;
    const VARIANT& v = children.Get();
    if (!(v.vt & VT_ARRAY) || !v.parray) return result;
    const VARTYPE element = v.vt & VT_TYPEMASK;
    if (element != VT_DISPATCH && element != VT_UNKNOWN) return result;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        ComPtr<IUnknown> child;
        if (FAILED(SafeArrayGetElement(v.parray, &i, child.PutVoid())) || !child) continue;
        if (auto dispatch = child.As<IDispatch>()) result.push_back(std::move(dispatch));
    }
    return result;
}

}  // namespace zpInspect
