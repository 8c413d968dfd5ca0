#pragma once
// A critical section and its scoped lock. Never hold one while calling a foreign object or
// waiting for another thread.

#include <windows.h>

namespace BaseKF {

class CriticalSection {
public:
    // Without the debug information block that the system would otherwise allocate for each
    // one: every COM object has a critical section, and a listing makes thousands of objects.
    CriticalSection() noexcept { InitializeCriticalSectionEx(&cs_, 0, CRITICAL_SECTION_NO_DEBUG_INFO); }
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() noexcept { EnterCriticalSection(&cs_); }
    void Leave() noexcept { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

class CsLock {
public:
    explicit CsLock(CriticalSection& cs) noexcept : cs_(cs) { cs_.Enter(); }
    ~CsLock() { cs_.Leave(); }
    CsLock(const CsLock&) = delete;
    CsLock& operator=(const CsLock&) = delete;

private:
    CriticalSection& cs_;
};

}  // namespace BaseKF
