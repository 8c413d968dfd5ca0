#include "test_paths.h"

#include <windows.h>

namespace zpPluginTest {

std::wstring WindowsPath(const char* unixPath)
{
    std::wstring path = L"Z:";
    for (const char* p = unixPath; *p; ++p) path += (*p == '/') ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

std::wstring ProductDirectory() { return WindowsPath(ZP_PRODUCT_DIR); }
std::wstring ExtensionsDirectory() { return WindowsPath(ZP_EXTENSIONS_DIR); }
std::wstring PluginFile() { return ExtensionsDirectory() + L"\\zpMSAAAppHook.dll"; }
std::wstring EngineTypeLibraryFile() { return ExtensionsDirectory() + L"\\zpOpenAppServices.tlb"; }
std::wstring SettingsProbe() { return WindowsPath(ZP_SETTINGS_PROBE); }

bool WaitUntilUnloaded()
{
    for (int pause = 0; pause < 500; ++pause) {
        if (!GetModuleHandleW(L"zpMSAAAppHook.dll")) return true;
        Sleep(10);
    }
    return false;
}

ScratchDirectory::ScratchDirectory(const std::wstring& name)
    : path_(std::filesystem::path(WindowsPath(ZP_TEST_SCRATCH_DIR)) / name)
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_);
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::wstring ScratchDirectory::Place(const std::wstring& source, const std::wstring& relativeDirectory,
                                     const std::wstring& name) const
{
    const auto directory = path_ / relativeDirectory;
    std::filesystem::create_directories(directory);
    const auto target = directory / name;
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    return target.wstring();
}

}  // namespace zpPluginTest
