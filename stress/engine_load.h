#pragma once
// The engine's load: threads of their own (multithreaded apartment, as the engine's) that
// walk the churning windows through the tree module and read what the engine reads of each
// item: Exists, identification, geometry, the script object's role members and the list,
// combo box and tab list drivers. A failure is an expected answer under churn (the element
// went); a wrong answer is one that no element could give.

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "stress/session.h"

namespace zpStress {

struct LoadFigures {
    std::atomic<long long> calls{0};
    std::atomic<long long> failures{0};
    std::atomic<long long> wrongAnswers{0};
    std::atomic<long long> items{0};
    // The first wrong answer seen, for the report. Written once, by the thread that counts it first.
    std::wstring firstWrong;
    std::atomic<bool> wrongNoted{false};

    void Wrong(const std::wstring& what);
};

// Where a load thread gets its module and windows from, each round, and what it reads.
struct LoadSource {
    std::function<TreeModule()> tree;
    std::function<std::vector<HWND>()> windows;
    // The script objects' role members and the drivers: these call the element through the
    // global interface table from the engine thread, so a window whose thread ends under such a
    // call holds the calling thread for good under Wine; the load leaves them out where windows
    // are remade.
    bool scriptMembers = true;
};

// Walks every window of the source, below each window's item to depth levels, once; with
// stop, ends early (between items) once it is set.
void WalkOnce(const LoadSource& source, int depth, LoadFigures& figures, const std::atomic<bool>* stop = nullptr);

// Threads that call WalkOnce over and over until Stop.
class LoadThreads {
public:
    LoadThreads(int count, LoadSource source, int depth, LoadFigures& figures);
    ~LoadThreads();
    LoadThreads(const LoadThreads&) = delete;
    LoadThreads& operator=(const LoadThreads&) = delete;

    // Asks the threads to end (each after the item it reads) and waits for them up to
    // timeoutMs; the threads still running then.
    int Stop(DWORD timeoutMs);

private:
    static DWORD WINAPI Main(void* self);

    LoadSource source_;
    int depth_;
    LoadFigures& figures_;
    std::atomic<bool> stop_{false};
    std::vector<HANDLE> threads_;
};

}  // namespace zpStress
