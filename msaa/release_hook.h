#pragma once
// The seam through which element references give up what a GUI thread of the application owns:
// their global-interface-table cookies and their direct pointers. The plug-in installs its
// release worker here at load, so that both go back to their owner thread off the releasing
// thread (often an engine thread inside a final release); until then, and after the hook is
// removed, they are revoked and released at once on the releasing thread.

#include <windows.h>
#include <oleacc.h>

#include "base/unique_any.h"

namespace zpMSAA {

// Takes over one registration (cookie, 0 for none) and one reference (object, null for none)
// that ownerThreadId owns; must revoke and release them, now or later.
using MSAAReleaseHook = void (*)(DWORD ownerThreadId, DWORD cookie, IUnknown* object);

// Installs the hook process-wide (null: revoke directly). Any thread, any time.
void MSAASetReleaseHook(MSAAReleaseHook hook) noexcept;

// Hands the cookie and the reference to the installed hook, or revokes and releases them
// directly. Nothing is done when both are empty.
void MSAARelease(DWORD ownerThreadId, DWORD cookie, IUnknown* object) noexcept;

// A registration that a GUI thread of the application owns: the cookie and that thread.
// Registrations are told apart by their cookie alone.
struct MSAAElementCookie {
    DWORD cookie = 0;
    DWORD ownerThread = 0;
    friend bool operator==(MSAAElementCookie a, MSAAElementCookie b) noexcept { return a.cookie == b.cookie; }
    friend bool operator!=(MSAAElementCookie a, MSAAElementCookie b) noexcept { return a.cookie != b.cookie; }
};

struct MSAAElementCookieTraits {
    using Type = MSAAElementCookie;
    static Type Empty() { return {}; }
    static void Close(Type owned) { MSAARelease(owned.ownerThread, owned.cookie, nullptr); }
};

// The owner of one such registration: when it goes, the cookie is handed to the release hook.
using UniqueElementCookie = BaseKF::UniqueAny<MSAAElementCookieTraits>;

// Registers the object as IAccessible, owned by ownerThread; empty for a null object. Throws
// the table's HRESULT on failure.
UniqueElementCookie MSAARegisterElement(IAccessible* object, DWORD ownerThread);

}  // namespace zpMSAA
