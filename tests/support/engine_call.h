#pragma once
// One call made on an engine thread of its own (a thread of the multithreaded apartment, as
// the engine's are), so that a test can tell how long it takes and let a held call go.

#include <windows.h>
#include <objbase.h>

#include <functional>
#include <thread>

#include "base/unique_any.h"

namespace zpTest {

class EngineCall {
public:
    explicit EngineCall(std::function<HRESULT()> call)
        : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this, call = std::move(call)] {
              CoInitializeEx(nullptr, COINIT_MULTITHREADED);
              result_ = call();
              CoUninitialize();
              SetEvent(done_.Get());
          })
    {
    }
    // Waits for the call to return.
    ~EngineCall() { thread_.join(); }
    EngineCall(const EngineCall&) = delete;
    EngineCall& operator=(const EngineCall&) = delete;

    // True when the call has returned within the milliseconds.
    bool Wait(DWORD milliseconds) const { return WaitForSingleObject(done_.Get(), milliseconds) == WAIT_OBJECT_0; }
    // The call's result once Wait has seen it return.
    HRESULT Result() const { return result_; }

private:
    const BaseKF::UniqueHandle done_;
    HRESULT result_ = E_UNEXPECTED;  // written by the call's thread before done_ is set
    std::thread thread_;
};

}  // namespace zpTest
