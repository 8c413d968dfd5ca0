#pragma once
// Framed messages (tools/agent_protocol.h) over one end of a named pipe opened for overlapped
// I/O. Every wait is bounded, and a receive also ends when a handle to watch (the peer's
// process) is signalled.

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/unique_any.h"
#include "tools/agent_protocol.h"

namespace zpInspect {

class PipeChannel {
public:
    // Takes the pipe's handle.
    explicit PipeChannel(BaseKF::UniqueHandle pipe);
    PipeChannel(const PipeChannel&) = delete;
    PipeChannel& operator=(const PipeChannel&) = delete;

    enum class Outcome { Received, TimedOut, Closed, WatchSignalled };
    struct Received {
        Outcome outcome = Outcome::Closed;
        AgentMessage kind = AgentMessage::Request;
        std::string bytes;
    };

    // Waits at most timeoutMs for the next whole message.
    Received Receive(DWORD timeoutMs, HANDLE watch = nullptr);
    // False when the message could not be written within timeoutMs.
    bool Send(AgentMessage kind, const std::string& bytes, DWORD timeoutMs) noexcept;

    HANDLE Handle() const noexcept { return pipe_.Get(); }

private:
    Outcome Transfer(bool write, void* buffer, DWORD size, DWORD deadline, HANDLE watch) noexcept;

    BaseKF::UniqueHandle pipe_;
    BaseKF::UniqueHandle event_;
};

// Waits, bounded, for the one client of a pipe made by CreateNamedPipeW with
// FILE_FLAG_OVERLAPPED; false on time-out, when watch is signalled, or on failure.
bool AwaitClient(HANDLE pipe, DWORD timeoutMs, HANDLE watch) noexcept;

}  // namespace zpInspect
