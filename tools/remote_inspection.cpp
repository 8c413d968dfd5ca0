#include "tools/remote_inspection.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "base/unique_any.h"
#include "tools/agent_protocol.h"
#include "tools/inspect_error.h"
#include "tools/pipe_channel.h"
#include "tools/program_files.h"
#include "tools/system_text.h"

namespace zpInspect {
namespace {

constexpr DWORD kLoadTimeoutMs = 15000;
constexpr DWORD kConnectTimeoutMs = 15000;
constexpr DWORD kSendTimeoutMs = 10000;
// After its answer the agent finalizes the plug-in and waits for it to leave (5 s at most).
constexpr DWORD kUnloadTimeoutMs = 15000;
constexpr DWORD kPipeBufferBytes = 64 * 1024;

// How long the agent may stay silent: its progress comes every quarter of a second while it
// reads, but one call into the program may take the whole call time-out, and more.
DWORD SilenceLimit(const InspectRequest& request)
{
    return std::max<DWORD>(10000, 3 * request.timeoutMs);
}

// Where the agent's entry lies in the program: the same offset from the DLL's base as in
// the file, read here without running the DLL.
std::uintptr_t EntryOffset(const std::wstring& agent)
{
    const BaseKF::UniqueLibrary image(LoadLibraryExW(agent.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    const FARPROC entry = image ? GetProcAddress(image.Get(), kAgentEntryName) : nullptr;
    if (!entry)
        throw InspectError(ExitCode::Internal, L"the agent " + agent + L" cannot be read: " + SystemText(GetLastError()));
    return reinterpret_cast<std::uintptr_t>(entry) - reinterpret_cast<std::uintptr_t>(image.Get());
}

BaseKF::UniqueHandle CreatePipe(const std::wstring& name)
{
    HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                   kPipeBufferBytes, kPipeBufferBytes, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        throw InspectError(ExitCode::Internal, L"cannot make the pipe for the agent: " + SystemText(GetLastError()));
    return BaseKF::UniqueHandle(pipe);
}

const void* KernelFunction(const char* name)
{
    return reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}

// The agent loaded into the program; unloaded again there unless its thread took it over.
class LoadedAgent {
public:
    LoadedAgent(const TargetProcess& target, const std::wstring& path) : target_(target)
    {
        const RemoteText remotePath(target, path);
        module_ = target.CallRemote(KernelFunction("LoadLibraryW"), remotePath.Address(), kLoadTimeoutMs, L"load the agent");
        if (!module_)
            throw InspectError(ExitCode::AttachFailed, target.Name() + L" (process " + std::to_wstring(target.Id()) +
                                                           L") could not load the agent " + path);
    }
    ~LoadedAgent()
    {
        if (!module_) return;
        try {
            target_.CallRemote(KernelFunction("FreeLibrary"), reinterpret_cast<const void*>(module_), kLoadTimeoutMs,
                               L"unload the agent");
        } catch (const InspectError&) {
            // The program ended or did not answer: nothing more can be done from here.
        }
    }
    LoadedAgent(const LoadedAgent&) = delete;
    LoadedAgent& operator=(const LoadedAgent&) = delete;

    const void* Address(std::uintptr_t offset) const noexcept { return reinterpret_cast<const void*>(module_ + offset); }
    // The agent's thread runs: it unloads the agent itself.
    void HandOver() noexcept { module_ = 0; }

private:
    const TargetProcess& target_;
    DWORD module_ = 0;
};

class Conversation {
public:
    Conversation(const TargetProcess& target, PipeChannel& channel, const InspectRequest& request, WalkProgress& progress)
        : target_(target), channel_(channel), request_(request), progress_(progress)
    {
    }

    // Until the agent has answered and unloaded the plug-in, or the answer is lost.
    void Run()
    {
        if (!channel_.Send(AgentMessage::Request, EncodeRequest(request_), kSendTimeoutMs)) Lost();
        for (;;) {
            const DWORD limit = answered() ? kUnloadTimeoutMs : SilenceLimit(request_);
            const PipeChannel::Received message = channel_.Receive(limit, target_.Handle());
            if (message.outcome == PipeChannel::Outcome::WatchSignalled) target_.ExpectRunning();
            if (message.outcome == PipeChannel::Outcome::TimedOut) {
                if (!answered()) Silent(limit);
                outcome_.warnings.push_back(L"the agent did not report its unloading within " + Seconds(limit));
                break;
            }
            if (message.outcome != PipeChannel::Outcome::Received) {
                target_.ExpectRunning();
                if (!answered()) Lost();
                break;
            }
            if (Take(message)) break;
        }
    }

    // The agent's answer; throws the failure it reported.
    RemoteOutcome Answer()
    {
        if (failure_) throw *failure_;
        return std::move(outcome_);
    }

    void Warn(std::wstring warning) { outcome_.warnings.push_back(std::move(warning)); }

private:
    bool answered() const noexcept { return result_ || failure_; }

    // True once the conversation is over.
    bool Take(const PipeChannel::Received& message)
    {
        switch (message.kind) {
        case AgentMessage::Progress: {
            const ProgressReport report = DecodeProgress(message.bytes);
            if (report.label != label_) progress_.BeginWindow(label_ = report.label);
            for (std::uint32_t i = 0; i < report.elements; ++i) progress_.ElementRead();
            return false;
        }
        case AgentMessage::Result:
            outcome_.inspection = DecodeInspection(message.bytes);
            result_ = true;
            return false;
        case AgentMessage::Failure:
            failure_ = DecodeFailure(message.bytes);
            return false;
        case AgentMessage::Unloaded:
            if (!DecodeUnloaded(message.bytes))
                outcome_.warnings.push_back(L"the plug-in is still loaded in " + target_.Name() +
                                            L": its release worker did not end in time");
            return true;
        default: throw InspectError(ExitCode::Internal, L"the agent sent a message of an unknown kind");
        }
    }

    [[noreturn]] void Silent(DWORD limit)
    {
        throw InspectError(ExitCode::NoAnswer, target_.Name() + L" (process " + std::to_wstring(target_.Id()) +
                                                   L") did not answer within " + Seconds(limit) +
                                                   L": a GUI thread of it may be blocked (the agent stays there until "
                                                   L"its call returns)");
    }

    [[noreturn]] void Lost()
    {
        throw InspectError(ExitCode::Internal, L"the agent in " + target_.Name() + L" ended the conversation early");
    }

    static std::wstring Seconds(DWORD ms) { return std::to_wstring(ms / 1000) + L" s"; }

    const TargetProcess& target_;
    PipeChannel& channel_;
    const InspectRequest& request_;
    WalkProgress& progress_;
    RemoteOutcome outcome_;
    bool result_ = false;
    std::optional<InspectError> failure_;
    std::wstring label_;
};

}  // namespace

std::wstring AgentPath() { return ThisProgramDirectory() + L"\\" + kAgentFileName; }

RemoteOutcome InspectInProcess(const TargetProcess& target, const InspectRequest& request, WalkProgress& progress)
{
    const std::wstring agent = AgentPath();
    const std::uintptr_t entry = EntryOffset(agent);
    const std::wstring pipeName = AgentPipeName(GetCurrentProcessId());
    BaseKF::UniqueHandle pipe = CreatePipe(pipeName);

    LoadedAgent loaded(target, agent);
    RemoteText remoteName(target, pipeName);
    const BaseKF::UniqueHandle thread = target.StartRemote(loaded.Address(entry), remoteName.Address(), L"start the agent");
    loaded.HandOver();

    const HANDLE watch[2] = {target.Handle(), thread.Get()};
    if (!AwaitClient(pipe.Get(), kConnectTimeoutMs, target.Handle())) {
        target.ExpectRunning();
        remoteName.Abandon();
        throw InspectError(ExitCode::NoAnswer, L"the agent in " + target.Name() + L" did not call back within " +
                                                   std::to_wstring(kConnectTimeoutMs / 1000) + L" s");
    }
    ULONG client = 0;
    if (!GetNamedPipeClientProcessId(pipe.Get(), &client) || client != target.Id())
        throw InspectError(ExitCode::Internal, L"another process than " + target.Name() + L" answered on the agent's pipe");

    PipeChannel channel(std::move(pipe));
    Conversation conversation(target, channel, request, progress);
    conversation.Run();
    // The agent's thread ends by unloading the agent; its pipe name may go then.
    if (WaitForMultipleObjects(2, watch, FALSE, kUnloadTimeoutMs) == WAIT_TIMEOUT) {
        remoteName.Abandon();
        conversation.Warn(L"the agent's thread in " + target.Name() + L" did not end in time");
    }
    return conversation.Answer();
}

}  // namespace zpInspect
