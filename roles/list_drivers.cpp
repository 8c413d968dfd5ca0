#include "roles/list_drivers.h"

#include <vector>

#include "base/automation.h"
#include "base/thread_calls/window_thread_call.h"
#include "msaa/children.h"
#include "msaa/element_search.h"
#include "msaa/guarded_calls.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

using Entries = std::vector<BaseKF::ScopedVariant>;

constexpr DWORD kSettleDeadlineMs = 1000;
constexpr DWORD kSettlePollMs = 100;

RECT RectOf(const MSAALocation& l) noexcept { return RECT{l.left, l.top, l.left + l.width, l.top + l.height}; }

bool SameLocation(const MSAALocation& a, const MSAALocation& b) noexcept
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

void WriteRect(const RECT& r, LONG* left, LONG* top, LONG* right, LONG* bottom) noexcept
{
    if (left) *left = r.left;
    if (top) *top = r.top;
    if (right) *right = r.right;
    if (bottom) *bottom = r.bottom;
}

// The element's location read on the window's thread; zero when it cannot be.
MSAALocation LocationOnWindowThread(const CMSAAElementRef& element, HWND window)
{
    MSAALocation location;
    BaseKF::RunStepOnWindowThread(window, [&] {
        if (const auto object = element.GetAccessible()) MSAAGetLocation(element.ChildId(), object.Get(), location);
    });
    return location;
}

MSAALocation LocationHere(IAccessible* object, LONG childId) noexcept
{
    MSAALocation location;
    MSAAGetLocation(childId, object, location);
    return location;
}

bool Inside(const RECT& r, const RECT& bounds) noexcept
{
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right && r.bottom <= bounds.bottom;
}

BaseKF::ComPtr<IAccessible> ObjectOfWindow(HWND window, LONG objectId) noexcept
{
    BaseKF::ComPtr<IUnknown> object;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(objectId), IID_IUnknown, object.PutVoid())))
        return nullptr;
    return MSAAGuardedAs<IAccessible>(object.Get());
}

LONG ChildCountOf(IAccessible* object) noexcept
{
    LONG count = 0;
    MSAAGetChildCount(object, count);
    return count;
}

// ---- The combo box's drop-down ----------------------------------------------------------------

// The list the drop-down shows and its raw entries, which are the items.
struct DropDown {
    BaseKF::ComPtr<IAccessible> list;
    Entries items;
    HWND popup = nullptr;  // the pop-up window that shows it; null for the combo box's client
};

// Its drop-down button, else a push button below it; the combo box itself without either.
void OpenDropDown(const RoleTarget& combobox)
{
    BaseKF::ComPtr<IAccessible> button;
    LONG buttonChild = CHILDID_SELF;
    if (MSAAFindByRole(combobox.element, ROLE_SYSTEM_BUTTONDROPDOWN, button, buttonChild, false, kMSAANoDepthLimit) ||
        MSAAFindByRole(combobox.element, ROLE_SYSTEM_PUSHBUTTON, button, buttonChild, false, kMSAANoDepthLimit)) {
        MSAADoDefaultAction(button.Get(), buttonChild);
    } else {
        MSAADoDefaultAction(combobox.element, combobox.childId);
    }
}

// Every child of the list below the combo box (or of the combo box itself), whatever its role.
LONG ComboboxItemCount(const RoleTarget& combobox)
{
    BaseKF::ComPtr<IAccessible> list;
    LONG listChild = CHILDID_SELF;
    if (!MSAAFindByRole(combobox.element, ROLE_SYSTEM_LIST, list, listChild, false, kMSAANoDepthLimit))
        list = BaseKF::ComPtr<IAccessible>(combobox.element);
    Entries entries;
    MSAAGetChildren(list.Get(), entries);
    return static_cast<LONG>(entries.size());
}

BOOL CALLBACK CollectPopup(HWND window, LPARAM candidates)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && !GetParent(window) && IsWindowVisible(window) &&
        (static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_POPUP))
        reinterpret_cast<std::vector<HWND>*>(candidates)->push_back(window);
    return TRUE;
}

// The window object is a list, or one of its children is, or a full child holds one.
bool HoldsList(IAccessible* windowObject)
{
    if (MSAAGetRole(CHILDID_SELF, windowObject) == ROLE_SYSTEM_LIST) return true;
    Entries entries;
    MSAAGetChildren(windowObject, entries);
    for (const BaseKF::ScopedVariant& entry : entries) {
        BaseKF::ComPtr<IAccessible> child;
        LONG childId = CHILDID_SELF;
        if (!MSAAResolveChildEntry(windowObject, entry.Get(), true, child, childId)) continue;
        if (MSAAGetRole(childId, child.Get()) == ROLE_SYSTEM_LIST) return true;
        BaseKF::ComPtr<IAccessible> list;
        LONG listChild = CHILDID_SELF;
        if (childId == CHILDID_SELF && MSAAFindByRole(child.Get(), ROLE_SYSTEM_LIST, list, listChild, true, kMSAANoDepthLimit))
            return true;
    }
    return false;
}

// A shown pop-up window of the process that holds a list, and whose window object has as many
// children as the combo box has items.
bool FindPopupDropDown(LONG itemCount, DropDown& dropDown)
{
    std::vector<HWND> candidates;
    EnumWindows(&CollectPopup, reinterpret_cast<LPARAM>(&candidates));
    for (const HWND candidate : candidates) {
        const auto windowObject = ObjectOfWindow(candidate, OBJID_WINDOW);
        if (!windowObject || !HoldsList(windowObject.Get())) continue;
        if (ChildCountOf(windowObject.Get()) != itemCount) continue;
        dropDown.list = windowObject;
        MSAAGetChildren(windowObject.Get(), dropDown.items);
        dropDown.popup = candidate;
        return true;
    }
    return false;
}

