#pragma once
// Test support: a real GUI thread with its own window and message loop, in the apartment the
// test asks for, that can be told to stop pumping and to run code inside its window procedure;
// events and waits with upper bounds, so that a failing test fails instead of hanging; and a
// way to run this test program again as a child process with other switches.

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

#include "base/unique_any.h"

namespace zpTest {

enum class Apartment { None, SingleThreaded, MultiThreaded };

// Upper bound of every wait that should end at once in a passing test.
constexpr DWORD kLongWait = 20000;

class Event {
public:
    Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    HANDLE Get() const { return handle_.Get(); }
    void Set() { SetEvent(handle_.Get()); }
    bool Wait(DWORD milliseconds = kLongWait) const
    {
        return WaitForSingleObject(handle_.Get(), milliseconds) == WAIT_OBJECT_0;
    }

private:
    BaseKF::UniqueHandle handle_;
};

// Polls until the condition holds, at most kLongWait; true when it did.
bool WaitUntil(const std::function<bool()>& condition);

class GuiThread {
public:
    explicit GuiThread(Apartment apartment = Apartment::SingleThreaded);
    ~GuiThread();
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    DWORD Id() const { return id_; }
    HWND Window() const { return window_; }

    // The thread stops retrieving messages until Unblock; returns once it has stopped.
    void Block();
    void Unblock();
    // Runs the function inside the thread's window procedure (a sent message) and returns
    // when it has run.
    void Execute(const std::function<void()>& function);
    // Messages of kPingMessage that the window has handled.
    LONG Pings() const { return pings_; }
    static constexpr UINT kPingMessage = WM_APP + 1;

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run(Apartment apartment);

    DWORD id_ = 0;
    HWND window_ = nullptr;
    Event ready_;
    Event blocked_;
    Event unblock_;
    volatile LONG pings_ = 0;
    std::thread thread_;
};

// Runs this test program again with --gtest_filter=filter (disabled tests included) and the
// extra arguments; the child's exit code, or -1 when it could not run or did not end in time.
int RunThisProgram(const std::wstring& filter, const std::wstring& extraArguments);

// The directory of this test program, with a trailing backslash.
std::wstring ProgramDirectory();

}  // namespace zpTest
