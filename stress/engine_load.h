#pragma once
// The engine's load: threads of their own (multithreaded apartment, as the engine's) that
// walk the churning windows through the tree module and read what the engine reads of each
// item: Exists, identification, geometry, the script object's role members and the list,
// combo box and tab list drivers. A failure is an expected answer under churn (the element
// went); a wrong answer is one that no element could give.

#include <windows.h>

#include <atomic>
#include <functional>
#include <vector>

#include "base/automation.h"
#include "stress/load_figures.h"
#include "stress/session.h"

namespace zpStress {

// Where a load thread gets its module and windows from, each round, and what it reads.
struct LoadSource {
    std::function<EngineModule()> module;
    std::function<std::vector<HWND>()> windows;
    // Also the script objects' role members and the drivers (slower: a combo box's item
    // rectangle waits for the opened list to settle).
    bool scriptMembers = true;
};

// A property read by name through IDispatch, as a script reads it, with at most one argument.
HRESULT ReadByName(IDispatch* object, const wchar_t* name, BaseKF::ScopedVariant& value,
                   const VARIANT* argument = nullptr);

// Walks every window of the source through the tree module, below each window's item to depth
// levels, once; with stop, ends early (between items) once it is set.
void WalkTreeOnce(const LoadSource& source, int depth, LoadFigures& figures, const std::atomic<bool>* stop = nullptr);

// Threads that each call their round over and over until Stop; a round gets the thread's
// number (0 to count - 1) and the flag that asks it to end early.
class LoadThreads {
public:
    using Round = std::function<void(int thread, const std::atomic<bool>& stop)>;

    LoadThreads(int count, Round round);
    ~LoadThreads();
    LoadThreads(const LoadThreads&) = delete;
    LoadThreads& operator=(const LoadThreads&) = delete;

    // Asks the threads to end (each after the item it reads) and waits for them up to
    // timeoutMs; the threads still running then.
    int Stop(DWORD timeoutMs);

private:
    struct Start {
        LoadThreads* threads;
        int number;
    };
    static DWORD WINAPI Main(void* start);

    Round round_;
    std::atomic<bool> stop_{false};
    std::vector<Start> starts_;
    std::vector<HANDLE> threads_;
};

}  // namespace zpStress
