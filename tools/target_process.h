#pragma once
// Another program to inspect: started by the inspector or found by its process id, waited for
// until it shows a window, and entered through threads the inspector starts in it. Every wait
// is bounded; failures are InspectErrors with the exit code of their kind.

#include <windows.h>

#include <string>
#include <vector>

#include "base/unique_any.h"

namespace zpInspect {

class TargetProcess {
public:
    // Starts program (found as the system finds a program) with its arguments; the program
    // inherits no handle of the inspector. Throws ExitCode::LaunchFailed.
    static TargetProcess Launch(const std::wstring& program, const std::vector<std::wstring>& arguments);
    // Opens a running process. Throws ExitCode::AttachFailed.
    static TargetProcess Open(unsigned long processId);

    TargetProcess(TargetProcess&&) noexcept = default;
    TargetProcess& operator=(TargetProcess&&) noexcept = default;

    // Until the program shows its visible top-level windows (their number settled) and takes
    // input. Throws ExitCode::TargetExited when it ends first, ExitCode::NoAnswer when no
    // window shows within timeoutMs.
    void AwaitWindow(DWORD timeoutMs) const;

    // Runs function(argument) on a new thread in the program and waits for it; the thread's
    // exit code. Throws ExitCode::TargetExited or ExitCode::NoAnswer (what names the call).
    DWORD CallRemote(const void* function, const void* argument, DWORD timeoutMs, const std::wstring& what) const;
    // Starts function(argument) on a new thread in the program; its handle.
    BaseKF::UniqueHandle StartRemote(const void* function, const void* argument, const std::wstring& what) const;

    // Throws ExitCode::TargetExited when the program has ended.
    void ExpectRunning() const;

    HANDLE Handle() const noexcept { return process_.Get(); }
    unsigned long Id() const noexcept { return id_; }
    // The program's file name, for messages.
    const std::wstring& Name() const noexcept { return name_; }

private:
    TargetProcess(BaseKF::UniqueHandle process, unsigned long id, std::wstring name);

    BaseKF::UniqueHandle process_;
    unsigned long id_ = 0;
    std::wstring name_;
};

// The file name of a process's program; "process N" when it cannot be read.
std::wstring ProgramNameOf(unsigned long processId);

// Text copied into the program's memory, freed with it.
class RemoteText {
public:
    RemoteText(const TargetProcess& process, const std::wstring& text);
    ~RemoteText();
    RemoteText(const RemoteText&) = delete;
    RemoteText& operator=(const RemoteText&) = delete;
    const void* Address() const noexcept { return address_; }
    // Leaves the memory to the program: a thread there that did not end may still read it.
    void Abandon() noexcept { address_ = nullptr; }

private:
    HANDLE process_;
    void* address_ = nullptr;
};

}  // namespace zpInspect
