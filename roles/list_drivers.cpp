#include "roles/list_drivers.h"

#include <vector>

#include "base/automation.h"
#include "base/thread_calls/window_thread_call.h"
#include "msaa/children.h"
#include "msaa/element_search.h"
#include "msaa/guarded_calls.h"
#include "msaa/window_accessibles.h"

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
    MSAAWithElementOnWindowThread(&element, window, [&](IAccessible* object) {
        MSAAGetLocation(element.ChildId(), object, location);
    });
    return location;
}

bool Inside(const RECT& r, const RECT& bounds) noexcept
{
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right && r.bottom <= bounds.bottom;
}

BaseKF::ComPtr<IAccessible> ObjectOfWindow(HWND window, LONG objectId) noexcept
{
    return MSAAGuardedAs<IAccessible>(MSAAObjectOfWindow(window, objectId).Get());
}

LONG ChildCountOf(IAccessible* object) noexcept
{
    LONG count = 0;
    MSAAGetChildCount(object, count);
    return count;
}

// ---- The combo box's drop-down ----------------------------------------------------------------

// The item the drop-down shows at the index, made on the thread of the window that shows it.
struct DropDownItem {
    HWND window = nullptr;  // the pop-up window that shows it, else the combo box's window
    HWND popup = nullptr;   // null when the list is in the combo box's own client
    bool listed = false;    // the list has an entry at the index
    CMSAAElementRef item;   // no object when the entry cannot be resolved
};

// Its drop-down button, else a push button below it; the combo box itself without either.
void OpenDropDown(IAccessible* combobox, LONG childId)
{
    BaseKF::ComPtr<IAccessible> button;
    LONG buttonChild = CHILDID_SELF;
    if (MSAAFindByRole(combobox, ROLE_SYSTEM_BUTTONDROPDOWN, button, buttonChild, false, kMSAANoDepthLimit) ||
        MSAAFindByRole(combobox, ROLE_SYSTEM_PUSHBUTTON, button, buttonChild, false, kMSAANoDepthLimit)) {
        MSAADoDefaultAction(button.Get(), buttonChild);
    } else {
        MSAADoDefaultAction(combobox, childId);
    }
}

// Every child of the list below the combo box (or of the combo box itself), whatever its role.
LONG ComboboxItemCount(IAccessible* combobox)
{
    BaseKF::ComPtr<IAccessible> list;
    LONG listChild = CHILDID_SELF;
    if (!MSAAFindByRole(combobox, ROLE_SYSTEM_LIST, list, listChild, false, kMSAANoDepthLimit))
        list = BaseKF::ComPtr<IAccessible>(combobox);
    Entries entries;
    MSAAGetChildren(list.Get(), entries);
    return static_cast<LONG>(entries.size());
}

// The entry at the index of the list that shows the items, on the list's own thread.
void TakeDropDownItem(IAccessible* list, LONG index, DropDownItem& dropDown)
{
    Entries entries;
    MSAAGetChildren(list, entries);
    // Its child count matched, but it may list fewer entries: none is read past the end.
    if (index >= static_cast<LONG>(entries.size())) return;
    dropDown.listed = true;
    BaseKF::ComPtr<IAccessible> child;
    LONG childId = CHILDID_SELF;
    if (MSAAResolveChildEntry(list, entries[index].Get(), true, child, childId)) dropDown.item = CMSAAElementRef(child.Get(), childId);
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
// children as the combo box has items; each is asked on its own thread.
bool FindPopupDropDown(LONG itemCount, LONG index, DropDownItem& dropDown)
{
    std::vector<HWND> candidates;
    EnumWindows(&CollectPopup, reinterpret_cast<LPARAM>(&candidates));
    for (const HWND candidate : candidates) {
        bool shows = false;
        BaseKF::RunStepOnWindowThread(candidate, [&] {
            const auto windowObject = ObjectOfWindow(candidate, OBJID_WINDOW);
            if (!windowObject || !HoldsList(windowObject.Get())) return;
            if (ChildCountOf(windowObject.Get()) != itemCount) return;
            shows = true;
            TakeDropDownItem(windowObject.Get(), index, dropDown);
        });
        if (!shows) continue;
        dropDown.window = candidate;
        dropDown.popup = candidate;
        return true;
    }
    return false;
}

// A visible list among the full children of the combo box's own client, with as many children
// as the combo box has items. On the combo box window's thread.
bool FindClientDropDown(HWND comboboxWindow, LONG itemCount, LONG index, DropDownItem& dropDown)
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
        dropDown.window = comboboxWindow;
        TakeDropDownItem(child.Get(), index, dropDown);
        return true;
    }
    return false;
}

