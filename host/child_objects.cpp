/*
 * Reads an array VARIANT into a vector of dispatch pointers. ChildObjects checks shape and element
 * type once, then ChildAt converts each element; an element that fails becomes a null entry, so
 * positions still match the array.
 */
#include "host/child_objects.h"

#include "base/automation.h"

namespace zpHost {
namespace {

using BaseKF::ComPtr;

ComPtr<IDispatch> ChildAt(SAFEARRAY* array, VARTYPE element, LONG index)
{
    // SafeArrayGetElement copies the whole VARIANT here, with a reference of its own, so entry
    // must clear it on every return.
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

std::vector<ComPtr<IDispatch>> ChildObjects(const VARIANT& children)
{
    std::vector<ComPtr<IDispatch>> result;
    if (!(children.vt & VT_ARRAY) || !children.parray || SafeArrayGetDim(children.parray) != 1) return result;
    const VARTYPE element = children.vt & VT_TYPEMASK;
    if (element != VT_DISPATCH && element != VT_UNKNOWN && element != VT_VARIANT) return result;
    // These starting values describe an empty range, so an unread bound yields no entries. Bounds
    // 0 and 2 reserve and read three.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(children.parray, 1, &lower);
    SafeArrayGetUBound(children.parray, 1, &upper);
    if (upper >= lower) result.reserve(static_cast<size_t>(upper - lower) + 1);
    for (LONG i = lower; i <= upper; ++i)
        result.push_back(ChildAt(children.parray, element, i));
    return result;
}

}  // namespace zpHost
