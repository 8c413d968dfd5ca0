/*
 * A worker thread samples the process about once a second and appends each sample to a list under
 * a lock; finishing signals the thread, waits for it to end, and only then fits a straight line to
 * each figure over the samples past the warm-up. Where the usual query for private bytes or
 * handles gives 0, a second source is asked. The sample times come from one process-wide clock,
 * which the constructor starts before the thread can read it.
 */
#include "stress/process_sampler.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <chrono>
#include <vector>

#include "fixtures/heap_usage.h"

namespace zpStress {
namespace {

// GetProcessHandleCount reads 0 under Wine (its ProcessHandleCount query answers 0 with
// success); the system's handle table, which Wine keeps in its server, lists this process's
// handles there as on Windows.
double HandlesInSystemTable()
{
    using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
    // The table starts at 64 KiB and doubles while the query reports a length mismatch. Ten
    // doublings reach this limit of 64 MiB, where the loop gives up and the status check below
    // returns 0.
    constexpr size_t kLargestTable = 64 << 20;
    struct Entry {
        ULONG ownerProcess;
        BYTE objectType;
        BYTE flags;
        USHORT value;
        void* object;
        ULONG access;
    };
    static const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    std::vector<char> table(1 << 16);
    LONG status;
    while ((status = query(kSystemHandleInformation, table.data(), static_cast<ULONG>(table.size()), nullptr)) ==
               kLengthMismatch &&
           table.size() < kLargestTable)
        table.resize(table.size() * 2);
    if (status != 0) return 0;
    const ULONG count = *reinterpret_cast<const ULONG*>(table.data());
    // The entries hold a pointer, so they start at pointer alignment: in a 64-bit process the
    // four-byte count is followed by four bytes of padding, and the first entry is at offset 8.
    const auto* entries = reinterpret_cast<const Entry*>(table.data() + sizeof(ULONG_PTR));
    // Bounds the loop by the buffer as well as by the reported count, so that no entry is read
    // past the end of the table.
    const size_t fits = (table.size() - sizeof(ULONG_PTR)) / sizeof(Entry);
    const DWORD self = GetCurrentProcessId();
    double handles = 0;
    for (size_t i = 0; i < count && i < fits; ++i)
        if (entries[i].ownerProcess == self) ++handles;
    return handles;
}

// The snapshot covers the threads of the whole system whatever process id is passed, hence the
// filter on the owner. The sampler's own thread is counted too; as a constant it shifts the level
// but not the slope.
double Threads()
{
    BaseKF::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot || snapshot.Get() == INVALID_HANDLE_VALUE) return 0;
    // Thread32First fails unless the structure's size is set beforehand.
    THREADENTRY32 entry = {sizeof entry};
    const DWORD self = GetCurrentProcessId();
    double threads = 0;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry))
        if (entry.th32OwnerProcessID == self) ++threads;
    return threads;
}

// Least squares slope of value over seconds.
template <class Value>
double Slope(const std::vector<ProcessSample>& samples, Value value)
{
    // For the points (0, 10), (1, 12), (2, 14) the sums are 3, 36, 40 and 5, the divisor is 3 * 5
    // - 3 * 3 = 6, and the slope is (3 * 40 - 3 * 36) / 6 = 2 per second. Fewer than two samples
    // give 0, as do samples that all have the same time, where the divisor is 0.
    const double n = static_cast<double>(samples.size());
    if (n < 2) return 0;
    double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (const ProcessSample& s : samples) {
        const double y = value(s);
        sumX += s.seconds;
        sumY += y;
        sumXY += s.seconds * y;
        sumXX += s.seconds * s.seconds;
    }
    const double divisor = n * sumXX - sumX * sumX;
    return divisor == 0 ? 0 : (n * sumXY - sumX * sumY) / divisor;
}

double SecondsSinceStart()
{
    // Set by the first call in the process and shared by all samplers, so a later sampler's first
    // sample need not be near 0.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

ProcessSample SampleProcess(double seconds)
{
    ProcessSample sample;
    sample.seconds = seconds;
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
        sample.privateBytes = static_cast<double>(memory.PrivateUsage);
    // Also covers a failed query, which leaves the field at its initial 0.
    if (sample.privateBytes == 0) sample.privateBytes = zpFixtures::CommittedPrivateBytes();
    sample.heapBytesInUse = zpFixtures::HeapBytesInUse();
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles)) sample.handles = handles;
    if (sample.handles == 0) sample.handles = HandlesInSystemTable();
    sample.threads = Threads();
    return sample;
}

ProcessSampler::ProcessSampler()
{
    SecondsSinceStart();
    thread_.Reset(CreateThread(nullptr, 0, Main, this, 0, nullptr));
}

// Joins the thread before the members it uses go away. After an earlier Finish this is harmless:
// the event stays set and the thread handle is already empty, so there is no second wait.
ProcessSampler::~ProcessSampler() { Finish(0); }

Slopes ProcessSampler::Finish(double warmUpSeconds)
{
    SetEvent(stop_.Get());
    if (thread_) WaitForSingleObject(thread_.Get(), INFINITE);
    thread_.Reset();
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<ProcessSample> kept;
    // The warm-up counts from the first sample, not from the clock's zero: with a first sample at
    // 2 s and a warm-up of 10 s, samples from 12 s on are kept.
    const double from = samples_.empty() ? 0 : samples_.front().seconds + warmUpSeconds;
    for (const ProcessSample& s : samples_)
        if (s.seconds >= from) kept.push_back(s);
    Slopes slopes;
    slopes.samples = kept.size();
    slopes.privateBytesPerSecond = Slope(kept, [](const ProcessSample& s) { return s.privateBytes; });
    slopes.heapBytesInUsePerSecond = Slope(kept, [](const ProcessSample& s) { return s.heapBytesInUse; });
    slopes.handlesPerSecond = Slope(kept, [](const ProcessSample& s) { return s.handles; });
    slopes.threadsPerSecond = Slope(kept, [](const ProcessSample& s) { return s.threads; });
    return slopes;
}

ProcessSample ProcessSampler::Last() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return samples_.empty() ? ProcessSample{} : samples_.back();
}

DWORD WINAPI ProcessSampler::Main(void* argument)
{
    auto& self = *static_cast<ProcessSampler*>(argument);
    // Samples before the first wait, so even a sampler stopped at once gets a sample if its thread
    // started.
    do {
        // Taken before the lock, so a slow reading does not hold up Last. The guard ends with the
        // loop body, so the lock is not held during the wait either.
        const ProcessSample sample = SampleProcess(SecondsSinceStart());
        std::lock_guard<std::mutex> guard(self.lock_);
        self.samples_.push_back(sample);
    } while (WaitForSingleObject(self.stop_.Get(), 1000) == WAIT_TIMEOUT);
    return 0;
}

}  // namespace zpStress
