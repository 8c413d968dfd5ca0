// The accounting product's extra exports (see plugin/accounting.h).

#include <windows.h>

#include <cstring>

#include "plugin/accounting.h"


namespace {

using PostFunction = BOOL(WINAPI*)(HANDLE, DWORD, ULONG_PTR, LPOVERLAPPED);

// The address the import slot held before the redirect. PostOrFail forwards to it, so it has to be
// stored before the slot changes.
PostFunction g_systemPost = nullptr;
volatile LONG g_postFailuresLeft = 0;
INIT_ONCE g_postRedirectOnce = INIT_ONCE_STATIC_INIT;

BOOL WINAPI PostOrFail(HANDLE port, DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped)
{
    // Each failing call takes exactly one from the count. With 2 left and two threads racing, one
    // turns 2 into 1; the other's compare fails, it reads 1 and turns that into 0. Both calls fail
    // and the next one reaches the system.
    for (LONG left = g_postFailuresLeft; left > 0; left = g_postFailuresLeft) {
        if (InterlockedCompareExchange(&g_postFailuresLeft, left - 1, left) == left) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
    }
    return g_systemPost(port, bytes, key, overlapped);
}

// This module's import slot for the named function of kernel32; null when it imports none.
void** ImportSlot(const char* function)
{
    HMODULE self = nullptr;
    // Looks the module up by an address inside it, so the file's name does not matter, and takes
    // no reference that would have to be released.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ImportSlot), &self)) {
        return nullptr;
    }
    auto* const base = reinterpret_cast<BYTE*>(self);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name; ++library) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + library->Name), "kernel32.dll") != 0) continue;
        // The two arrays run in parallel: the first keeps the names, the second holds the
        // addresses that the loader filled in. Both must advance together.
        auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            // An import by ordinal has no name record to compare.
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                return reinterpret_cast<void**>(&slot->u1.Function);
            }
        }
    }
    return nullptr;
}

// Points the module's import of PostQueuedCompletionStatus at PostOrFail, once.
BOOL CALLBACK RedirectPosts(PINIT_ONCE, PVOID, PVOID*)
{
    void** slot = ImportSlot("PostQueuedCompletionStatus");
    DWORD protection = 0;
    // The slot's page may be read-only, so it is made writable for the exchange and its former
    // protection is put back.
    if (!slot || !VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return FALSE;
    g_systemPost = reinterpret_cast<PostFunction>(*slot);
    *slot = reinterpret_cast<void*>(&PostOrFail);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return TRUE;
}

}  // namespace

extern "C" HRESULT __stdcall ZpReadAccounting(ZpAccounting* out) { return zpMSAAHook::ReadAccounting(out); }

extern "C" LONG __stdcall ZpFailCompletionPosts(LONG count)
{
    // When RedirectPosts fails, the one-time initialisation stays open and the next call tries
    // again.
    if (!InitOnceExecuteOnce(&g_postRedirectOnce, RedirectPosts, nullptr, nullptr)) return -1;
    // A negative count acts as 0, which cancels what is pending: after a count of 3 and one failed
    // post, a call with 0 answers 2.
    return InterlockedExchange(&g_postFailuresLeft, count > 0 ? count : 0);
}
