#include "stress/crash_report.h"

#include <windows.h>
#include <tlhelp32.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "base/unique_any.h"

namespace zpStress {
namespace {

constexpr int kStackWords = 256;
constexpr int kFramesShown = 24;
constexpr DWORD kCrashExitCode = 4;

bool Readable(const void* at, size_t bytes)
{
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(at, &region, sizeof region) != sizeof region || region.State != MEM_COMMIT) return false;
    if (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) return false;
    const char* end = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    return static_cast<const char*>(at) + bytes <= end;
}

// "name+0xoffset" of a code address, or false when no module holds it.
bool Describe(DWORD address, char* text, size_t size)
{
    constexpr DWORD kLowestCode = 0x10000;  // below it no module is mapped
    if (address < kLowestCode) return false;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(address)), &module))
        return false;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    std::snprintf(text, size, "%s+0x%lx", name, static_cast<unsigned long>(address - reinterpret_cast<UINT_PTR>(module)));
    return true;
}

// What a thread's stack held when it was stopped: copied while the thread is suspended (with no
// call that could wait for a lock the thread holds), described once it runs again.
struct StackCopy {
    DWORD thread = 0;
    DWORD eip = 0;
    DWORD words[kStackWords] = {};
    int count = 0;
};

bool CopyStack(DWORD threadId, StackCopy& copy)
{
    BaseKF::UniqueHandle thread(OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, threadId));
    if (!thread || SuspendThread(thread.Get()) == static_cast<DWORD>(-1)) return false;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    const bool read = GetThreadContext(thread.Get(), &context);
    if (read) {
        copy.thread = threadId;
        copy.eip = context.Eip;
        const auto* stack = reinterpret_cast<const DWORD*>(static_cast<UINT_PTR>(context.Esp));
        while (copy.count < kStackWords && Readable(stack + copy.count, sizeof(DWORD))) {
            copy.words[copy.count] = stack[copy.count];
            ++copy.count;
        }
    }
    ResumeThread(thread.Get());
    return read;
}

void PrintStack(const StackCopy& copy)
{
    char place[MAX_PATH + 16];
    if (!Describe(copy.eip, place, sizeof place)) std::snprintf(place, sizeof place, "no module");
    std::fprintf(stderr, "zp_stress: thread %lu at %08lx (%s)\n", copy.thread, copy.eip, place);
    int shown = 0;
    for (int i = 0; i < copy.count && shown < kFramesShown; ++i) {
        if (!Describe(copy.words[i], place, sizeof place)) continue;
        std::fprintf(stderr, "zp_stress:   stack+%03x %s\n", i * 4, place);
        ++shown;
    }
}

void ReportOnAbort(int)
{
    ReportThreads("the process was aborted");
}

LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* exception)
{
    const CONTEXT& context = *exception->ContextRecord;
    char place[MAX_PATH + 16];
    if (!Describe(context.Eip, place, sizeof place)) std::snprintf(place, sizeof place, "no module");
    std::fprintf(stderr, "zp_stress: CRASH: exception %08lx at %08lx (%s) on thread %lu\n",
                 exception->ExceptionRecord->ExceptionCode, context.Eip, place, GetCurrentThreadId());
    // The frame chain first (exact where the code keeps frame pointers), then every word on the
    // stack that points into a module: the return addresses of the calls that led here, and a
    // few stale ones, to be read with the modules' symbol tables.
    auto frame = reinterpret_cast<const DWORD*>(static_cast<UINT_PTR>(context.Ebp));
    for (int depth = 0; depth < kFramesShown && Readable(frame, 2 * sizeof(DWORD)); ++depth) {
        if (Describe(frame[1], place, sizeof place)) std::fprintf(stderr, "zp_stress:   frame %2d %s\n", depth, place);
        const auto* caller = reinterpret_cast<const DWORD*>(static_cast<UINT_PTR>(frame[0]));
        if (caller <= frame) break;
        frame = caller;
    }
    const auto* stack = reinterpret_cast<const DWORD*>(static_cast<UINT_PTR>(context.Esp));
    int shown = 0;
    for (int i = 0; i < kStackWords && shown < kFramesShown && Readable(stack + i, sizeof(DWORD)); ++i) {
        if (!Describe(stack[i], place, sizeof place)) continue;
        std::fprintf(stderr, "zp_stress:   stack+%03x %s\n", i * 4, place);
        ++shown;
    }
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void ReportCrashes()
{
    SetUnhandledExceptionFilter(ReportAndEnd);
    std::signal(SIGABRT, ReportOnAbort);
}

void ReportThreads(const char* why) noexcept
{
    std::fprintf(stderr, "zp_stress: %s; where every other thread is:\n", why);
    BaseKF::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot || snapshot.Get() == INVALID_HANDLE_VALUE) return;
    std::vector<DWORD> threads;
    THREADENTRY32 entry = {sizeof entry};
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId())
            threads.push_back(entry.th32ThreadID);
    }
    static StackCopy copy;  // one at a time: this runs once, on the way out
    for (DWORD thread : threads) {
        copy = StackCopy{};
        if (CopyStack(thread, copy)) PrintStack(copy);
    }
    std::fflush(stderr);
}

}  // namespace zpStress
