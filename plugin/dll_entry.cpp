// The DLL entry point and the one export, GetModuleIntf. The work lives in zp_plugin.

#include <windows.h>
#include <unknwn.h>

#include "plugin/lifecycle.h"
#include "plugin/module_intf.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return zpMSAAHook::OnProcessAttach(instance);
    case DLL_PROCESS_DETACH:
        zpMSAAHook::OnProcessDetach();
        return TRUE;
    default:
        return TRUE;
    }
}

extern "C" HRESULT __stdcall GetModuleIntf(IUnknown** out) { return zpMSAAHook::GetModuleInterface(out); }
