/*
 * Walks one window of the source, chosen by index, through the legacy module and checks what its
 * objects and their script wrappers answer. WalkLegacyOnce reads the window's object first, then
 * the object found at the window's centre, then the children down to depth levels. ReadObject uses
 * the object's own interface, while ReadInstance fetches the wrapper behind it, whose members are
 * read by name. Failed calls are counted and the walk goes on where it can; impossible answers
 * count as wrong.
 */
#include "stress/legacy_load.h"

#include <string>

#include "base/automation.h"
#include "zpMSAAAppHook.h"

namespace zpStress {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

// The wrapper's text members, read by name as scripts read them.
const wchar_t* const kWrapperTexts[] = {L"AName", L"Value", L"Description", L"Role", L"State", L"DefaultAction"};
// ReadWrapper tells sizes from positions by the first letter, so a name added here that starts
// with W or H is held to the size limits.
const wchar_t* const kLocationMembers[] = {L"SLeft", L"STop", L"Width", L"Height"};
// A form has about twenty elements; hundreds would be a listing gone wrong.
constexpr LONG kMostChildren = 200;
constexpr LONG kLargestExtent = 0x10000;

// Null for a variant of another type or one that holds a null object. ReadWrapper reads a child's
// name into the variant the child came from, so the returned pointer must hold its own reference.
ComPtr<IDispatch> DispatchOf(const ScopedVariant& value)
{
    return value.Type() == VT_DISPATCH ? ComPtr<IDispatch>(value.Get().pdispVal) : nullptr;
}

void ReadObject(IDispatch* object, Counter& count)
{
    count.Item();
    const auto zp = ComPtr<IDispatch>(object).As<IzpObject>();
    if (!zp) {
        count.Wrong(L"a legacy object without IzpObject");
        return;
    }
    VARIANT_BOOL exists = VARIANT_FALSE;
    if (count.Ok(zp->get_Exists(&exists)) && exists != VARIANT_TRUE && exists != VARIANT_FALSE)
        count.Wrong(L"a legacy object's Exists answered neither true nor false");
    UniqueBstr text;
    if (count.Ok(zp->get_TypeName(text.Put())) && text.Length() == 0)
        count.Wrong(L"a legacy object's TypeName answered an empty name");
    count.Ok(zp->get_Name(text.Put()));
    count.Ok(zp->get_Moniker(text.Put()));
}

// The wrapper's members; with firstChild also AChild(0) and that child's name (a wrapper keeps
// the children it hands out until it is disposed of, so only wrappers that go with their
// listing are asked).
void ReadWrapper(IDispatch* wrapper, bool firstChild, Counter& count)
{
    ScopedVariant value;
    for (const wchar_t* name : kWrapperTexts) count.Ok(ReadByName(wrapper, name, value));
    // A count of 0 to 200 is accepted; an answer of another type is not judged.
    if (count.Ok(ReadByName(wrapper, L"AChildCount", value)) && value.Type() == VT_I4 &&
        (value.Get().lVal < 0 || value.Get().lVal > kMostChildren))
        count.Wrong(L"AChildCount answered " + std::to_wstring(value.Get().lVal));
    if (count.Ok(ReadByName(wrapper, L"Location", value))) {
        if (const ComPtr<IDispatch> location = DispatchOf(value)) {
            ScopedVariant extent;
            for (const wchar_t* name : kLocationMembers) {
                if (!count.Ok(ReadByName(location.Get(), name, extent)) || extent.Type() != VT_I4) continue;
                // A Width of 65536 passes, while 65537 or -1 is wrong; SLeft and STop may be
                // negative.
                const bool size = name[0] == L'W' || name[0] == L'H';
                if (size && (extent.Get().lVal < 0 || extent.Get().lVal > kLargestExtent))
                    count.Wrong(L"a location's " + std::wstring(name) + L" of " + std::to_wstring(extent.Get().lVal));
            }
        }
    }
    if (!firstChild) return;
    const ScopedVariant first = ScopedVariant::OfI4(0);
    // Child 0 is asked for whatever AChildCount said, so a wrapper without children gets the call
    // too; an answer that is no object is passed over.
    if (count.Ok(ReadByName(wrapper, L"AChild", value, &first.Get()))) {
        if (const ComPtr<IDispatch> child = DispatchOf(value)) count.Ok(ReadByName(child.Get(), L"AName", value));
    }
}

void ReadInstance(IDispatch* object, bool window, Counter& count)
{
    const auto zp = ComPtr<IDispatch>(object).As<IzpObject>();
    ComPtr<IDispatch> script;
    // No instance when the element or window went.
    if (!zp || !count.Ok(zp->get_Instance(script.Put())) || !script) return;
    ReadWrapper(script.Get(), !window, count);
    if (!window) return;
    ScopedVariant value;
    count.Ok(ReadByName(script.Get(), L"MSAADisp", value));
    // A failed read ends the method, as the window may have gone; a successful one that yields no
    // object is a wrong answer.
    if (!count.Ok(ReadByName(script.Get(), L"MSAA", value))) return;
    const ComPtr<IDispatch> views = DispatchOf(value);
    if (!views) {
        count.Wrong(L"a window's MSAA view is null");
        return;
    }
    if (count.Ok(ReadByName(views.Get(), L"AsClient", value))) {
        if (const ComPtr<IDispatch> client = DispatchOf(value)) ReadWrapper(client.Get(), false, count);
    }
    count.Ok(ReadByName(views.Get(), L"AsWindow", value));
}

// Walk and WalkChildren call each other; depth falls by one for each child and WalkChildren
// returns at 0, which ends the recursion.
void Walk(const EngineModule& legacy, IDispatch* object, int depth, Counter& count);

// The object's children to depth levels.
void WalkChildren(const EngineModule& legacy, IDispatch* object, int depth, Counter& count)
{
    if (depth == 0) return;
    const Items children = legacy.Children(object);
    count.Ok(true);
    if (children.size() > kMostChildren) count.Wrong(L"a legacy listing of more than 200 children");
    for (const auto& child : children) {
        if (count.Stopping()) return;
        if (!child) {
            count.Wrong(L"a legacy listing with an entry that is no object");
            continue;
        }
        Walk(legacy, child.Get(), depth - 1, count);
    }
}

void Walk(const EngineModule& legacy, IDispatch* object, int depth, Counter& count)
{
    ReadObject(object, count);
    ReadInstance(object, false, count);
    WalkChildren(legacy, object, depth, count);
}

}  // namespace

