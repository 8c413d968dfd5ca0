#include "plugin/services/release_worker.h"

#include <objbase.h>

#include <memory>
#include <new>
#include <utility>

#include "base/global_interface_table.h"
#include "base/unique_any.h"
#include "base/thread_calls/window_thread_call.h"
#include "msaa/release_hook.h"
#include "plugin/frame/settings.h"

using namespace zpMSAA;

namespace zpOpenAppHook {
namespace {

// One cookie to revoke and one reference to release (either may be empty); allocated by the
// releasing thread, freed by the worker. The worker chains the items it takes at once into a
// batch through next.
struct ReleaseItem {
    DWORD ownerThreadId;
    DWORD cookie;
    IUnknown* object;
    ReleaseItem* next;
};

// Items posted to the worker and not yet handled by it. Interlocked.
volatile LONG g_queued = 0;

// Ends the worker's loop.
OVERLAPPED* const kStopPacket = reinterpret_cast<OVERLAPPED*>(~ULONG_PTR(0));

// A burst of releases (an engine thread releasing the items of a listing) arrives one item at
// a time, and a worker that took only what was waiting would catch up with the releasing
// thread again and again, a window-thread call each time. So a batch keeps gathering while
// items keep coming: it waits up to a pause for the next one, and gathers for at most the
// limit in all.
constexpr DWORD kGatherPauseMilliseconds = 2;
constexpr ULONGLONG kGatherLimitMilliseconds = 20;

// What one worker thread needs; owned by that thread.
struct WorkerContext {
    HANDLE port;
    HMODULE pinned;
};

class SrwGuard {
public:
    SrwGuard(SRWLOCK& lock, bool exclusive) noexcept : lock_(lock), exclusive_(exclusive)
    {
        exclusive_ ? AcquireSRWLockExclusive(&lock_) : AcquireSRWLockShared(&lock_);
    }
    ~SrwGuard() { exclusive_ ? ReleaseSRWLockExclusive(&lock_) : ReleaseSRWLockShared(&lock_); }
    SrwGuard(const SrwGuard&) = delete;
    SrwGuard& operator=(const SrwGuard&) = delete;

private:
    SRWLOCK& lock_;
    bool exclusive_;
};

DWORD WINAPI ReleaseWorkerMain(void* argument);
void ReleaseHere(DWORD ownerThreadId, DWORD cookie, IUnknown* object) noexcept;

class ReleaseWorkerState {
public:
    ReleaseWorkerState() noexcept
        : port_(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0)),
          alternativeMode_(UseAlternativeReleaseMode())
    {
        MSAASetReleaseHook(QueueRelease);
    }

    ~ReleaseWorkerState()
    {
        MSAASetReleaseHook(nullptr);
        Stop();
        port_.Reset();
    }

