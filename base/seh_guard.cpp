#include "base/seh_guard.h"

#include <windows.h>
#include <winternl.h>

namespace BaseKF {
namespace {

// One link of the thread's exception chain, on the stack of RunGuarded. The first two
// fields are the system's EXCEPTION_REGISTRATION_RECORD.
struct GuardRecord {
    GuardRecord* next;
    void* handler;
    void* resume[5];  // __builtin_setjmp buffer
};

// The calling thread's information block, read from the FS segment as NtCurrentTeb does (the
// platform's inline reader trips the compiler's bounds check).
NT_TIB* ThreadInformation() noexcept
{
    NT_TIB* tib = nullptr;
    asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
    return tib;
}

bool IsErrorSeverity(DWORD code) noexcept { return (code & 0xC0000000u) == 0xC0000000u; }

extern "C" EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT*, void*)
{
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (!IsErrorSeverity(record->ExceptionCode)) return ExceptionContinueSearch;
    auto* guard = static_cast<GuardRecord*>(establisher);
    // Lets the frames above the guard run their termination handlers and unlinks them.
    RtlUnwind(guard, nullptr, record, nullptr);
    __builtin_longjmp(guard->resume, 1);
}

// Kept out of line: __builtin_longjmp must come from another function than the setjmp.
__attribute__((noinline)) bool CallWithGuard(GuardRecord& guard, GuardedFunction function, void* argument) noexcept
{
    NT_TIB* tib = ThreadInformation();
    guard.next = reinterpret_cast<GuardRecord*>(tib->ExceptionList);
    guard.handler = reinterpret_cast<void*>(&GuardHandler);
    if (__builtin_setjmp(guard.resume) != 0) {
        tib = ThreadInformation();
        tib->ExceptionList = reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(guard.next);
        return false;
    }
    tib->ExceptionList = reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(&guard);
    // The barriers keep the compiler from moving the chain updates across the call.
    asm volatile("" ::: "memory");
    bool returned = true;
    try {
        function(argument);
    } catch (...) {
        returned = false;
    }
    asm volatile("" ::: "memory");
    tib->ExceptionList = reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(guard.next);
    return returned;
}

}  // namespace

bool RunGuarded(GuardedFunction function, void* argument) noexcept
{
    if (!function) return true;
    GuardRecord guard{};
    return CallWithGuard(guard, function, argument);
}

}  // namespace BaseKF