void WalkLegacyOnce(const LoadSource& source, size_t windowIndex, int depth, LoadFigures& figures,
                    const std::atomic<bool>* stop)
{
    Counter count(figures, stop);
    const EngineModule legacy = source.module();
    const auto windows = source.windows();
    if (!legacy || windowIndex >= windows.size()) return;
    const HWND window = windows[windowIndex];
    const ComPtr<IDispatch> object = legacy.WindowObject(window);
    if (!count.Ok(static_cast<bool>(object))) return;
    ReadObject(object.Get(), count);
    LONG id = 0;
    const auto zp = object.As<IzpObject>();
    // The Id is a LONG, so the handle is cut to 32 bits for the comparison; window handles have no
    // more significant bits, even in a 64-bit process.
    if (zp && count.Ok(zp->get_Id(&id)) && id != static_cast<LONG>(reinterpret_cast<LONG_PTR>(window)))
        count.Wrong(L"a window object's Id is not its window's handle");
    ReadInstance(object.Get(), true, count);

    RECT bounds = {};
    // The rectangle is fetched afresh, and the hit test is skipped if the window has gone. The
    // tree may change before the lookup, so the object found is read but not compared with the
    // window's.
    if (GetWindowRect(window, &bounds)) {
        const POINT centre = {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
        const ComPtr<IDispatch> found = legacy.ObjectAt(object.Get(), centre);
        if (count.Ok(static_cast<bool>(found))) ReadObject(found.Get(), count);
    }
    WalkChildren(legacy, object.Get(), depth, count);
}

}  // namespace zpStress