    void Start() noexcept
    {
        if (alternativeMode_ || UseSynchronousRelease() || !port_ || Running()) return;
        // Without the pin the DLL could be unloaded under the running worker: no worker then.
        // The pin is taken and given back outside the lock: a releasing thread may be inside
        // the loader (a library's detach releasing an object) and waiting for the lock.
        HMODULE pinned = PinThisModule();
        if (!pinned) return;
        HMODULE surplus = pinned;
        {
            SrwGuard guard(lock_, true);
            if (!worker_) {
                auto* context = new (std::nothrow) WorkerContext{port_.Get(), pinned};
                HANDLE thread = context ? CreateThread(nullptr, 0x100000, ReleaseWorkerMain, context,
                                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                                        : nullptr;
                if (thread) {
                    worker_.Reset(thread);
                    surplus = nullptr;
                } else {
                    delete context;
                }
            }
        }
        // Another start won the race, or the thread could not be made.
        if (surplus) FreeLibrary(surplus);
    }

    void Stop() noexcept
    {
        SrwGuard guard(lock_, true);
        if (!worker_) return;
        PostQueuedCompletionStatus(port_.Get(), 0, 0, kStopPacket);
        worker_.Reset();
    }

    bool Running() noexcept
    {
        SrwGuard guard(lock_, false);
        return bool(worker_);
    }

    void Queue(DWORD ownerThreadId, DWORD cookie, IUnknown* object) noexcept
    {
        // Released on its owner thread (a listing dropping the references it collected): the
        // worker would only carry it back to this very thread, one hop each.
        if (ownerThreadId == GetCurrentThreadId()) {
            ReleaseHere(ownerThreadId, alternativeMode_ ? 0 : cookie, object);
            return;
        }
        {
            // Shared with other releasing threads; excludes a stop between the look at the
            // worker and the post, which would leave the item behind the stop packet.
            SrwGuard guard(lock_, false);
            if (worker_) {
                auto item = std::unique_ptr<ReleaseItem>(new (std::nothrow)
                                                             ReleaseItem{ownerThreadId, cookie, object, nullptr});
                InterlockedIncrement(&g_queued);
                if (item && PostQueuedCompletionStatus(port_.Get(), 0, 0, reinterpret_cast<OVERLAPPED*>(item.get()))) {
                    item.release();
                    return;
                }
                InterlockedDecrement(&g_queued);
            }
        }
        // The alternative mode leaves the registration in place, and with it the reference,
        // which only its owner thread may give up.
        if (alternativeMode_) return;
        RevokeCookie(cookie);
        if (object) BaseKF::ReleaseReference(object);
    }

private:
    static HMODULE PinThisModule() noexcept
    {
        // Found on first use and kept for the life of the process.
        static const std::unique_ptr<char[]> fileName = [] {
            auto name = std::unique_ptr<char[]>(new (std::nothrow) char[MAX_PATH]());
            MEMORY_BASIC_INFORMATION memory{};
            if (name && VirtualQuery(reinterpret_cast<void*>(&ReleaseWorkerMain), &memory, sizeof memory)) {
                GetModuleFileNameA(static_cast<HMODULE>(memory.AllocationBase), name.get(), MAX_PATH);
            }
            return name;
        }();
        if (!fileName || !fileName[0]) return nullptr;
        return LoadLibraryA(fileName.get());
    }

    // Read-only from construction to static destruction.
    BaseKF::UniqueHandle port_;
    const bool alternativeMode_;
    // Guards worker_: exclusive to start and stop, shared to queue. Never held while waiting or
    // inside the loader.
    SRWLOCK lock_ = SRWLOCK_INIT;
    BaseKF::UniqueHandle worker_;
};

// Built at load, before any object can give up a cookie.
ReleaseWorkerState g_state;

// Revokes the cookies and releases the references of the items from batch on that owner
// holds, in batch order, each cleared before it is given up, so that none is given up twice.
void ReleaseItemsOf(DWORD owner, ReleaseItem* batch) noexcept
{
    for (ReleaseItem* item = batch; item; item = item->next) {
        if (item->ownerThreadId != owner) continue;
        if (item->cookie) RevokeCookie(std::exchange(item->cookie, 0));
        if (IUnknown* object = std::exchange(item->object, nullptr)) BaseKF::ReleaseReference(object);
    }
}

// On the owner thread, under the step guard: owns nothing with a destructor. Gives up what
// every item of the batch that this thread owns holds, in batch order. An application's
// message filter could refuse the calls that the revocation makes from a single-threaded
// apartment, so it is taken away for the duration.
void ReleaseOnOwnerThread(ReleaseItem* batch) noexcept
{
    const BaseKF::ApartmentKind apartment = BaseKF::GetApartmentKind();
    IMessageFilter* previous = nullptr;
    if (apartment == BaseKF::ApartmentKind::SingleThreaded || apartment == BaseKF::ApartmentKind::Unknown) {
        CoRegisterMessageFilter(nullptr, &previous);
    }
    ReleaseItemsOf(batch->ownerThreadId, batch);
    if (previous) {
        IMessageFilter* handedBack = nullptr;
        if (SUCCEEDED(CoRegisterMessageFilter(previous, &handedBack)) && handedBack) handedBack->Release();
        previous->Release();
    }
}

// The items of batch (from its first one on) that belong to the first one's owner: given up on
// that thread in one thread call (directly when it is the calling thread), the rest on the
// calling thread when the owner cannot be reached or none is named. A cookie that the step
// revoked is not revoked twice: it may already belong to another registration.
void ReleaseOnOwner(ReleaseItem* batch) noexcept
{
    const DWORD owner = batch->ownerThreadId;
    if (owner) BaseKF::RunStepOnThread(owner, [batch] { ReleaseOnOwnerThread(batch); });
    ReleaseItemsOf(owner, batch);
}

void ReleaseHere(DWORD ownerThreadId, DWORD cookie, IUnknown* object) noexcept
{
    ReleaseItem item{ownerThreadId, cookie, object, nullptr};
    ReleaseOnOwner(&item);
}

// Appends the items that reach the port while they keep coming (the gathering above) to the
// batch that ends at tail, up to a stop packet. True when a stop packet was taken.
bool TakeWaiting(HANDLE port, ReleaseItem* tail) noexcept
{
    OVERLAPPED_ENTRY entries[64];
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        ULONG taken = 0;
        const DWORD pause = GetTickCount64() - start < kGatherLimitMilliseconds ? kGatherPauseMilliseconds : 0;
        if (!GetQueuedCompletionStatusEx(port, entries, 64, &taken, pause, FALSE)) return false;
        bool stop = false;
        for (ULONG i = 0; i < taken; ++i) {
            OVERLAPPED* overlapped = entries[i].lpOverlapped;
            if (overlapped != kStopPacket) {
                tail = tail->next = reinterpret_cast<ReleaseItem*>(overlapped);
            } else if (!stop) {
                stop = true;
            } else {
                // The stop of a later worker on the same port: it is that worker's to take.
                PostQueuedCompletionStatus(port, 0, 0, kStopPacket);
            }
        }
        if (stop) return true;
    }
}

// One thread call per owner thread, owners in the order in which they first appear.
void ReleaseBatch(ReleaseItem* batch) noexcept
{
    for (ReleaseItem* item = batch; item; item = item->next) {
        if (item->cookie || item->object) ReleaseOnOwner(item);
    }
    while (batch) {
        delete std::exchange(batch, batch->next);
        InterlockedDecrement(&g_queued);
    }
}

DWORD WINAPI ReleaseWorkerMain(void* argument)
{
    const WorkerContext context = *static_cast<WorkerContext*>(argument);
    delete static_cast<WorkerContext*>(argument);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool stop = false;
    while (!stop) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        if (!GetQueuedCompletionStatus(context.port, &bytes, &key, &overlapped, INFINITE)) break;
        if (overlapped == kStopPacket) break;
        // Every item waiting now, and those that follow it closely, go in one batch.
        auto* batch = reinterpret_cast<ReleaseItem*>(overlapped);
        stop = TakeWaiting(context.port, batch);
        ReleaseBatch(batch);
    }
    FreeLibraryAndExitThread(context.pinned, 0);
}

}  // namespace

void StartReleaseWorker() noexcept { g_state.Start(); }

void StopReleaseWorker() noexcept { g_state.Stop(); }

bool ReleaseWorkerRunning() noexcept { return g_state.Running(); }

LONG ReleaseQueueLength() noexcept { return InterlockedCompareExchange(&g_queued, 0, 0); }

void QueueRelease(DWORD ownerThreadId, DWORD cookie, IUnknown* object) noexcept
{
    if (cookie || object) g_state.Queue(ownerThreadId, cookie, object);
}

void RevokeCookie(DWORD cookie) noexcept
{
    BaseKF::GitRevokeGuarded(cookie);
}

}  // namespace zpOpenAppHook
