// A page tab's transparency test where a window of another process lies over the tab: that
// window holds none of this process's elements, so the tab is covered, and the answer comes at
// once. The cover window is served by this test program run again as a child process.

#include "tests/tree/tree_test_support.h"

#include <cwchar>
#include <string>
#include <thread>

#include "base/unique_any.h"
#include "tests/support/this_program.h"

using namespace zpTest;
using zpFixtures::Element;

namespace {

constexpr wchar_t kParentSwitch[] = L"--cover-for=";

std::wstring EventName(const wchar_t* what, DWORD parent)
{
    return std::wstring(L"zpPageTabCover") + what + std::to_wstring(parent);
}

}  // namespace

// In a child process: a topmost window over the parent's tab, pumping until the parent is done.
TEST(PageTabCoverChild, DISABLED_ServeTheCoverWindow)
{
    const wchar_t* parentSwitch = std::wcsstr(GetCommandLineW(), kParentSwitch);
    ASSERT_NE(parentSwitch, nullptr);
    const DWORD parent = std::wcstoul(parentSwitch + std::wcslen(kParentSwitch), nullptr, 10);
    BaseKF::UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, EventName(L"Ready", parent).c_str()));
    BaseKF::UniqueHandle done(OpenEventW(SYNCHRONIZE, FALSE, EventName(L"Done", parent).c_str()));
    ASSERT_TRUE(ready && done);
    BaseKF::UniqueWindow cover(CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"cover", WS_POPUP | WS_VISIBLE, 100, 100, 200,
                                               100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(cover);
    SetEvent(ready.Get());
    HANDLE waitFor = done.Get();
    while (MsgWaitForMultipleObjects(1, &waitFor, FALSE, zpFixtures::kLongWait, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
}

TEST_F(TreeItemTest, APageTabUnderAWindowOfAnotherProcessIsCovered)
{
    auto tab = Child(ROLE_SYSTEM_PAGETAB, L"Tab", 0);
    tab->Add(Element::Object(ROLE_SYSTEM_PANE, L"label"))->location = zpFixtures::Location{115, 112, 20, 10};
    Serve(Panel({tab}));
    auto root = RootItem();
    const Items children = ChildrenOf(root.Get());
    ASSERT_EQ(children.size(), 1u);
    const auto transparent = children[0].As<IzpObjectControlTransparent>();
    VARIANT_BOOL hit = 7;
    ASSERT_EQ(transparent->IsTransparent(10, 5, &hit), S_OK);
    ASSERT_EQ(hit, VARIANT_TRUE) << "the tab is at the point";

    const DWORD self = GetCurrentProcessId();
    BaseKF::UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, EventName(L"Ready", self).c_str()));
    BaseKF::UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, EventName(L"Done", self).c_str()));
    ASSERT_TRUE(ready && done);
    int childExit = -1;
    std::thread child([&] {
        childExit = RunThisProgram(L"PageTabCoverChild.DISABLED_ServeTheCoverWindow",
                                   kParentSwitch + std::to_wstring(self));
    });
    const bool served = WaitForSingleObject(ready.Get(), zpFixtures::kLongWait) == WAIT_OBJECT_0;
    DWORD owner = 0;
    if (served) GetWindowThreadProcessId(WindowFromPoint(POINT{120, 115}), &owner);
    hit = 7;
    const HRESULT covered = served ? transparent->IsTransparent(10, 5, &hit) : E_UNEXPECTED;
    SetEvent(done.Get());
    child.join();
    ASSERT_TRUE(served) << "the child process showed no window";
    EXPECT_EQ(childExit, 0);
    ASSERT_NE(owner, self) << "the other process's window is at the point";
    EXPECT_EQ(covered, S_OK);
    EXPECT_EQ(hit, VARIANT_FALSE) << "the other process's window is at the point";
}
