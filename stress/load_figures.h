#pragma once
// What the engine threads of a load count: calls made, failures (an expected answer under
// churn: the element or window went), wrong answers (answers that no element could give) and
// items read.

#include <atomic>
#include <string>

#include <windows.h>

namespace zpStress {

struct LoadFigures {
    std::atomic<long long> calls{0};
    std::atomic<long long> failures{0};
    std::atomic<long long> wrongAnswers{0};
    std::atomic<long long> items{0};
    // The first wrong answer seen, for the report. Written once, by the thread that counts it first.
    std::wstring firstWrong;
    std::atomic<bool> wrongNoted{false};

    void Wrong(const std::wstring& what)
    {
        ++wrongAnswers;
        if (!wrongNoted.exchange(true)) firstWrong = what;
    }
};

// One load thread's view of the figures, and of whether it is asked to stop.
class Counter {
public:
    Counter(LoadFigures& figures, const std::atomic<bool>* stop) : figures_(figures), stop_(stop) {}
    bool Stopping() const noexcept { return stop_ && *stop_; }
    // Counts a call; true when it succeeded.
    bool Ok(HRESULT hr)
    {
        ++figures_.calls;
        if (FAILED(hr)) ++figures_.failures;
        return SUCCEEDED(hr);
    }
    bool Ok(bool answered) { return Ok(answered ? S_OK : E_FAIL); }
    void Item() { ++figures_.items; }
    void Wrong(const std::wstring& what) { figures_.Wrong(what); }

private:
    LoadFigures& figures_;
    const std::atomic<bool>* stop_;
};

}  // namespace zpStress
