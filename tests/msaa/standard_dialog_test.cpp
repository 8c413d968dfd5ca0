// Tests the access layer on the system's own accessibility proxies: a dialog of standard
// windows (buttons, an edit, a list box) whose providers nobody here wrote, asked from the
// engine's thread. Not tested: what the proxies answer beyond what the layer reads.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/standard_dialog.h"
#include "msaa/children.h"
#include "msaa/guarded_reads.h"
#include "msaa/window_accessibles.h"
#include "tests/msaa/apartment_fixtures.h"

using namespace zpTest;

using namespace zpMSAA;

namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::StandardDialog;

// Asks the system's proxies for a real dialog and its controls, and checks what the access layer
// makes of the answers. The tests go from a window handle to its window and client objects, then
// on to the child windows, and compare with what the window functions report for the same handles.
// They share one dialog and must leave it unchanged for each other. NameOf ignores whether the
// read succeeded, so a test sees just the text that was left in the string.
std::wstring NameOf(IAccessible* object)
{
    UniqueBstr name;
    MSAAGetName(object, CHILDID_SELF, name);
    return name.Str();
}

// One dialog for the suite: a framed window takes the display driver seconds to take down.
class StandardWindows : public EngineThreadTest {
protected:
    static void SetUpTestSuite() { dialog_ = std::make_unique<StandardDialog>(); }
    // Destroys the dialog when the suite ends; otherwise it would live on until static destruction
    // at program exit.
    static void TearDownTestSuite() { dialog_.reset(); }

    static std::unique_ptr<StandardDialog> dialog_;
};

std::unique_ptr<StandardDialog> StandardWindows::dialog_;

TEST_F(StandardWindows, FramedDialogKeepsItsWindowObjectAndOffersTheClient)
{
    ComPtr<IAccessible> primary;
    ComPtr<IAccessible> client;
    ASSERT_TRUE(MSAAGetWindowAccessibles(dialog_->Hwnd(), primary, &client));
    ASSERT_TRUE(primary);
    ASSERT_TRUE(client);
    HWND primaryWindow = nullptr;
    // Mapping the object back to a handle shows that it belongs to the dialog itself and not to
    // one of its controls.
    EXPECT_EQ(WindowFromAccessibleObject(primary.Get(), &primaryWindow), S_OK);
    EXPECT_EQ(primaryWindow, dialog_->Hwnd());
    EXPECT_EQ(MSAAGetRole(CHILDID_SELF, client.Get()), ROLE_SYSTEM_CLIENT);
    EXPECT_EQ(NameOf(client.Get()), L"Standard dialog");
}

TEST_F(StandardWindows, ClientListsTheChildWindows)
{
    ComPtr<IAccessible> primary;
    ComPtr<IAccessible> client;
    ASSERT_TRUE(MSAAGetWindowAccessibles(dialog_->Hwnd(), primary, &client));
    ASSERT_TRUE(client);
    std::vector<ScopedVariant> entries;
    MSAAGetChildren(client.Get(), entries);
    std::set<HWND> listed;
    for (const ScopedVariant& entry : entries) {
        ComPtr<IAccessible> child;
        // Starts at a value other than CHILDID_SELF, so the check below fails if the call leaves
        // it unwritten.
        LONG childId = -1;
        ASSERT_TRUE(MSAAResolveChildEntry(client.Get(), entry.Get(), true, child, childId));
        EXPECT_EQ(childId, CHILDID_SELF);
        HWND window = nullptr;
        EXPECT_EQ(WindowFromAccessibleObject(child.Get(), &window), S_OK);
        // A set makes the order of the children irrelevant, and comparing it whole also reveals a
        // window that should not be listed.
        listed.insert(window);
    }
    const std::set<HWND> expected = {dialog_->OkButton(), dialog_->CancelButton(), dialog_->Edit(), dialog_->ListBox()};
    EXPECT_EQ(listed, expected);

    // The proxies' window objects report nothing about themselves, so they are one element.
    std::vector<CMSAAElementRef> collected;
    UniqueBstr signature;
    // Each of the four children yields the identity "0,", having role 0 and no name, child id or
    // position. Equal identities are collected once, so one element is left, and the signature is
    // its identity and a line break.
    EXPECT_TRUE(MSAACollectChildren({CMSAAElementRef(client.Get(), CHILDID_SELF)}, collected, &signature));
    EXPECT_EQ(collected.size(), 1u);
    EXPECT_EQ(std::wstring(signature.View()), L"0,\n");
}

TEST_F(StandardWindows, ControlClientsAnswerRoleNameAndLocation)
{
    // The roles are those the proxies report for the client objects: the button and the list box
    // answer with the general client role, the edit with text. Of the three, the button alone has
    // a name.
    struct Case {
        const char* label;
        HWND window;
        LONG role;
        std::wstring name;
    };
    const Case cases[] = {
        {"button", dialog_->OkButton(), ROLE_SYSTEM_CLIENT, L"OK"},
        {"edit", dialog_->Edit(), ROLE_SYSTEM_TEXT, L""},
        {"list box", dialog_->ListBox(), ROLE_SYSTEM_CLIENT, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IAccessible> primary;
        ComPtr<IAccessible> client;
        ASSERT_TRUE(MSAAGetWindowAccessibles(c.window, primary, &client));
        ASSERT_TRUE(client) << "the proxy's window object lists no children, so the client is offered";
        EXPECT_EQ(MSAAGetRole(CHILDID_SELF, client.Get()), c.role);
        EXPECT_EQ(NameOf(client.Get()), c.name);
        // The system words role texts in its own language, so the expected text is fetched at run
        // time. The extra zeroed element keeps the buffer terminated.
        wchar_t roleText[261] = {};
        ASSERT_GT(GetRoleTextW(c.role, roleText, 260), 0u);
        EXPECT_EQ(MSAAGetRoleText(CHILDID_SELF, client.Get()).Str(), roleText);
        RECT rect = {};
        GetClientRect(c.window, &rect);
        // GetClientRect measures from the window's own corner, while accessible locations are in
        // screen coordinates. A null target window means the screen, and the RECT is passed as its
        // two corner points.
        MapWindowPoints(c.window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        MSAALocation where;
        ASSERT_TRUE(MSAAGetLocation(CHILDID_SELF, client.Get(), where));
        EXPECT_EQ(where.left, rect.left);
        EXPECT_EQ(where.top, rect.top);
        // A RECT stores its right and bottom edges, a location its width and height, hence the
        // subtraction.
        EXPECT_EQ(where.width, rect.right - rect.left);
        EXPECT_EQ(where.height, rect.bottom - rect.top);
        EXPECT_EQ(MSAAGetRole(CHILDID_SELF, primary.Get()), 0) << "the proxy's window object has no role";
    }
}

}  // namespace
