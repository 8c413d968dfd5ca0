#include "base/global_interface_table.h"

#include "base/seh_guard.h"

namespace BaseKF {
namespace {

// Written once under the one-time initialisation, read-only afterwards; the reference is
// left to the process's end on purpose: at DLL unload COM may already be gone.
IGlobalInterfaceTable* g_table = nullptr;
INIT_ONCE g_tableOnce = INIT_ONCE_STATIC_INIT;
// Interlocked.
volatile LONG g_cookiesHeld = 0;

BOOL CALLBACK CreateTable(PINIT_ONCE, PVOID, PVOID*)
{
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                     reinterpret_cast<void**>(&g_table));
    // A thread without COM cannot create it; a later caller tries again.
    return g_table != nullptr;
}

HRESULT Register(IUnknown* object, REFIID iid, DWORD* cookie, bool guarded) noexcept
{
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!object) return E_INVALIDARG;
    auto table = GetGlobalInterfaceTable();
    if (!table) return CO_E_NOTINITIALIZED;
    IGlobalInterfaceTable* git = table.Get();
    HRESULT hr = E_FAIL;
    DWORD registered = 0;
    if (guarded) {
        Guarded([&] { hr = git->RegisterInterfaceInGlobal(object, iid, &registered); });
    } else {
        hr = git->RegisterInterfaceInGlobal(object, iid, &registered);
    }
    if (FAILED(hr)) return hr;
    InterlockedIncrement(&g_cookiesHeld);
    *cookie = registered;
    return hr;
}

// Whether a revocation that answered hr took the entry out of the table. Only an unknown
// cookie (E_INVALIDARG) stays where it was: the table takes the entry out before it releases
// the marshal data, and that release fails for a registration whose apartment has ended (a GUI
// thread that is gone: RPC_E_INVALID_OBJREF under Wine) or faults in a broken object. Its
// object was let go when the apartment ended; the cookie is no longer held either.
bool TableLetGo(HRESULT hr) noexcept { return hr != E_INVALIDARG; }

HRESULT Revoke(DWORD cookie, bool guarded) noexcept
{
    if (!cookie) return S_FALSE;
    auto table = GetGlobalInterfaceTable();
    if (!table) return CO_E_NOTINITIALIZED;
    IGlobalInterfaceTable* git = table.Get();
    HRESULT hr = E_UNEXPECTED;
    if (guarded) {
        Guarded([&] { hr = git->RevokeInterfaceFromGlobal(cookie); });
    } else {
        hr = git->RevokeInterfaceFromGlobal(cookie);
    }
    if (TableLetGo(hr)) InterlockedDecrement(&g_cookiesHeld);
    return hr;
}

}  // namespace

ComPtr<IGlobalInterfaceTable> GetGlobalInterfaceTable() noexcept
{
    if (!InitOnceExecuteOnce(&g_tableOnce, CreateTable, nullptr, nullptr)) return nullptr;
    return ComPtr<IGlobalInterfaceTable>(g_table);
}

HRESULT GitRegister(IUnknown* object, REFIID iid, DWORD* cookie) noexcept { return Register(object, iid, cookie, false); }

HRESULT GitRegisterGuarded(IUnknown* object, REFIID iid, DWORD* cookie) noexcept
{
    return Register(object, iid, cookie, true);
}

HRESULT GitRevoke(DWORD cookie) noexcept { return Revoke(cookie, false); }

HRESULT GitRevokeGuarded(DWORD cookie) noexcept { return Revoke(cookie, true); }

LONG GitCookiesHeld() noexcept { return InterlockedCompareExchange(&g_cookiesHeld, 0, 0); }

}  // namespace BaseKF
