/*
 * Walks the windows' trees once per call, reading items as the engine would, and keeps load
 * threads that repeat such rounds until stopped. WalkTreeOnce takes the module and windows from
 * the source; the recursive walk below it lists children and reads identification, geometry and,
 * when asked for, the script object and drivers. Call outcomes go to the Counter through Ok and
 * impossible answers through Wrong, and neither ends the walk. LoadThreads shares one stop flag
 * with its rounds, and its members must outlive its threads.
 */
#include "stress/engine_load.h"

#include <objbase.h>

#include <string>

#include "base/automation.h"

namespace zpStress {
namespace {

using BaseKF::ComPtr;
using BaseKF::UniqueBstr;
using BaseKF::ScopedVariant;

// The role members read through the script object's IDispatch, as a test script reads them.
const wchar_t* const kRoleMembers[] = {L"Caption", L"Value", L"State", L"Checked", L"Selected",
                                       L"Expanded", L"Default", L"Pressed", L"ReadOnly", L"Focused"};

void ReadIdentification(IDispatch* item, Counter& count)
{
    if (auto object = ComPtr<IDispatch>(item).As<IzpObject>()) {
        VARIANT_BOOL exists = VARIANT_FALSE;
        // VARIANT_TRUE is -1, so an answer of 1, which C++ would take for true, counts as wrong.
        if (count.Ok(object->get_Exists(&exists)) && exists != VARIANT_TRUE && exists != VARIANT_FALSE)
            count.Wrong(L"Exists answered neither true nor false");
        UniqueBstr typeName;
        if (count.Ok(object->get_TypeName(typeName.Put())) && typeName.Length() == 0)
            count.Wrong(L"TypeName answered an empty name");
        UniqueBstr moniker;
        count.Ok(object->get_Moniker(moniker.Put()));
    } else {
        count.Wrong(L"a tree item without IzpObject");
    }
    if (auto identifier = ComPtr<IDispatch>(item).As<IzpMSAATreeItemIdentifier>()) {
        ScopedVariant value;
        // Empty for an item without an identifier (a window's own item).
        if (count.Ok(identifier->get_ObjectIdentifier(value.Ptr())) && value.Type() != VT_BSTR &&
            value.Type() != VT_I4 && value.Type() != VT_EMPTY)
            count.Wrong(L"ObjectIdentifier answered a value of type " + std::to_wstring(value.Type()));
    }
    if (auto group = ComPtr<IDispatch>(item).As<IzpMSAATreeItemIdentifier2>()) {
        ScopedVariant value;
        count.Ok(group->get_ObjectGroupIndex(value.Ptr()));
    }
}

void ReadGeometry(IDispatch* item, Counter& count)
{
    auto control = ComPtr<IDispatch>(item).As<IzpObjectControl>();
    if (!control) return;
    LONG left = 0, top = 0;
    ULONG width = 0, height = 0;
    VARIANT_BOOL visible = VARIANT_FALSE;
    count.Ok(control->get_Left(&left));
    count.Ok(control->get_Top(&top));
    // The extents are unsigned, so a negative size wraps and fails the same test: -1 reads as
    // 4294967295, far above 65536. Left and top go unchecked, as they are negative on a monitor
    // left of or above the primary one.
    if (count.Ok(control->get_Width(&width)) && width > 0x10000) count.Wrong(L"a width beyond any screen");
    if (count.Ok(control->get_Height(&height)) && height > 0x10000) count.Wrong(L"a height beyond any screen");
    count.Ok(control->get_Visible(&visible));
}

void ReadRoleMembers(IDispatch* script, Counter& count)
{
    for (const wchar_t* name : kRoleMembers) {
        ScopedVariant result;
        // A member that the object's roles do not give is no call.
        const HRESULT hr = ReadByName(script, name, result);
        if (hr != DISP_E_UNKNOWNNAME) count.Ok(hr);
    }
}

// The properties interfaces are asked of the script object, the drivers of the tree item; a
// missing interface is passed over uncounted. Index 0 is asked for even when the list is empty, so
// the found flag and the rectangle are not judged.
void ReadDrivers(IDispatch* item, IDispatch* script, Counter& count)
{
    LONG number = 0;
    UniqueBstr text;
    VARIANT_BOOL found = VARIANT_FALSE;
    LONG left = 0, top = 0, right = 0, bottom = 0;
    LONG_PTR window = 0;
    if (auto list = ComPtr<IDispatch>(script).As<IzpGenericListProperties>()) {
        count.Ok(list->GetItemCount(&number));
        count.Ok(list->GetItemText(0, text.Put()));
        count.Ok(list->GetFocusedIndex(&number));
    }
    if (auto combo = ComPtr<IDispatch>(script).As<IzpGenericComboboxProperties>()) {
        count.Ok(combo->GetItemCount(&number));
        count.Ok(combo->GetSelectedIndex(&number));
    }
    if (auto tabs = ComPtr<IDispatch>(script).As<IzpGenericTabListProperties>()) {
        count.Ok(tabs->GetTabCount(&number));
        count.Ok(tabs->GetSelectedTab(&number));
    }
    if (auto driver = ComPtr<IDispatch>(item).As<IzpGenericListDriver>())
        count.Ok(driver->GetItemRect(0, &left, &top, &right, &bottom, &window, &found));
    if (auto driver = ComPtr<IDispatch>(item).As<IzpGenericComboboxDriver>())
        count.Ok(driver->GetItemRect(0, &left, &top, &right, &bottom, &window, &found));
    if (auto driver = ComPtr<IDispatch>(item).As<IzpGenericTabListDriver>())
        count.Ok(driver->GetTabRect(0, &left, &top, &right, &bottom, &window, &found));
}

void ReadItem(IDispatch* item, bool scriptMembers, Counter& count)
{
    count.Item();
    ReadIdentification(item, count);
    ReadGeometry(item, count);
    if (!scriptMembers) return;
    auto object = ComPtr<IDispatch>(item).As<IzpObject>();
    ComPtr<IDispatch> script;
    if (object && count.Ok(object->get_Instance(script.Put())) && script) {
        ReadRoleMembers(script.Get(), count);
        ReadDrivers(item, script.Get(), count);
    }
}

void Walk(const EngineModule& tree, IDispatch* item, int depth, bool scriptMembers, Counter& count)
{
    ReadItem(item, scriptMembers, count);
    // Depth is the number of levels still to go: with 2, the item, its children and its
    // grandchildren are read, but the grandchildren are not listed further.
    if (depth == 0) return;
    const Items children = tree.Children(item);
    count.Ok(true);
    // A form has about twenty elements; hundreds would be a listing gone wrong.
    if (children.size() > 200) count.Wrong(L"a listing of more than 200 children");
    for (const auto& child : children) {
        if (count.Stopping()) return;
        Walk(tree, child.Get(), depth - 1, scriptMembers, count);
    }
}

}  // namespace

HRESULT ReadByName(IDispatch* object, const wchar_t* name, ScopedVariant& value, const VARIANT* argument)
{
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    const HRESULT found = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(found)) return found;
    VARIANT arguments[1];
    DISPPARAMS params = {};
    if (argument) {
        // A plain structure copy that takes no ownership: the caller's variant must stay valid
        // until Invoke returns, and nothing is cleared here.
        arguments[0] = *argument;
        params.rgvarg = arguments;
        params.cArgs = 1;
    }
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params, value.Receive(), nullptr,
                          nullptr);
}

