#include "tools/target_process.h"

#include "tools/inspect_error.h"
#include "tools/program_files.h"
#include "tools/system_text.h"

namespace zpInspect {
namespace {

constexpr DWORD kAccess = PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION | PROCESS_VM_READ |
                          PROCESS_VM_WRITE | SYNCHRONIZE;

std::wstring ProgramName(HANDLE process, unsigned long id)
{
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(process, 0, path, &size)) return L"process " + std::to_wstring(id);
    const std::wstring full(path, size);
    const size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

struct WindowCount {
    DWORD processId;
    size_t visible;
};

BOOL CALLBACK CountVisibleWindow(HWND window, LPARAM count)
{
    auto* c = reinterpret_cast<WindowCount*>(count);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == c->processId && IsWindowVisible(window)) ++c->visible;
    return TRUE;
}

size_t VisibleWindows(DWORD processId)
{
    WindowCount count{processId, 0};
    EnumWindows(CountVisibleWindow, reinterpret_cast<LPARAM>(&count));
    return count.visible;
}

// A 32-bit agent enters only a 32-bit program.
bool IsOtherWidth(HANDLE process)
{
    BOOL selfEmulated = FALSE, targetEmulated = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &selfEmulated) || !IsWow64Process(process, &targetEmulated)) return false;
    return selfEmulated != targetEmulated;
}

BaseKF::UniqueHandle NamelessFile()
{
    wchar_t directory[MAX_PATH], name[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, directory) || !GetTempFileNameW(directory, L"zpi", 0, name)) return {};
    const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return BaseKF::UniqueHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

}  // namespace

TargetProcess::TargetProcess(BaseKF::UniqueHandle process, unsigned long id, std::wstring name)
    : process_(std::move(process)), id_(id), name_(std::move(name))
{
}

TargetProcess TargetProcess::Launch(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    std::wstring command = QuotedArgument(program);
    for (const std::wstring& a : arguments) command += L" " + QuotedArgument(a);
    // The program keeps running after the inspector: it must not hold the inspector's output
    // open. Under Wine a new process gets the files behind the standard handles given here
    // (the inspector's own when none are given); a nameless temporary file holds nothing.
    const BaseKF::UniqueHandle sink = NamelessFile();
    STARTUPINFOW startup = {sizeof startup};
    if (sink) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = sink.Get();
    }
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        throw InspectError(ExitCode::LaunchFailed, L"cannot start " + program + L": " + SystemText(GetLastError()));
    BaseKF::UniqueHandle thread(started.hThread);
    return TargetProcess(BaseKF::UniqueHandle(started.hProcess), started.dwProcessId, ProgramName(started.hProcess, started.dwProcessId));
}

TargetProcess TargetProcess::Open(unsigned long processId)
{
    BaseKF::UniqueHandle process(OpenProcess(kAccess, FALSE, processId));
    if (!process) {
        const DWORD error = GetLastError();
        throw InspectError(ExitCode::AttachFailed, error == ERROR_INVALID_PARAMETER
                                                       ? L"no process has the id " + std::to_wstring(processId)
                                                       : L"cannot open process " + std::to_wstring(processId) + L": " +
                                                             SystemText(error));
    }
    TargetProcess target(std::move(process), processId, L"");
    target.name_ = ProgramName(target.Handle(), processId);
    target.ExpectRunning();
    if (IsOtherWidth(target.Handle()))
        throw InspectError(ExitCode::AttachFailed, target.name_ + L" (process " + std::to_wstring(processId) +
                                                       L") is a 64-bit program; the plug-in and the agent are 32-bit");
    return target;
}

void TargetProcess::ExpectRunning() const
{
    if (WaitForSingleObject(process_.Get(), 0) != WAIT_OBJECT_0) return;
    DWORD code = 0;
    GetExitCodeProcess(process_.Get(), &code);
    throw InspectError(ExitCode::TargetExited,
                       name_ + L" (process " + std::to_wstring(id_) + L") ended with exit code " + std::to_wstring(code));
}

void TargetProcess::AwaitWindow(DWORD timeoutMs) const
{
    // A program often opens several windows, from several threads, one after the other: the
    // inspection starts once the number of visible windows has stayed the same for a moment.
    constexpr DWORD kSettledMs = 300;
    const DWORD start = GetTickCount();
    WaitForInputIdle(process_.Get(), timeoutMs);
    size_t seen = 0;
    DWORD seenSince = start;
    for (;;) {
        ExpectRunning();
        const DWORD now = GetTickCount();
        const size_t visible = VisibleWindows(id_);
        if (visible != seen) {
            seen = visible;
            seenSince = now;
        } else if (seen > 0 && now - seenSince >= kSettledMs) {
            return;
        }
        if (now - start >= timeoutMs) {
            if (seen > 0) return;
            throw InspectError(ExitCode::NoAnswer, name_ + L" (process " + std::to_wstring(id_) + L") showed no window within " +
                                                       std::to_wstring(timeoutMs) + L" ms");
        }
        WaitForSingleObject(process_.Get(), 50);
    }
}

BaseKF::UniqueHandle TargetProcess::StartRemote(const void* function, const void* argument, const std::wstring& what) const
{
    BaseKF::UniqueHandle thread(CreateRemoteThread(process_.Get(), nullptr, 0,
                                                   reinterpret_cast<LPTHREAD_START_ROUTINE>(const_cast<void*>(function)),
                                                   const_cast<void*>(argument), 0, nullptr));
    if (!thread) {
        const DWORD error = GetLastError();
        ExpectRunning();
        throw InspectError(ExitCode::AttachFailed, L"cannot start a thread in " + name_ + L" to " + what + L": " +
                                                       SystemText(error));
    }
    return thread;
}

DWORD TargetProcess::CallRemote(const void* function, const void* argument, DWORD timeoutMs, const std::wstring& what) const
{
    const BaseKF::UniqueHandle thread = StartRemote(function, argument, what);
    const HANDLE handles[2] = {thread.Get(), process_.Get()};
    const DWORD which = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
    if (which == WAIT_OBJECT_0 + 1) ExpectRunning();
    if (which != WAIT_OBJECT_0)
        throw InspectError(ExitCode::NoAnswer, name_ + L" did not " + what + L" within " + std::to_wstring(timeoutMs) + L" ms");
    DWORD code = 0;
    GetExitCodeThread(thread.Get(), &code);
    return code;
}

std::wstring ProgramNameOf(unsigned long processId)
{
    const BaseKF::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    return process ? ProgramName(process.Get(), processId) : L"process " + std::to_wstring(processId);
}

RemoteText::RemoteText(const TargetProcess& process, const std::wstring& text) : process_(process.Handle())
{
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    address_ = VirtualAllocEx(process_, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (address_ && WriteProcessMemory(process_, address_, text.c_str(), bytes, nullptr)) return;
    const DWORD error = GetLastError();
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    address_ = nullptr;
    process.ExpectRunning();
    throw InspectError(ExitCode::AttachFailed, L"cannot write into the memory of " + process.Name() + L": " + SystemText(error));
}

RemoteText::~RemoteText()
{
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
}

}  // namespace zpInspect
