#pragma once
// The seam through which element references give up their global-interface-table cookies.
// The plug-in installs its release worker here at load, so that a cookie is revoked off the
// releasing thread (often an engine thread inside a final release); until then, and after the
// hook is removed, cookies are revoked at once on the releasing thread.

#include <windows.h>

// Takes over one cookie registered by ownerThreadId; must revoke it, now or later.
using MSAAReleaseHook = void (*)(DWORD ownerThreadId, DWORD cookie);

// Installs the hook process-wide (null: revoke directly). Any thread, any time.
void MSAASetReleaseHook(MSAAReleaseHook hook) noexcept;

// Hands the cookie to the installed hook, or revokes it directly. A zero cookie is ignored.
void MSAAReleaseCookie(DWORD ownerThreadId, DWORD cookie) noexcept;
