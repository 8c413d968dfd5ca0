/*
 * Moves messages over an overlapped pipe as an eight-byte header, kind then body size, followed by
 * the body. Send and Receive turn their time-out into one deadline and pass header and body
 * through Transfer, which loops over partial reads and writes and leaves pending ones to
 * AwaitPending. All transfers of a channel share its one event, so only one may run at a time.
 * AwaitClient uses the same wait for the connection that comes first.
 */
#include "tools/pipe_channel.h"

#include <cstring>

namespace zpInspect {
namespace {

// Bounds the size field before Receive allocates for it, and keeps every accepted size within a
// DWORD.
constexpr std::uint32_t kMaxMessageBytes = 512u << 20;

// Milliseconds left until deadline (a GetTickCount value), 0 once it has passed.
DWORD Remaining(DWORD deadline) noexcept
{
    const DWORD now = GetTickCount();
    // The unsigned difference read as signed survives the wrap of the tick count: deadline 0x10
    // and now 0xFFFFFFF0 give 32 ms left, while a deadline 5 ms ago gives -5 and so 0. This holds
    // for time-outs below 2^31 ms.
    const LONG left = static_cast<LONG>(deadline - now);
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

// Waits for an overlapped operation that is pending; cancels it and waits for the cancel to
// settle when the time runs out or watch is signalled, so that the buffer is free again.
PipeChannel::Outcome AwaitPending(HANDLE file, OVERLAPPED& overlapped, DWORD timeoutMs, HANDLE watch, DWORD& done) noexcept
{
    // With several handles signalled the lowest index is reported, so a finished operation wins
    // over watch and its data is not lost.
    const HANDLE handles[2] = {overlapped.hEvent, watch};
    const DWORD which = WaitForMultipleObjects(watch ? 2 : 1, handles, FALSE, timeoutMs);
    if (which == WAIT_OBJECT_0) {
        if (!GetOverlappedResult(file, &overlapped, &done, FALSE)) return PipeChannel::Outcome::Closed;
        return PipeChannel::Outcome::Received;
    }
    // CancelIo reaches only operations started by the calling thread, so the wait must run on the
    // thread that began the transfer.
    CancelIo(file);
    const BOOL finished = GetOverlappedResult(file, &overlapped, &done, TRUE);
    // The operation may have completed just before the cancel took hold; its bytes have moved, so
    // it counts as done whatever ended the wait.
    if (finished) return PipeChannel::Outcome::Received;
    return which == WAIT_OBJECT_0 + 1 ? PipeChannel::Outcome::WatchSignalled
           : which == WAIT_TIMEOUT    ? PipeChannel::Outcome::TimedOut
                                      : PipeChannel::Outcome::Closed;
}

}  // namespace

PipeChannel::PipeChannel(BaseKF::UniqueHandle pipe)
    : pipe_(std::move(pipe)), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

PipeChannel::Outcome PipeChannel::Transfer(bool write, void* buffer, DWORD size, DWORD deadline, HANDLE watch) noexcept
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        if (!event_) return Outcome::Closed;
        OVERLAPPED overlapped = {};
        overlapped.hEvent = event_.Get();
        ResetEvent(event_.Get());
        DWORD done = 0;
        const BOOL ok = write ? WriteFile(pipe_.Get(), bytes, size, &done, &overlapped)
                              : ReadFile(pipe_.Get(), bytes, size, &done, &overlapped);
        if (!ok) {
            if (GetLastError() != ERROR_IO_PENDING) return Outcome::Closed;
            const Outcome outcome = AwaitPending(pipe_.Get(), overlapped, Remaining(deadline), watch, done);
            if (outcome != Outcome::Received) return outcome;
        } else if (!GetOverlappedResult(pipe_.Get(), &overlapped, &done, FALSE)) {
            return Outcome::Closed;
        }
        // A read that brings nothing would leave size unchanged and repeat the loop without
        // progress.
        if (done == 0 && !write) return Outcome::Closed;
        bytes += done;
        size -= done;
    }
    return Outcome::Received;
}

PipeChannel::Received PipeChannel::Receive(DWORD timeoutMs, HANDLE watch)
{
    const DWORD deadline = GetTickCount() + timeoutMs;
    Received received;
    std::uint32_t header[2] = {};
    received.outcome = Transfer(false, header, sizeof header, deadline, watch);
    // Callers must look at outcome first: kind and bytes hold a message only when it is Received.
    if (received.outcome != Outcome::Received) return received;
    if (header[1] > kMaxMessageBytes) {
        received.outcome = Outcome::Closed;
        return received;
    }
    received.kind = static_cast<AgentMessage>(header[0]);
    received.bytes.resize(header[1]);
    if (header[1]) received.outcome = Transfer(false, received.bytes.data(), header[1], deadline, watch);
    return received;
}

bool PipeChannel::Send(AgentMessage kind, const std::string& bytes, DWORD timeoutMs) noexcept
{
    if (bytes.size() > kMaxMessageBytes) return false;
    const DWORD deadline = GetTickCount() + timeoutMs;
    std::uint32_t header[2] = {static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(bytes.size())};
    if (Transfer(true, header, sizeof header, deadline, nullptr) != Outcome::Received) return false;
    if (bytes.empty()) return true;
    return Transfer(true, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), deadline, nullptr) ==
           Outcome::Received;
}

bool AwaitClient(HANDLE pipe, DWORD timeoutMs, HANDLE watch) noexcept
{
    BaseKF::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return false;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.Get();
    if (ConnectNamedPipe(pipe, &overlapped)) return true;
    const DWORD error = GetLastError();
    // A client that connected between the pipe's creation and this call is reported as an error,
    // though the connection stands.
    if (error == ERROR_PIPE_CONNECTED) return true;
    if (error != ERROR_IO_PENDING) return false;
    DWORD done = 0;
    return AwaitPending(pipe, overlapped, timeoutMs, watch, done) == PipeChannel::Outcome::Received;
}

}  // namespace zpInspect
