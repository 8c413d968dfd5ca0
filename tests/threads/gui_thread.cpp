/*
 * Runs a window and its message loop on a thread of its own, so that tests have a real GUI thread
 * to work against, and starts the test program again as a child process. Callers steer the thread
 * through private window messages: blocking and quitting are posted, while a function to run is
 * sent, so that its caller waits for it. Run stores the thread id and the window before it sets
 * ready_, which the constructor waits for.
 */
#include "tests/threads/gui_thread.h"

#include <objbase.h>

namespace zpTest {
namespace {

constexpr UINT kBlockMessage = WM_APP + 2;
constexpr UINT kExecuteMessage = WM_APP + 3;
constexpr UINT kQuitMessage = WM_APP + 4;
constexpr wchar_t kClassName[] = L"zpTestGuiThread";

}  // namespace

bool WaitUntil(const std::function<bool()>& condition)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        // Unsigned subtraction stays right when the tick count wraps to 0. The condition is tested
        // before the time, so it is tried at least once.
        if (GetTickCount() - start > kLongWait) return false;
        Sleep(1);
    }
    return true;
}

GuiThread::GuiThread(Apartment apartment)
{
    thread_ = std::thread([this, apartment] { Run(apartment); });
    ready_.Wait();
}

GuiThread::~GuiThread()
{
    // A thread still held by Block would not fetch the quit message, and join would wait forever.
    unblock_.Set();
    if (window_) PostMessageW(window_, kQuitMessage, 0, 0);
    thread_.join();
}

void GuiThread::Block()
{
    PostMessageW(window_, kBlockMessage, 0, 0);
    blocked_.Wait();
}

void GuiThread::Unblock()
{
    unblock_.Set();
}

void GuiThread::Execute(const std::function<void()>& function)
{
    SendMessageW(window_, kExecuteMessage, 0, reinterpret_cast<LPARAM>(&function));
}

LRESULT CALLBACK GuiThread::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages sent during CreateWindowExW, before Run stores the pointer; those take the
    // default branch, which does not use it.
    auto* self = reinterpret_cast<GuiThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case kPingMessage:
        InterlockedIncrement(&self->pings_);
        return 1;
    case kBlockMessage:
        // The event is manual-reset, so an earlier Unblock leaves it set and would end this wait
        // at once. It is cleared before blocked_ is set, so that an Unblock made after that signal
        // is not lost.
        ResetEvent(self->unblock_.Get());
        self->blocked_.Set();
        WaitForSingleObject(self->unblock_.Get(), INFINITE);
        ResetEvent(self->blocked_.Get());
        return 0;
    case kExecuteMessage:
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    case kQuitMessage:
        // Windows lets a window be destroyed by its own thread alone, which is why the destructor
        // posts a message instead.
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void GuiThread::Run(Apartment apartment)
{
    if (apartment != Apartment::None) {
        CoInitializeEx(nullptr, apartment == Apartment::SingleThreaded ? COINIT_APARTMENTTHREADED
                                                                       : COINIT_MULTITHREADED);
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
    id_ = GetCurrentThreadId();
    window_ = CreateWindowExW(0, kClassName, L"gui thread", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Makes sure the thread has its message queue before anyone posts to it.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    ready_.Set();
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (apartment != Apartment::None) CoUninitialize();
}

std::wstring ProgramDirectory()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring directory(path);
    // Without a backslash find_last_of gives npos, and npos + 1 is 0, so the result is empty.
    return directory.substr(0, directory.find_last_of(L'\\') + 1);
}

int RunThisProgram(const std::wstring& filter, const std::wstring& extraArguments)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                               filter + L" " + extraArguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    BaseKF::UniqueHandle processHandle(process.hProcess);
    BaseKF::UniqueHandle threadHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        return -1;
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    return static_cast<int>(exitCode);
}

}  // namespace zpTest
