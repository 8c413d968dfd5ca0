/*
 * Sets the plug-in up when a process loads it and takes it down again at detach. Attach makes both
 * type libraries a condition of loading. Detach runs in stages: listeners hear of the unload while
 * the singleton still exists, and the registries go last.
 */
#include "plugin/lifecycle.h"

#include <string>

#include "dispatch/type_library_registry.h"
#include "plugin/frame/app_hook_module.h"
#include "plugin/module_intf.h"
#include "plugin/frame/settings.h"
#include "plugin/frame/stub_manager.h"

namespace zpMSAAHook {
namespace {

constexpr wchar_t kOwnFileName[] = L"\\zpMSAAAppHook.dll";
constexpr wchar_t kEngineTypeLibrary[] = L"\\Extensions\\zpOpenAppServices.tlb";

// The plug-in's own file carries its type library; it is looked for under the plug-in's own
// name, so a copy under another name does not load.
std::wstring OwnTypeLibraryPath()
{
    const std::wstring file = zpOpenAppHook::Module().FileName();
    const size_t cut = file.find_last_of(L"\\:");
    // The cut drops the separator, which kOwnFileName brings back: C:\Dir\copy.dll is cut at 6 to
    // C:\Dir and becomes C:\Dir\zpMSAAAppHook.dll.
    return (cut == std::wstring::npos ? std::wstring() : file.substr(0, cut)) + kOwnFileName;
}

std::wstring EngineTypeLibraryPath() { return zpOpenAppHook::GetProductDirectory() + kEngineTypeLibrary; }

}  // namespace

BOOL OnProcessAttach(HINSTANCE instance) noexcept
{
    // Building the paths can throw; in a noexcept function an escaping exception would end the
    // process.
    try {
        zpOpenAppHook::Module().Attach(instance);
        zpOpenAppHook::PrepareEnvironment();
        if (FAILED(zpOpenAppHook::AddTypeLibrary(OwnTypeLibraryPath().c_str()))) return FALSE;
        if (FAILED(zpOpenAppHook::AddTypeLibrary(EngineTypeLibraryPath().c_str()))) return FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    // The result does not decide the attach.
    zpOpenAppHook::CreateConnectionRegistry();
    return TRUE;
}

void OnProcessDetach() noexcept
{
    NotifyUnloadListeners();
    StopModuleInterface();
    zpOpenAppHook::ReleaseAllTypeInfo();
    // Its final release may run Finalize again, which then finds no modules left to unregister.
    ReleaseModuleInterface();
    zpOpenAppHook::ReleaseConnectionRegistry();
}

}  // namespace zpMSAAHook
