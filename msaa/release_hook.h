#pragma once
// The seam through which element references give up their global-interface-table cookies.
// The plug-in installs its release worker here at load, so that a cookie is revoked off the
// releasing thread (often an engine thread inside a final release); until then, and after the
// hook is removed, cookies are revoked at once on the releasing thread.

#include <windows.h>
#include <oleacc.h>

#include "base/unique_any.h"

namespace zpMSAA {

// Takes over one cookie registered by ownerThreadId; must revoke it, now or later.
using MSAAReleaseHook = void (*)(DWORD ownerThreadId, DWORD cookie);

// Installs the hook process-wide (null: revoke directly). Any thread, any time.
void MSAASetReleaseHook(MSAAReleaseHook hook) noexcept;

// Hands the cookie to the installed hook, or revokes it directly. A zero cookie is ignored.
void MSAAReleaseCookie(DWORD ownerThreadId, DWORD cookie) noexcept;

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
    static void Close(Type owned) { MSAAReleaseCookie(owned.ownerThread, owned.cookie); }
};

// The owner of one such registration: when it goes, the cookie is handed to the release hook.
using UniqueElementCookie = BaseKF::UniqueAny<MSAAElementCookieTraits>;

// Registers the object as IAccessible, owned by ownerThread; empty for a null object. Throws
// the table's HRESULT on failure.
UniqueElementCookie MSAARegisterElement(IAccessible* object, DWORD ownerThread);

}  // namespace zpMSAA