// Waits until two reads a poll apart agree, a second at most; the last location read. The
// waits are the calling thread's, each read is one step on the window's thread.
MSAALocation SettledLocation(const CMSAAElementRef& element, HWND window)
{
    const DWORD start = GetTickCount();
    MSAALocation previous = LocationOnWindowThread(element, window);
    for (;;) {
        Sleep(kSettlePollMs);
        const MSAALocation current = LocationOnWindowThread(element, window);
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
    return BaseKF::ComBoundary([&] {
        // Made on the window's thread: the direct pointer there.
        CMSAAElementRef chosen;
        const HRESULT reached = MSAAWithElementOnWindowThread(item.element.get(), item.window, [&](IAccessible* element) {
            Entries entries;
            MSAAGetChildrenWithClient(element, entries);
            LONG seen = 0;
            for (const BaseKF::ScopedVariant& entry : entries) {
                BaseKF::ComPtr<IAccessible> child;
                LONG childId = CHILDID_SELF;
                if (!MSAAResolveChildEntry(element, entry.Get(), true, child, childId)) continue;
                if (MSAAGetRole(childId, child.Get()) != role || seen++ != index) continue;
                chosen = CMSAAElementRef(child.Get(), childId);
                break;
            }
        });
        if (reached != S_OK) return E_FAIL;
        if (!chosen.HoldsObject()) return E_INVALIDARG;
        RECT rect = RectOf(LocationOnWindowThread(chosen, item.window));
        RECT bounds{};
        if (!GetWindowRect(item.window, &bounds)) bounds = RECT{};
        if (!Inside(rect, bounds)) {
            // The provider scrolls an item into view when it takes the focus.
            MSAAWithElementOnWindowThread(&chosen, item.window, [&](IAccessible* object) {
                MSAASelect(object, chosen.ChildId(), SELFLAG_TAKEFOCUS);
            });
            rect = RectOf(LocationOnWindowThread(chosen, item.window));
        }
        WriteRect(rect, left, top, right, bottom);
        *found = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT ClearListSelection(const RoleTarget& item) noexcept
{
    return BaseKF::ComBoundary([&] {
        const HRESULT reached = MSAAWithElementOnWindowThread(item.element.get(), item.window, [&](IAccessible* element) {
            Entries entries;
            MSAAGetChildren(element, entries);
            for (const BaseKF::ScopedVariant& entry : entries) {
                BaseKF::ComPtr<IAccessible> child;
                LONG childId = CHILDID_SELF;
                if (!MSAAResolveChildEntry(element, entry.Get(), true, child, childId)) continue;
                if (MSAAGetRole(childId, child.Get()) == ROLE_SYSTEM_LISTITEM)
                    MSAASelect(child.Get(), childId, SELFLAG_REMOVESELECTION);
            }
        });
        return reached == S_OK ? S_OK : E_FAIL;
    });
}

HRESULT GetComboboxItemRect(const RoleTarget& item, LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom,
                            LONG_PTR* window, VARIANT_BOOL* found) noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(left, top, right, bottom, window, found), [&] {
        *window = reinterpret_cast<LONG_PTR>(item.window);
        // The index is checked only once the drop-down is open, as a click would open it.
        LONG count = 0;
        const HRESULT reached = MSAAWithElementOnWindowThread(item.element.get(), item.window, [&](IAccessible* element) {
            OpenDropDown(element, item.ChildId());
            count = ComboboxItemCount(element);
        });
        if (reached != S_OK) return E_FAIL;
        if (index < 0 || index >= count) return E_INVALIDARG;
        // Looked for in steps of their own, after the combo box's thread has handled the click.
        DropDownItem dropDown;
        bool shown = FindPopupDropDown(count, index, dropDown);
        if (!shown) {
            BaseKF::RunStepOnWindowThread(item.window, [&] {
                shown = FindClientDropDown(item.window, count, index, dropDown);
            });
        }
        if (!shown) return S_FALSE;
        if (dropDown.popup) *window = reinterpret_cast<LONG_PTR>(dropDown.popup);
        if (!dropDown.listed) return E_INVALIDARG;
        if (!dropDown.item.HoldsObject()) return S_OK;
        MSAAWithElementOnWindowThread(&dropDown.item, dropDown.window, [&](IAccessible* object) {
            MSAASelect(object, dropDown.item.ChildId(), SELFLAG_TAKEFOCUS);
        });
        WriteRect(RectOf(SettledLocation(dropDown.item, dropDown.window)), left, top, right, bottom);
        *found = VARIANT_TRUE;
        return S_OK;
    });
}

}  // namespace zpMSAAHook
