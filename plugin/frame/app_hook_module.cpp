#include "plugin/frame/app_hook_module.h"

#include "base/global_interface_table.h"
#include "base/module_lock.h"
#include "zpMSAAAppHook.h"

namespace zpOpenAppHook {
namespace {

// The longest path the system hands out.
constexpr DWORD kLongPathCharacters = 32767;

// Built before anything of the plug-in runs: other statics may reach it during their own
// initialisation, which the function-local object allows.
[[maybe_unused]] CzpMSAAAppHookModule& g_moduleAtStaticInitialisation = Module();

}  // namespace

CzpMSAAAppHookModule& Module() noexcept
{
    static CzpMSAAAppHookModule module;
    return module;
}

void CzpMSAAAppHookModule::Attach(HINSTANCE instance) noexcept
{
    instance_ = instance;
    typeLibraryId_ = LIBID_zpMSAAAppHook;
}

std::wstring CzpMSAAAppHookModule::FileName() const
{
    std::wstring path(kLongPathCharacters, L'\0');
    const DWORD length = GetModuleFileNameW(instance_, path.data(), kLongPathCharacters);
    path.resize(length < kLongPathCharacters ? length : 0);
    return path;
}

LONG CzpMSAAAppHookModule::LockCount() const noexcept { return BaseKF::ModuleLockCount(); }

BaseKF::ComPtr<IGlobalInterfaceTable> CzpMSAAAppHookModule::GlobalInterfaceTable() const noexcept
{
    return BaseKF::GetGlobalInterfaceTable();
}

}  // namespace zpOpenAppHook
