// A program for the inspector to inspect from outside, one window of class "zpTestTarget",
// that misbehaves on request:
//   (no argument)          a plain window; ends normally on WM_CLOSE
//   --exit-on-getobject    ends (exit code 7) when someone asks its window for its accessible object
//   --hang                 shows its window, then its GUI thread stops taking messages; the
//                          event "zpTestTargetHung.<process id>" is set once it has stopped
//   --demo                 the inspector's demo application instead (its windows on their own
//                          GUI threads), until the process is ended

#include <windows.h>

#include <string>

#include "tools/demo_dialog.h"

namespace {

bool exitOnGetObject = false;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETOBJECT && exitOnGetObject) ExitProcess(7);
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    const std::wstring mode = commandLine ? commandLine : L"";
    if (mode == L"--demo") {
        const zpInspect::DemoApplication demo(zpInspect::MakeDemoDescription());
        Sleep(INFINITE);
    }
    exitOnGetObject = mode == L"--exit-on-getobject";
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"zpTestTarget";
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"zpTestTarget", L"Test target", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr,
                                  nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    if (mode == L"--hang") {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        const std::wstring name = L"zpTestTargetHung." + std::to_wstring(GetCurrentProcessId());
        CreateEventW(nullptr, TRUE, TRUE, name.c_str());
        Sleep(INFINITE);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
