/*
 * Chooses the accessible object that represents a window. MSAAGetWindowAccessibles gets the window
 * object, scans its children for a single candidate and checks the candidate's name against the
 * window's. If a candidate is left it becomes the primary object; otherwise the window object
 * does, with the client object beside it when the scan met none.
 */
#include "msaa/window_accessibles.h"

#include <vector>

#include "base/automation.h"
#include "msaa/children.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"
#include "msaa/role_tables.h"

namespace zpMSAA {

using BaseKF::ComPtr;
using BaseKF::UniqueBstr;

namespace {

ComPtr<IAccessible> AccessibleOfWindow(HWND window, LONG objectId)
{
    return MSAAGuardedAs<IAccessible>(MSAAObjectOfWindow(window, objectId).Get());
}

bool IsFormChild(HWND window)
{
    // Zero-filled, so a failed call leaves an empty name, which does not match.
    char className[1024] = {};
    GetClassNameA(window, className, sizeof className);
    return lstrcmpiA(className, "OFormChild") == 0;
}

// Frame parts that, when shown, mark a window with its own frame (and so no single-client
// control).
constexpr MSAARoleSet kFramePartRoles{ROLE_SYSTEM_TITLEBAR, ROLE_SYSTEM_MENUBAR, ROLE_SYSTEM_SCROLLBAR,
                                      ROLE_SYSTEM_GRIP};

// What the scan found. sawClient stays set even when the client was not taken as the candidate or
// was dropped later.
struct Scan {
    ComPtr<IAccessible> candidate;
    bool sawClient = false;
};

// The one child that could stand for the window, if there is exactly one.
Scan ScanWindowChildren(const std::vector<CMSAAElementRef>& children, bool windowVisible, bool formChild)
{
    Scan scan;
    for (const CMSAAElementRef& child : children) {
        const ComPtr<IAccessible> object = child.GetAccessible();
        if (!object) continue;
        const LONG role = MSAAGetRole(child.ChildId(), object.Get());
        const bool shown = !(MSAAGetState(child.ChildId(), object.Get()) & STATE_SYSTEM_INVISIBLE);
        if (kFramePartRoles.Contains(role)) {
            // A hidden frame part is passed over, since it does not give the window a frame of its
            // own.
            if (shown) break;
            continue;
        }
        if (child.ChildId() != CHILDID_SELF) break;
        if (role == ROLE_SYSTEM_CLIENT) {
            // Skipped before sawClient is set, so the caller can still offer the client beside the
            // window object.
            if (formChild) continue;
            scan.sawClient = true;
            // In a visible window a hidden client cannot be the candidate. In a hidden window the
            // state says nothing about the client itself, so it is not tested.
            if (windowVisible && !shown) continue;
        }
        if (scan.candidate) {
            scan.candidate.Reset();
            // Two candidates are ambiguous. Without stopping here, a third child would find the
            // slot empty and be taken.
            break;
        }
        scan.candidate = object;
    }
    return scan;
}

}  // namespace

ComPtr<IUnknown> MSAAObjectOfWindow(HWND window, LONG objectId) noexcept
{
    // The platform asks the window for its object, which the provider answers.
    IUnknown* raw = nullptr;
    if (FAILED(MSAAGuardedCall([&] {
            return AccessibleObjectFromWindow(window, static_cast<DWORD>(objectId), IID_IUnknown, reinterpret_cast<void**>(&raw));
        })))
        return nullptr;
    // Takes over the reference the call returned, without adding another.
    return ComPtr<IUnknown>::Attach(raw);
}

bool MSAAGetWindowAccessibles(HWND window, ComPtr<IAccessible>& primary, ComPtr<IAccessible>* client)
{
    // Both results are cleared first, so a false return leaves them null.
    primary.Reset();
    if (client) client->Reset();
    const bool windowVisible = IsWindowVisible(window) != FALSE;
    const ComPtr<IAccessible> windowObject = AccessibleOfWindow(window, OBJID_WINDOW);
    if (!windowObject) return false;

    UniqueBstr windowName;
    MSAAGetName(windowObject.Get(), CHILDID_SELF, windowName);
    const bool hasName = windowName.Length() > 0;
    const bool formChild = IsFormChild(window);

    std::vector<CMSAAElementRef> children;
    MSAACollectChildren({CMSAAElementRef(windowObject.Get(), CHILDID_SELF)}, children);
    Scan scan = ScanWindowChildren(children, windowVisible, formChild);

    if (scan.candidate && hasName) {
        UniqueBstr candidateName;
        MSAAGetName(scan.candidate.Get(), CHILDID_SELF, candidateName);
        // Any result but equality drops the candidate: a client named "Page" does not stand for a
        // window named "Main". A null name compares as an empty one.
        if (VarBstrCmp(candidateName.Get(), windowName.Get(), LOCALE_USER_DEFAULT, 0) != VARCMP_EQ)
            scan.candidate.Reset();
    }
    if (scan.candidate) {
        primary = std::move(scan.candidate);
        return true;
    }
    primary = windowObject;
    // Asked for separately only if the scan saw no client, and only when the caller wants it.
    if (client && !scan.sawClient) *client = AccessibleOfWindow(window, OBJID_CLIENT);
    return true;
}

}  // namespace zpMSAA
