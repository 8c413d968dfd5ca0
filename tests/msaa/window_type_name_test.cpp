// Tests the refinement of window items' type names from real windows' styles, including the
// order in which the styles are tested. Does not test window items themselves.

#include <gtest/gtest.h>

#include <string>

#include "base/unique_any.h"
#include "msaa/window_type_name.h"

using namespace zpMSAA;

namespace {

using BaseKF::UniqueWindow;

// Creates hidden STATIC windows with chosen styles and compares the name and plain-popup flag that
// MSAAGetWindowTypeName reports for their handles with expected values. A table of style
// combinations is run from both Panel and Client, a separate case builds a real MDI child, and the
// last one passes names that must come back unchanged. Parents are declared before their children,
// so the children's owners are destroyed first.
UniqueWindow MakeWindow(DWORD exStyle, DWORD style, HWND parent = nullptr)
{
    return UniqueWindow(CreateWindowExW(exStyle, L"STATIC", L"w", style, 0, 0, 50, 50, parent, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
}

struct Row {
    const char* label;
    DWORD exStyle;
    DWORD style;
    // Must be true where style has WS_CHILD, since CreateWindowExW fails for a child window
    // without a parent.
    bool child;
    const wchar_t* typeName;
    bool plainPopup;
};

constexpr DWORD kPopupFrame = WS_POPUP | WS_BORDER | WS_SYSMENU;

// Rows that match several styles fix the order of the tests: the second has the modal frame, tool
// window and popup frame bits together and expects Dialog, so the modal frame wins.
constexpr Row kRows[] = {
    {"modal frame", WS_EX_DLGMODALFRAME, WS_OVERLAPPEDWINDOW, false, L"Dialog", false},
    {"modal frame before tool window", WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW, kPopupFrame, false, L"Dialog", false},
    {"tool window", WS_EX_TOOLWINDOW, WS_OVERLAPPEDWINDOW, false, L"ToolWindow", false},
    {"tool window before popup frame", WS_EX_TOOLWINDOW, kPopupFrame, false, L"ToolWindow", false},
    {"popup with border and system menu", 0, kPopupFrame, false, L"Popup", false},
    {"popup with border only", 0, WS_POPUP | WS_BORDER, false, L"Panel", true},
    {"plain popup", 0, WS_POPUP, false, L"Panel", true},
    {"top-level window", 0, WS_OVERLAPPEDWINDOW, false, L"Form", false},
    {"child window", 0, WS_CHILD, true, L"Panel", false},
    {"child tool window", WS_EX_TOOLWINDOW, WS_CHILD, true, L"ToolWindow", false},
};

TEST(WindowTypeName, RefinedFromStylesInOrder)
{
    const UniqueWindow parent = MakeWindow(0, WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(parent);
    for (const Row& row : kRows) {
        for (const wchar_t* tableTypeName : {L"Panel", L"Client"}) {
            SCOPED_TRACE(testing::Message() << row.label << ", from " << tableTypeName);
            const UniqueWindow window = MakeWindow(row.exStyle, row.style, row.child ? parent.Get() : nullptr);
            ASSERT_TRUE(window);
            // Starts as the opposite of the expected value, so a call that leaves the flag
            // unwritten fails.
            bool plainPopup = !row.plainPopup;
            EXPECT_EQ(std::wstring(MSAAGetWindowTypeName(tableTypeName, window.Get(), &plainPopup)), row.typeName);
            EXPECT_EQ(plainPopup, row.plainPopup);
        }
    }
}

TEST(WindowTypeName, MdiChildIsAnMdiWindow)
{
    const UniqueWindow frame = MakeWindow(0, WS_OVERLAPPEDWINDOW);
    // The MDICLIENT class takes this structure through the last creation parameter.
    CLIENTCREATESTRUCT client = {};
    const UniqueWindow mdiClient(CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD, 0, 0, 100, 100, frame.Get(),
                                                 nullptr, GetModuleHandleW(nullptr), &client));
    ASSERT_TRUE(mdiClient);
    const UniqueWindow child(CreateMDIWindowW(L"STATIC", L"doc", 0, 0, 0, 50, 50, mdiClient.Get(),
                                              GetModuleHandleW(nullptr), 0));
    ASSERT_TRUE(child);
    // Confirms the premise: CreateMDIWindowW adds this style itself, and MDIWindow is expected
    // because of it.
    ASSERT_TRUE(GetWindowLongW(child.Get(), GWL_EXSTYLE) & WS_EX_MDICHILD);
    EXPECT_EQ(std::wstring(MSAAGetWindowTypeName(L"Panel", child.Get())), L"MDIWindow");
}

TEST(WindowTypeName, OtherTypeNamesAreKept)
{
    const UniqueWindow window = MakeWindow(WS_EX_DLGMODALFRAME, WS_POPUP);
    ASSERT_TRUE(window);
    // The window's modal frame would turn Panel into Dialog; lowercase panel stays, so the match
    // is case-sensitive.
    for (const wchar_t* typeName : {L"Button", L"Dialog", L"panel", L""}) {
        SCOPED_TRACE(testing::Message() << "\"" << typeName << "\"");
        bool plainPopup = true;
        EXPECT_EQ(std::wstring(MSAAGetWindowTypeName(typeName, window.Get(), &plainPopup)), typeName);
        EXPECT_FALSE(plainPopup);
    }
}

}  // namespace
