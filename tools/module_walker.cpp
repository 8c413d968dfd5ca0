#include "tools/module_walker.h"

#include "base/automation.h"

namespace zpInspect {

using BaseKF::ComPtr;

namespace {
// A provider may hand out children that lead back to their ancestors; the walk stops there.
constexpr int kMaxLevels = 256;

// A child as the modules list them: an object, or a variant holding one (the legacy module's).
ComPtr<IDispatch> ChildAt(SAFEARRAY* array, VARTYPE element, LONG index)
{
    if (element == VT_VARIANT) {
        BaseKF::ScopedVariant entry;
        if (FAILED(SafeArrayGetElement(array, &index, entry.Receive()))) return nullptr;
        const VARIANT& v = entry.Get();
        if (v.vt == VT_DISPATCH && v.pdispVal) return ComPtr<IDispatch>(v.pdispVal);
        if (v.vt == VT_UNKNOWN && v.punkVal) return ComPtr<IUnknown>(v.punkVal).As<IDispatch>();
        return nullptr;
    }
    ComPtr<IUnknown> child;
    if (FAILED(SafeArrayGetElement(array, &index, child.PutVoid())) || !child) return nullptr;
    return child.As<IDispatch>();
}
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
    std::vector<ComPtr<IDispatch>> result;
    BaseKF::ScopedVariant children;
    if (objects_->GetChildren(object, children.Receive()) != VARIANT_TRUE) return result;
    const VARIANT& v = children.Get();
    if (!(v.vt & VT_ARRAY) || !v.parray) return result;
    const VARTYPE element = v.vt & VT_TYPEMASK;
    if (element != VT_DISPATCH && element != VT_UNKNOWN && element != VT_VARIANT) return result;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i)
        if (auto child = ChildAt(v.parray, element, i)) result.push_back(std::move(child));
    return result;
}

}  // namespace zpInspect