void WalkTreeOnce(const LoadSource& source, int depth, LoadFigures& figures, const std::atomic<bool>* stop)
{
    Counter count(figures, stop);
    const EngineModule tree = source.module();
    if (!tree) return;
    for (HWND window : source.windows()) {
        if (count.Stopping()) return;
        ComPtr<IDispatch> item = tree.WindowObject(window);
        // A window destroyed since the list was taken may give no item; that is counted as a
        // failure and the walk goes on with the next window.
        if (!count.Ok(static_cast<bool>(item))) continue;
        Walk(tree, item.Get(), depth, source.scriptMembers, count);
    }
}

LoadThreads::LoadThreads(int count, Round round) : round_(std::move(round))
{
    // Each thread gets a pointer into starts_, so the vector must not reallocate while threads are
    // added. A thread that cannot be created is skipped, which leaves fewer threads than count and
    // a gap in the numbers.
    starts_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        starts_.push_back(Start{this, i});
        HANDLE thread = CreateThread(nullptr, 0, Main, &starts_.back(), 0, nullptr);
        if (thread) threads_.push_back(thread);
    }
}

LoadThreads::~LoadThreads()
{
    // The wait has no limit because the threads use round_, stop_ and starts_ until they return.
    Stop(INFINITE);
    for (HANDLE thread : threads_) CloseHandle(thread);
}

int LoadThreads::Stop(DWORD timeoutMs)
{
    stop_ = true;
    int running = 0;
    const DWORD start = GetTickCount();
    for (HANDLE thread : threads_) {
        const DWORD spent = GetTickCount() - start;
        // The timeout is one budget for the threads together: of 1000 ms, if the first takes 700,
        // the second gets 300, and once it is spent the rest are only polled. The unsigned
        // subtraction survives a wrap of the tick count.
        const DWORD left = timeoutMs == INFINITE ? INFINITE : (spent < timeoutMs ? timeoutMs - spent : 0);
        if (WaitForSingleObject(thread, left) != WAIT_OBJECT_0) ++running;
    }
    return running;
}

DWORD WINAPI LoadThreads::Main(void* argument)
{
    const Start& start = *static_cast<const Start*>(argument);
    LoadThreads& self = *start.threads;
    // The apartment spans the thread's rounds. The loop looks at the flag only between rounds, so
    // a round that ignores it holds up Stop.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    while (!self.stop_) self.round_(start.number, self.stop_);
    CoUninitialize();
    return 0;
}

}  // namespace zpStress
