#pragma once
// Test support: a thread with its own COM apartment (single-threaded or multithreaded) that
// runs closures handed to it and, for a single-threaded apartment, pumps the messages through
// which COM delivers calls from other apartments.

#include <windows.h>
#include <objbase.h>

#include <functional>
#include <thread>

class ApartmentThread {
public:
    enum class Kind { SingleThreaded, MultiThreaded };

    explicit ApartmentThread(Kind kind) : kind_(kind)
    {
        ready_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        thread_ = std::thread([this] { Loop(); });
        WaitForSingleObject(ready_, INFINITE);
    }
    ~ApartmentThread()
    {
        PostThreadMessageW(id_, WM_QUIT, 0, 0);
        thread_.join();
        CloseHandle(ready_);
        CloseHandle(done_);
    }
    ApartmentThread(const ApartmentThread&) = delete;
    ApartmentThread& operator=(const ApartmentThread&) = delete;

    DWORD Id() const { return id_; }

    // Runs task on the thread and waits for it. The caller must not be a single-threaded
    // apartment that the task calls back into.
    void Run(std::function<void()> task)
    {
        task_ = std::move(task);
        PostThreadMessageW(id_, kRunMessage, 0, 0);
        WaitForSingleObject(done_, INFINITE);
    }

private:
    static constexpr UINT kRunMessage = WM_APP + 1;

    void Loop()
    {
        CoInitializeEx(nullptr, kind_ == Kind::SingleThreaded ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        id_ = GetCurrentThreadId();
        SetEvent(ready_);
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.hwnd == nullptr && msg.message == kRunMessage) {
                task_();
                task_ = nullptr;
                SetEvent(done_);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        CoUninitialize();
    }

    Kind kind_;
    HANDLE ready_ = nullptr;
    HANDLE done_ = nullptr;
    DWORD id_ = 0;
    std::function<void()> task_;  // written by the caller of Run, read by the thread while Run waits
    std::thread thread_;
};
