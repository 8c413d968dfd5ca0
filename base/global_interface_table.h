#pragma once
// The process's global interface table: the one way interface pointers cross threads here.

#include <objidl.h>

#include <memory>

#include "base/com_ptr.h"
#include "base/hresult.h"
#include "base/unique_any.h"

namespace BaseKF {

// The process-wide table, created on first request and kept until the DLL goes; null when
// COM cannot create it.
ComPtr<IGlobalInterfaceTable> GetGlobalInterfaceTable() noexcept;

HRESULT GitRegister(IUnknown* object, REFIID iid, DWORD* cookie) noexcept;
// The same with the table's call under the exception guard, for a foreign object (a fault
// inside gives E_FAIL).
HRESULT GitRegisterGuarded(IUnknown* object, REFIID iid, DWORD* cookie) noexcept;
HRESULT GitRevoke(DWORD cookie) noexcept;
// The same with the table's call under the exception guard, for a cookie whose object may be
// in a bad way (a fault inside gives E_UNEXPECTED).
HRESULT GitRevokeGuarded(DWORD cookie) noexcept;
// Registrations made through GitRegister that the table still holds: a revocation that fails
// for a cookie the table knew (its apartment has ended) has still taken the entry out.
LONG GitCookiesHeld() noexcept;

// A new reference valid in the calling thread's apartment, or null.
template <class T>
ComPtr<T> GitGet(DWORD cookie) noexcept
{
    ComPtr<T> result;
    if (!cookie) return result;
    if (auto git = GetGlobalInterfaceTable()) git->GetInterfaceFromGlobal(cookie, __uuidof(T), result.PutVoid());
    return result;
}

namespace traits {
struct GitCookie {
    using Type = DWORD;
    static Type Empty() { return 0; }
    static void Close(Type cookie) { GitRevoke(cookie); }
};
}  // namespace traits

// A registration owned by one holder and revoked directly when it goes. Registrations that a
// GUI thread of the application owns go to the release hook instead (UniqueElementCookie).
using UniqueGitCookie = UniqueAny<traits::GitCookie>;

// Registers object as T and returns the owned cookie; throws when the table refuses.
template <class T>
UniqueGitCookie GitRegisterUnique(T* object)
{
    UniqueGitCookie cookie;
    ThrowIfFailed(GitRegister(object, __uuidof(T), cookie.Put()));
    return cookie;
}

}  // namespace BaseKF
