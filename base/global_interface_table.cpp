#include "base/global_interface_table.h"

namespace BaseKF {
namespace {

// Written once under the one-time initialisation, read-only afterwards; the reference is
// left to the process's end on purpose: at DLL unload COM may already be gone.
IGlobalInterfaceTable* g_table = nullptr;
INIT_ONCE g_tableOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK CreateTable(PINIT_ONCE, PVOID, PVOID*)
{
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                     reinterpret_cast<void**>(&g_table));
    // A thread without COM cannot create it; a later caller tries again.
    return g_table != nullptr;
}

}  // namespace

ComPtr<IGlobalInterfaceTable> GetGlobalInterfaceTable() noexcept
{
    if (!InitOnceExecuteOnce(&g_tableOnce, CreateTable, nullptr, nullptr)) return nullptr;
    return ComPtr<IGlobalInterfaceTable>(g_table);
}

HRESULT GitRegister(IUnknown* object, REFIID iid, DWORD* cookie) noexcept
{
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!object) return E_INVALIDARG;
    auto git = GetGlobalInterfaceTable();
    if (!git) return CO_E_NOTINITIALIZED;
    return git->RegisterInterfaceInGlobal(object, iid, cookie);
}

HRESULT GitRevoke(DWORD cookie) noexcept
{
    if (!cookie) return S_FALSE;
    auto git = GetGlobalInterfaceTable();
    if (!git) return CO_E_NOTINITIALIZED;
    return git->RevokeInterfaceFromGlobal(cookie);
}

}  // namespace BaseKF
