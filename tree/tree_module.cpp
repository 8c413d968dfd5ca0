/*
 * Answers the engine's questions about windows and the objects in them. A window becomes a tree
 * object on its own GUI thread, and the point search runs on the GUI thread of the window it
 * starts from; both hand their result back through the global interface table, so no raw interface
 * pointer is used across threads. The point search tries the window first and then its parent,
 * with extra rules while the engine records. The focus search instead walks the children on the
 * calling thread. Options and the recording state go into process-wide flags, which the window and
 * point lookups read on their next call.
 */
#include "tree/tree_module.h"

#include <oleacc.h>

#include <string>

#include "base/automation.h"
#include "base/global_interface_table.h"
#include "base/thread_calls/window_thread_call.h"
#include "base/visited_set.h"
#include "msaa/window_accessibles.h"
#include "plugin/services/engine_object_search.h"
#include "tree/class_patterns.h"
#include "tree/tree_options.h"
#include "tree/tree_window.h"
#include "zpMSAAAppHook.h"

using namespace zpMSAA;

namespace zpMSAAHook {

namespace {

using BaseKF::AsVariantBool;
using BaseKF::ComPtr;
using BaseKF::QueryAs;
using BaseKF::GitGet;
using BaseKF::ScopedVariant;
using BaseKF::UniqueGitCookie;

// Gives an empty string when the call fails, for instance for a destroyed window; that matches
// none of the names compared below. A class name has at most 256 characters, so the buffer holds
// it whole.
std::string ClassNameA(HWND window)
{
    char name[260];
    const int length = GetClassNameA(window, name, 260);
    return length > 0 ? std::string(name, static_cast<size_t>(length)) : std::string();
}

// The comparison ignores case, so "OGRID" matches too.
bool IsOGridWindow(HWND window) { return lstrcmpiA(ClassNameA(window).c_str(), "OGrid") == 0; }

// While recording, a click into these controls is recorded on the control itself.
bool IsRefusedWhileRecording(HWND window)
{
    static constexpr const char* kRefused[] = {"SysMonthCal32", "msctls_trackbar32", "ScrollBar", "SysTabControl32"};
    const std::string name = ClassNameA(window);
    for (const char* refused : kRefused) {
        if (lstrcmpiA(name.c_str(), refused) == 0) return true;
    }
    return false;
}

// A null found means that nothing was hit, whatever instance holds; callers test found first. The
// instance stays 0 unless the search was asked for it.
struct SearchResult {
    ComPtr<IDispatch> found;
    LONG instance = 0;
};

// The engine object search from one object, run on the given thread (none: nothing found);
// the objects cross through the global interface table. A failure of the search finds nothing.
SearchResult SearchFrom(IUnknown* start, POINT point, bool wantInstance, DWORD thread)
{
    SearchResult result;
    if (!thread) return result;
    UniqueGitCookie startCookie;
    if (FAILED(BaseKF::GitRegister(start, IID_IUnknown, startCookie.Put()))) return result;
    UniqueGitCookie foundCookie;
    LONG instance = 0;
    // The step leaves its results in the locals of this call. The object itself crosses only as a
    // cookie, because the pointer found there belongs to the other thread's apartment.
    const bool ran = BaseKF::RunStepOnThread(thread, [&] {
        BaseKF::ComBoundary([&] {
            const ComPtr<IUnknown> here = GitGet<IUnknown>(startCookie.Get());
            if (!here) return S_FALSE;
            const ComPtr<IDispatch> found =
                zpOpenAppHook::FindEngineObjectAt(here.Get(), point, wantInstance ? &instance : nullptr);
            if (!found) return S_FALSE;
            return BaseKF::GitRegister(found.Get(), IID_IDispatch, foundCookie.Put());
        });
    });
    // An empty cookie covers the other failures in one test: the start object could not be
    // fetched, nothing lies at the point, or the find could not be registered.
    if (!ran || !foundCookie) return result;
    result.found = GitGet<IDispatch>(foundCookie.Get());
    result.instance = instance;
    return result;
}

// The area that decides whether an object found in the parent window is the better hit.
double AreaOf(IUnknown* object)
{
    // Asked before the window interface, so an object that has both is measured by its own width
    // and height.
    if (const auto control = QueryAs<IzpObjectControl>(object)) {
        // The results of the two reads are not looked at; a read that fails without writing leaves
        // 0, which makes the area 0.
        ULONG width = 0;
        ULONG height = 0;
        control->get_Width(&width);
        control->get_Height(&height);
        return static_cast<double>(static_cast<ULONG>(width * height));
    }
    if (const auto treeWindow = QueryAs<IzpMSAATreeWindow>(object)) {
        RECT r = {};
        GetWindowRect(treeWindow->GetWindow(), &r);
        return static_cast<double>((r.right - r.left) * (r.bottom - r.top));
    }
    // Larger than any 32-bit product (about 4.3e9), so an object of unknown size never counts as
    // smaller than a measured one. Two unknown sizes are equal, which the caller refuses as well.
    return 1e11;
}

// Depth first through the engine's view of the tree: the first visible control that has the
// focus. Windows are skipped, the engine asks their own modules. An object met again has been
// searched without a find (or lists itself below itself): it is not searched again.
ComPtr<IDispatch> FindFocused(IzpModuleObjects* objects, IzpModuleWindows* windows, IUnknown* parent,
                              BaseKF::VisitedSet<IUnknown>& visited)
{
    for (const ComPtr<IUnknown>& held : zpOpenAppHook::GetEngineChildren(objects, parent)) {
        IUnknown* child = held.Get();
        // Marked before the tests below, so a rejected child is not tested again either. The
        // identity is stored instead of the pointer at hand, since one object can be reached
        // through different interface pointers.
        if (!visited.Insert(zpOpenAppHook::EngineObjectIdentity(child).Get())) continue;
        if (windows && windows->IsWindowObject(child, nullptr) == VARIANT_TRUE) continue;
        RECT bounds;
        // Skipping a child here drops everything below it: nothing under an invisible child, or
        // under one without the control interface, is searched.
        if (!zpOpenAppHook::GetVisibleBounds(child, &bounds)) continue;
        const auto control = QueryAs<IzpObjectControl>(child);
        if (!control) continue;
        VARIANT_BOOL focused = VARIANT_FALSE;
        // Tested before going deeper, so a focused container wins over a focused object inside it.
        if (control->get_Focused(&focused) == S_OK && focused == VARIANT_TRUE) return QueryAs<IDispatch>(child);
        if (ComPtr<IDispatch> found = FindFocused(objects, windows, child, visited)) return found;
    }
    return {};
}

}  // namespace

CzpMSAATreeModule::CzpMSAATreeModule() noexcept { CoCreateGuid(&key_); }

void STDMETHODCALLTYPE CzpMSAATreeModule::GetKey(GUID* key)
{
    if (key) *key = key_;
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAATreeModule::GetRootObject(IUnknown** root)
{
    // The tree has no single root; it is entered window by window through GetWindowObject.
    if (root) *root = nullptr;
    return VARIANT_FALSE;
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAATreeModule::GetChildren(IUnknown* object, VARIANT* children)
{
    return BaseKF::ValueMethod(VARIANT_FALSE, BaseKF::Out(children), [&] {
        const auto item = QueryAs<IzpMSAATreeItem>(object);
        // Only S_OK counts as having children; another success code such as S_FALSE answers
        // VARIANT_FALSE, as does an object that is no tree item.
        return AsVariantBool(item && item->GetChildren(children) == S_OK);
    });
}

// Makes a new item at each call and keeps none, so two calls for one window give two objects.
ComPtr<IDispatch> CzpMSAATreeModule::TreeObjectOf(HWND window)
{
    // Both tests come before the change of thread, so a refused window costs no call into its
    // thread.
    if (TreeDisabled() || !AcceptTreeWindow(window)) return {};
    // Made on the window's own thread: its accessible objects must be read there. The module
    // goes across as a plain pointer: it belongs to no apartment and any thread may call it.
    // The item comes back through the global interface table; a failure makes none.
    IUnknown* const module = static_cast<IzpModule*>(this);
    UniqueGitCookie itemCookie;
    const bool ran = BaseKF::RunStepOnWindowThread(window, [&] {
        BaseKF::ComBoundary([&] {
            ComPtr<IAccessible> primary;
            ComPtr<IAccessible> client;
            // Only the window's primary object is required. The client object may be missing and
            // is passed on as null.
            if (!MSAAGetWindowAccessibles(window, primary, &client) || !primary) return S_FALSE;
            ComPtr<IDispatch> item;
            // The client goes first and the primary object fourth. Both are IAccessible pointers,
            // so the compiler would not notice a swap.
            ZP_RETURN_IF_FAILED(CreateTreeWindowItem(client.Get(), module, window, primary.Get(), item.Put()));
            return BaseKF::GitRegister(item.Get(), IID_IDispatch, itemCookie.Put());
        });
    });
    if (!ran || !itemCookie) return {};
    return GitGet<IDispatch>(itemCookie.Get());
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAATreeModule::GetWindowObject(LONG_PTR window, IUnknown** object)
{
    return BaseKF::ValueMethod(VARIANT_FALSE, BaseKF::Out(object), [&] {
        *object = TreeObjectOf(reinterpret_cast<HWND>(window)).Detach();
        // The reference detached above now belongs to the caller.
        return AsVariantBool(*object != nullptr);
    });
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAATreeModule::IsWindowObject(IUnknown* object, LONG_PTR* window)
{
    const auto treeWindow = QueryAs<IzpMSAATreeWindow>(object);
    if (!treeWindow) return VARIANT_FALSE;
    // The handle is optional and is written only for a window object; on VARIANT_FALSE the
    // caller's variable keeps its old value.
    if (window) *window = reinterpret_cast<LONG_PTR>(treeWindow->GetWindow());
    return VARIANT_TRUE;
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAATreeModule::IsControlObject(IUnknown* object)
{
    // Whatever is not a tree window counts as a control, even an object that is no tree item at
    // all.
    return AsVariantBool(IsWindowObject(object, nullptr) != VARIANT_TRUE);
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAATreeModule::GetObjectFromPoint(IUnknown* object, long x, long y,
                                                                     LONG_PTR* window, IDispatch** found)
{
    return BaseKF::ValueMethod(VARIANT_FALSE, BaseKF::Out(found), [&] {
        // Cleared up front because several ways out of FindObjectAt do not write it.
        if (window) *window = 0;
        return FindObjectAt(object, POINT{x, y}, window, found);
    });
}

VARIANT_BOOL CzpMSAATreeModule::FindObjectAt(IUnknown* object, POINT point, LONG_PTR* window, IDispatch** found)
{
    const auto treeWindow = QueryAs<IzpMSAATreeWindow>(object);
    if (!treeWindow) return VARIANT_FALSE;
    const HWND own = treeWindow->GetWindow();
    if (!IsWindow(own)) return VARIANT_FALSE;

    if (RecorderActive()) {
        // Comes before the grid rule, so a scroll bar inside an OGrid is refused too.
        if (IsRefusedWhileRecording(own)) return VARIANT_FALSE;
        const HWND grid = GetParent(own);
        if (grid && IsOGridWindow(grid)) {
            // A click in a direct child of an OGrid is searched from the grid instead, and that
            // answer is final even when it is VARIANT_FALSE. Only a grid without a tree object
            // lets the search go on in the child.
            if (const ComPtr<IDispatch> gridObject = TreeObjectOf(grid)) {
                const VARIANT_BOOL result = FindObjectAt(gridObject.Get(), point, window, found);
                // Replaces the instance the inner search reported. With grids inside grids the
                // outer call writes last, so the handle is that of the nearest grid.
                if (result == VARIANT_TRUE && window) *window = reinterpret_cast<LONG_PTR>(grid);
                return result;
            }
        }
    }

    if (SearchResult hit = SearchFrom(object, point, true, BaseKF::WindowStepThread(own)); hit.found) {
        // On this path the value is the instance the engine search reported, not the handle of the
        // searched window.
        if (window) *window = hit.instance;
        *found = hit.found.Detach();
        return VARIANT_TRUE;
    }

    // Nothing in the window itself: an object of the parent window may lie over it, but only
    // one smaller than the window counts as a hit.
    const HWND parent = GetParent(own);
    // Also ends the search for a window without a parent, as IsWindow refuses a null handle.
    if (!IsWindow(parent)) return VARIANT_FALSE;
    const ComPtr<IDispatch> parentObject = TreeObjectOf(parent);
    if (!parentObject) return VARIANT_FALSE;
    SearchResult hit = SearchFrom(parentObject.Get(), point, false, BaseKF::WindowStepThread(parent));
    if (!hit.found) return VARIANT_FALSE;
    // Checked again because the parent may have been destroyed while the search ran on its thread.
    if (window && IsWindow(parent)) *window = reinterpret_cast<LONG_PTR>(parent);
    // Equal areas do not count. In a window of 200 by 100 (20000), a parent's button of 50 by 20
    // (1000) is a hit, while a panel of 800 by 600 (480000) is refused.
    if (AreaOf(hit.found.Get()) >= AreaOf(object)) return VARIANT_FALSE;
    *found = hit.found.Detach();
    return VARIANT_TRUE;
}

VARIANT_BOOL STDMETHODCALLTYPE CzpMSAATreeModule::GetFocusedObject(IUnknown* start, LONG_PTR* window,
                                                                   IUnknown** focusedObject)
{
    return BaseKF::ValueMethod(VARIANT_FALSE, BaseKF::Out(focusedObject), [&] {
        if (window) *window = 0;
        const auto internal = QueryAs<IzpObjectInternal>(start);
        if (!internal) return VARIANT_FALSE;
        // The walk uses the module that made the start object, which need not be this one.
        ComPtr<IUnknown> module;
        internal->GetInternalObject(module.Put());
        const auto objects = QueryAs<IzpModuleObjects>(module.Get());
        if (!objects) return VARIANT_FALSE;
        // May be null; FindFocused then leaves out the window test.
        const auto windows = QueryAs<IzpModuleWindows>(module.Get());

        BaseKF::VisitedSet<IUnknown> visited;
        // Keeps a child list that leads back to the start from searching it again. The start
        // itself is not tested for the focus.
        visited.Insert(zpOpenAppHook::EngineObjectIdentity(start).Get());
        ComPtr<IDispatch> focused = FindFocused(objects.Get(), windows.Get(), start, visited);
        if (!focused) return VARIANT_FALSE;
        if (window) {
            long instance = 0;
            VARIANT_BOOL had = VARIANT_FALSE;
            const auto control = QueryAs<IzpObjectControl>(focused.Get());
            // The handle counts only if the call succeeds and also reports that there is one;
            // otherwise the caller gets 0 together with the focused object.
            const bool known = control && SUCCEEDED(control->GetInstanceHandle(&instance, &had)) && had == VARIANT_TRUE;
            *window = known ? instance : 0;
        }
        *focusedObject = focused.Detach();
        return VARIANT_TRUE;
    });
}

void STDMETHODCALLTYPE CzpMSAATreeModule::SetOption(const GUID* option, VARIANT value)
{
    if (!option) return;
    // Applying an option can throw bad_alloc, which must not reach the engine through a COM
    // method. The method returns nothing, so the engine does not learn of a failure.
    BaseKF::ComBoundary([&] {
        ApplyTreeOption(*option, value);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CzpMSAATreeModule::RunOnObjectThread(IUnknown* object, void* function, void* argument)
{
    // No function is nothing to run: a success would tell the engine that its step ran.
    if (!function) return E_POINTER;
    const auto withPivot = QueryAs<IzpObjectWithPivotWindow>(object);
    // S_FALSE here and below means that there is no live window whose thread could run the step,
    // so the step has not run.
    if (!withPivot) return S_FALSE;
    LONG_PTR pivot = 0;
    if (FAILED(withPivot->GetPivotWindow(&pivot))) return S_FALSE;
    const HWND window = reinterpret_cast<HWND>(pivot);
    if (!window || !IsWindow(window)) return S_FALSE;
    // The cast checks nothing: the engine must pass a function of exactly the BaseKF::ThreadStep
    // type. The argument is handed on untouched.
    const auto step = reinterpret_cast<BaseKF::ThreadStep>(function);
    return BaseKF::RunOnWindowThread(window, step, argument) ? S_OK : RPC_E_TIMEOUT;
}

// A plain flag, not a count: one stop ends the recording state for the whole process, however many
// starts came before.
void STDMETHODCALLTYPE CzpMSAATreeModule::RecordingStarted(IUnknown*) { SetRecorderActive(true); }

void STDMETHODCALLTYPE CzpMSAATreeModule::RecordingStopped() { SetRecorderActive(false); }

void STDMETHODCALLTYPE CzpMSAATreeModule::RecordedEvent(IUnknown*, VARIANT) {}

HRESULT CreateTreeModule(IzpModule** out) noexcept { return BaseKF::CreateAndQuery<CzpMSAATreeModule>(out); }

}  // namespace zpMSAAHook