// A visible list among the full children of the combo box's own client, with as many children
// as the combo box has items.
bool FindClientDropDown(HWND comboboxWindow, LONG itemCount, DropDown& dropDown)
{
    const auto client = ObjectOfWindow(comboboxWindow, OBJID_CLIENT);
    if (!client) return false;
    Entries entries;
    MSAAGetChildren(client.Get(), entries);
    for (const BaseKF::ScopedVariant& entry : entries) {
        BaseKF::ComPtr<IAccessible> child;
        LONG childId = CHILDID_SELF;
        if (!MSAAResolveChildEntry(client.Get(), entry.Get(), true, child, childId) || childId != CHILDID_SELF) continue;
        if (MSAAGetRole(CHILDID_SELF, child.Get()) != ROLE_SYSTEM_LIST) continue;
        if (MSAAGetState(CHILDID_SELF, child.Get()) & STATE_SYSTEM_INVISIBLE) continue;
        if (ChildCountOf(child.Get()) != itemCount) continue;
        dropDown.list = child;
        MSAAGetChildren(child.Get(), dropDown.items);
        return true;
    }
    return false;
}

// Waits until two reads a poll apart agree, a second at most; the last location read.
MSAALocation SettledLocation(IAccessible* object, LONG childId)
{
    const DWORD start = GetTickCount();
    MSAALocation previous = LocationHere(object, childId);
    for (;;) {
        Sleep(kSettlePollMs);
        const MSAALocation current = LocationHere(object, childId);
        if (SameLocation(current, previous) || GetTickCount() - start >= kSettleDeadlineMs) return current;
        previous = current;
    }
}

}  // namespace

HRESULT FindRoleChildRect(const RoleTarget& item, LONG role, LONG index, LONG* left, LONG* top, LONG* right,
                          LONG* bottom, LONG_PTR* window, VARIANT_BOOL* found) noexcept
{
    if (!found) return E_POINTER;
    *found = VARIANT_FALSE;
    if (window) *window = reinterpret_cast<LONG_PTR>(item.window);
    WriteRect(RECT{}, left, top, right, bottom);
    if (index < 0) return E_INVALIDARG;
    if (!item.element) return E_FAIL;
    return BaseKF::ComBoundary([&] {
        Entries entries;
        MSAAGetChildrenWithClient(item.element, entries);
        BaseKF::ComPtr<IAccessible> chosen;
        LONG chosenId = CHILDID_SELF;
        LONG seen = 0;
        for (const BaseKF::ScopedVariant& entry : entries) {
            BaseKF::ComPtr<IAccessible> child;
            LONG childId = CHILDID_SELF;
            if (!MSAAResolveChildEntry(item.element, entry.Get(), true, child, childId)) continue;
            if (MSAAGetRole(childId, child.Get()) != role || seen++ != index) continue;
            chosen = std::move(child);
            chosenId = childId;
            break;
        }
        if (!chosen) return E_INVALIDARG;
        const CMSAAElementRef reference(chosen.Get(), chosenId);
        RECT rect = RectOf(LocationOnWindowThread(reference, item.window));
        RECT bounds{};
        if (!GetWindowRect(item.window, &bounds)) bounds = RECT{};
        if (!Inside(rect, bounds)) {
            // The provider scrolls an item into view when it takes the focus.
            MSAASelect(chosen.Get(), chosenId, SELFLAG_TAKEFOCUS);
            rect = RectOf(LocationOnWindowThread(reference, item.window));
        }
        WriteRect(rect, left, top, right, bottom);
        *found = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT ClearListSelection(const RoleTarget& item) noexcept
{
    if (!item.element) return E_FAIL;
    return BaseKF::ComBoundary([&] {
        Entries entries;
        MSAAGetChildren(item.element, entries);
        for (const BaseKF::ScopedVariant& entry : entries) {
            BaseKF::ComPtr<IAccessible> child;
            LONG childId = CHILDID_SELF;
            if (!MSAAResolveChildEntry(item.element, entry.Get(), true, child, childId)) continue;
            if (MSAAGetRole(childId, child.Get()) == ROLE_SYSTEM_LISTITEM)
                MSAASelect(child.Get(), childId, SELFLAG_REMOVESELECTION);
        }
        return S_OK;
    });
}

HRESULT GetComboboxItemRect(const RoleTarget& item, LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom,
                            LONG_PTR* window, VARIANT_BOOL* found) noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(left, top, right, bottom, window, found), [&] {
        *window = reinterpret_cast<LONG_PTR>(item.window);
        if (!item.element) return E_FAIL;
        // The index is checked only once the drop-down is open, as a click would open it.
        OpenDropDown(item);
        const LONG count = ComboboxItemCount(item);
        if (index < 0 || index >= count) return E_INVALIDARG;
        DropDown dropDown;
        if (!FindPopupDropDown(count, dropDown) && !FindClientDropDown(item.window, count, dropDown)) return S_FALSE;
        if (dropDown.popup) *window = reinterpret_cast<LONG_PTR>(dropDown.popup);
        // Its child count matched, but it may list fewer entries: none is read past the end.
        if (index >= static_cast<LONG>(dropDown.items.size())) return E_INVALIDARG;
        BaseKF::ComPtr<IAccessible> child;
        LONG childId = CHILDID_SELF;
        if (!MSAAResolveChildEntry(dropDown.list.Get(), dropDown.items[index].Get(), true, child, childId)) return S_OK;
        MSAASelect(child.Get(), childId, SELFLAG_TAKEFOCUS);
        WriteRect(RectOf(SettledLocation(child.Get(), childId)), left, top, right, bottom);
        *found = VARIANT_TRUE;
        return S_OK;
    });
}

}  // namespace zpMSAAHook
