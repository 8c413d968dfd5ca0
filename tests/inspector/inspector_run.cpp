/*
 * Runs the inspector as a child process and hands back its exit code and all it wrote.
 * RunInspector points the child's standard output and error at two temporary files, waits up to
 * kTimeLimitMs, then reads both as raw bytes and deletes them. With files instead of pipes,
 * reading stops at the current end even if a program left running still holds the inherited
 * handles.
 */
#include "inspector_run.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/unique_any.h"
#include "tools/program_files.h"

namespace zpTest {
namespace {

constexpr DWORD kTimeLimitMs = 120000;

// The handle is inheritable so that the child can write through it. A failed open becomes null,
// which the caller can test as an empty handle.
BaseKF::UniqueHandle CaptureFile(const std::wstring& path)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                           nullptr);
    return BaseKF::UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

std::string ReadAll(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A name of its own for every run: a process the inspector started (the program it inspects,
// the desktop process of Wine) may keep an earlier run's files open for a while.
std::wstring TempPath(const wchar_t* name)
{
    static volatile LONG runs = 0;
    wchar_t directory[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    return std::wstring(directory) + L"zp_inspect_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(InterlockedIncrement(&runs)) + L"_" + name;
}

}  // namespace

// "/tmp/a" becomes "Z:\tmp\a". Each byte is widened by itself, so the path has to be ASCII.
std::wstring WindowsPath(const char* unixPath)
{
    std::wstring path = L"Z:";
    for (const char* p = unixPath; *p; ++p) path += (*p == '/') ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

RunResult RunInspector(const std::vector<std::wstring>& arguments)
{
    const std::wstring outPath = TempPath(L"out.txt"), errPath = TempPath(L"err.txt");
    RunResult result;
    {
        // Both handles close at the end of this block, before the files are read and deleted.
        BaseKF::UniqueHandle out = CaptureFile(outPath), err = CaptureFile(errPath);
        if (!out || !err) return result;
        std::wstring command = zpInspect::QuotedArgument(WindowsPath(ZP_INSPECTOR));
        for (const std::wstring& a : arguments) command += L" " + zpInspect::QuotedArgument(a);
        STARTUPINFOW startup = {sizeof startup};
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out.Get();
        startup.hStdError = err.Get();
        PROCESS_INFORMATION process = {};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
            return result;
        BaseKF::UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
        result.finished = WaitForSingleObject(process.hProcess, kTimeLimitMs) == WAIT_OBJECT_0;
        // After the forced end, the second wait makes sure the exit code read below is final, not
        // STILL_ACTIVE.
        if (!result.finished) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        GetExitCodeProcess(process.hProcess, &result.exitCode);
    }
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    DeleteFileW(outPath.c_str());
    DeleteFileW(errPath.c_str());
    return result;
}

// Splits at "\n" only: "a\r\nb" gives "a\r" and "b", and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Keeps the low byte of each character, so only ASCII survives: U+0141 would come out as "A".
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace zpTest
