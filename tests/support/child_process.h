#pragma once
// Runs one of the project's programs as a process of its own and collects what it writes to
// standard output, for the tests of the benchmark and stress programs.

#include <windows.h>

#include <string>

#include "base/unique_any.h"
#include "tests/support/windows_path.h"

namespace zpTest {

struct ChildOutcome {
    DWORD exitCode = STILL_ACTIVE;
    std::string output;
};

// Runs the program (a Unix path) with the arguments and waits for its end; its standard error
// goes to this process's.
inline ChildOutcome RunChild(const char* program, const std::wstring& arguments)
{
    ChildOutcome outcome;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return outcome;
    BaseKF::UniqueHandle reader(readEnd), writer(writeEnd);
    SetHandleInformation(reader.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.Get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring commandLine = L"\"" + WindowsPath(program) + L"\" " + arguments;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return outcome;
    BaseKF::UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
    writer.Reset();  // the child holds the only write end: reading ends when it does

    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(reader.Get(), buffer, sizeof buffer, &read, nullptr) && read) outcome.output.append(buffer, read);
    WaitForSingleObject(processHandle.Get(), INFINITE);
    GetExitCodeProcess(processHandle.Get(), &outcome.exitCode);
    return outcome;
}

}  // namespace zpTest
