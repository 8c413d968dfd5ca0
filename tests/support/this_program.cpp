/*
 * Both functions start from the module path of the running test executable: one cuts it back to
 * its directory, the other starts that executable again and waits for its exit code.
 */
#include "tests/support/this_program.h"

#include <windows.h>

#include "base/unique_any.h"

namespace zpTest {

std::wstring ProgramDirectory()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring directory(path);
    // The + 1 keeps the backslash: C:\t\a.exe gives C:\t\.
    return directory.substr(0, directory.find_last_of(L'\\') + 1);
}

int RunThisProgram(const std::wstring& filter, const std::wstring& extraArguments)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The path is quoted because it may hold spaces; filter goes in bare, so it must have none.
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                               filter + L" " + extraArguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    if (!CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    BaseKF::UniqueHandle processHandle(process.hProcess);
    BaseKF::UniqueHandle threadHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        return -1;
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    return static_cast<int>(exitCode);
}

}  // namespace zpTest
