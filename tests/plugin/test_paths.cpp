/*
 * Turns the Unix paths that the build supplies as macros into drive Z: paths, runs child processes
 * and collects what they print, and manages scratch directories. RunThisProgram looks up its own
 * executable and hands it to RunChild, which sends the child's output and error streams into one
 * pipe and drains it before waiting for the exit code. A scratch directory is cleared when made
 * and removed when destroyed.
 */
#include "test_paths.h"

#include <windows.h>

#include "base/unique_any.h"

namespace zpTest {

std::wstring WindowsPath(const char* unixPath)
{
    // Maps character by character: "/a/b" becomes "Z:\a\b". The path has to be absolute, because
    // its first slash is what follows the drive.
    std::wstring path = L"Z:";
    for (const char* p = unixPath; *p; ++p) path += (*p == '/') ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

std::wstring ProductDirectory() { return WindowsPath(ZP_PRODUCT_DIR); }
std::wstring ExtensionsDirectory() { return WindowsPath(ZP_EXTENSIONS_DIR); }
std::wstring PluginFile() { return ExtensionsDirectory() + L"\\zpMSAAAppHook.dll"; }
std::wstring EngineTypeLibraryFile() { return ExtensionsDirectory() + L"\\zpOpenAppServices.tlb"; }
std::wstring SettingsProbe() { return WindowsPath(ZP_SETTINGS_PROBE); }

ChildRun RunChild(const std::wstring& program, std::wstring commandLine, wchar_t* environment)
{
    ChildRun run;
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    BaseKF::UniqueHandle readEnd;
    BaseKF::UniqueHandle writeEnd;
    if (!CreatePipe(readEnd.Put(), writeEnd.Put(), &inherit, 0)) return run;
    // Both ends were created inheritable; the child is to get only the writing one.
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        environment ? CREATE_UNICODE_ENVIRONMENT : 0, environment, nullptr, &startup, &process)) {
        run.output = "did not start: " + std::to_string(GetLastError());
        return run;
    }
    BaseKF::UniqueHandle processHandle(process.hProcess);
    BaseKF::UniqueHandle threadHandle(process.hThread);
    // The parent's copy has to go before the loop below: while a write handle is open, ReadFile
    // keeps waiting and does not report the end of the pipe.
    writeEnd.Reset();
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) run.output.append(buffer, read);
    if (WaitForSingleObject(processHandle.Get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(processHandle.Get(), 1);
        return run;
    }
    GetExitCodeProcess(processHandle.Get(), &run.exitCode);
    return run;
}

ChildRun RunThisProgram(const std::wstring& test)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The quotes keep a path with spaces in one token.
    return RunChild(path, L"\"" + std::wstring(path) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + test);
}

bool WaitUntilUnloaded()
{
    // 500 pauses of 10 ms: it gives up after about five seconds.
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
    // A destructor must not throw, so errors go into a code that nobody reads.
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

}  // namespace zpTest
