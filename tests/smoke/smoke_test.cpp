/*
 * Checks that a window can be created and a thread run.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <thread>
TEST(Smoke, WindowAndThread)
{
    HWND w = CreateWindowW(L"STATIC", L"x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    DestroyWindow(w);
    int v = 0;
    std::thread t([&] { v = 1; });
    // Orders the thread's write to v before the read.
    t.join();
    EXPECT_EQ(v, 1);
}
