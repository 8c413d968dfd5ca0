// Tests which accessible objects stand for a window, on kit windows serving their own window
// and client objects from their GUI threads, asked from the engine's thread: frames with and
// without visible parts, single-client child windows, "OFormChild", two candidates, and the
// system's proxy for the window object. Not tested: the tree's use of the answer.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fixtures/element.h"
#include "fixtures/fixture_window.h"
#include "msaa/guarded_reads.h"
#include "msaa/window_accessibles.h"
#include "tests/msaa/apartment_fixtures.h"

using namespace zpTest;

using namespace zpMSAA;

namespace {

using BaseKF::ComPtr;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::FixtureWindow;
using zpFixtures::FrameParts;
using zpFixtures::Location;
using zpFixtures::Member;
using zpFixtures::WindowLayout;

// Checks which object stands for a window, its window object or its client, and whether the client
// is offered besides. Each case builds a client and a window object, serves them from a host
// window and asks MSAAGetWindowAccessibles with and without the client argument. The choice is
// read from the role of the returned object, and the host's request counter shows how a client was
// obtained. Two more tests cover a window object made by the system and a null handle.
enum class Pick { Window, Client };

// The last two fields have no default and come after those that do, so the rows below spell out
// every field in this order.
struct Case {
    const char* label;
    FrameParts parts;
    std::wstring className = L"zpFixtureWindow";
    bool child = true;
    // An absent value makes the window nameless, which the choice treats differently from a name
    // that does not match the client's.
    std::optional<std::wstring> windowName = L"Main";
    std::wstring clientName = L"Main";
    bool clientHidden = false;
    bool secondContent = false;  // a second visible object beside the client
    Pick primary;
    bool clientOffered;
};

// A default FrameParts has both a title bar and a system menu, so a window without a frame has to
// switch them off.
FrameParts NoFrame()
{
    FrameParts parts;
    parts.titleBar = false;
    parts.systemMenu = false;
    return parts;
}

FrameParts OnlySystemMenu()
{
    FrameParts parts = NoFrame();
    parts.systemMenu = true;
    return parts;
}

std::wstring NameOf(IAccessible* object)
{
    UniqueBstr name;
    MSAAGetName(object, CHILDID_SELF, name);
    return name.Str();
}

using WindowAccessibles = EngineThreadTest;

TEST_F(WindowAccessibles, ChoosesBetweenWindowAndClient)
{
    // A visible frame part keeps the window object and offers the client. Without one, the client
    // takes the window's place if it is the sole visible candidate and the window has the same
    // name or none. "OFormChild" has the same frame, names and client as the "single client, same
    // name" row, but its class name keeps the window object and gets the client offered.
    const Case cases[] = {
        {"top-level with title bar and system menu", FrameParts{}, L"zpFixtureWindow", false, L"Main", L"Main", false,
         false, Pick::Window, true},
        {"visible system menu alone", OnlySystemMenu(), L"zpFixtureWindow", false, L"Main", L"Main", false, false,
         Pick::Window, true},
        {"single client, same name", NoFrame(), L"zpFixtureWindow", true, L"Main", L"Main", false, false, Pick::Client,
         false},
        {"single client, nameless window", NoFrame(), L"zpFixtureWindow", true, std::nullopt, L"Other", false, false,
         Pick::Client, false},
        {"single client, other name", NoFrame(), L"zpFixtureWindow", true, L"Main", L"Other", false, false, Pick::Window,
         false},
        {"hidden client of a visible window", NoFrame(), L"zpFixtureWindow", true, L"Main", L"Main", true, false,
         Pick::Window, false},
        {"OFormChild", NoFrame(), L"OFormChild", true, L"Main", L"Main", false, false, Pick::Window, true},
        {"two candidates", NoFrame(), L"zpFixtureWindow", true, L"Main", L"Main", false, true, Pick::Window, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr client = Element::Object(ROLE_SYSTEM_CLIENT, c.clientName);
        client->location = Location{10, 10, 300, 200};
        client->SetHidden(c.clientHidden);
        ElementPtr window = zpFixtures::MakeWindowObject(L"", c.parts, client);
        // The name is set here because an absent one must reach the element as absent, not as an
        // empty string.
        window->name = c.windowName;
        // The second object is also called Main, so the number of candidates decides this case and
        // not a differing name.
        if (c.secondContent) window->Insert(4, Element::Object(ROLE_SYSTEM_PANE, L"Main"));
        WindowLayout layout;
        layout.className = c.className;
        layout.child = c.child;
        layout.client = client;
        layout.window = window;
        // Declared after the elements and before the pointers, so at the end of each round the
        // pointers are released first, then the window goes, then the elements.
        FixtureWindow host(layout);

        ComPtr<IAccessible> primary;
        ComPtr<IAccessible> offered;
        ASSERT_TRUE(MSAAGetWindowAccessibles(host.Hwnd(), primary, &offered));
        ASSERT_TRUE(primary);
        EXPECT_EQ(MSAAGetRole(CHILDID_SELF, primary.Get()),
                  c.primary == Pick::Window ? ROLE_SYSTEM_WINDOW : ROLE_SYSTEM_CLIENT);
        EXPECT_EQ(bool(offered), c.clientOffered);
        if (offered) {
            EXPECT_EQ(MSAAGetRole(CHILDID_SELF, offered.Get()), ROLE_SYSTEM_CLIENT);
            EXPECT_EQ(NameOf(offered.Get()), c.clientName);
        }
        // The window is asked for its client object once, and just when the client is offered.
        // Where the client is the primary object, it was found through the window object's
        // children without such a request.
        EXPECT_EQ(host.ObjectRequests(OBJID_CLIENT), c.clientOffered ? 1 : 0);

        // Without a client out-argument the window object is never asked for more.
        ComPtr<IAccessible> alone;
        ASSERT_TRUE(MSAAGetWindowAccessibles(host.Hwnd(), alone));
        // The choice of the primary object does not depend on whether the caller also wants the
        // client.
        EXPECT_EQ(MSAAGetRole(CHILDID_SELF, alone.Get()), MSAAGetRole(CHILDID_SELF, primary.Get()));
        EXPECT_EQ(host.ObjectRequests(OBJID_CLIENT), c.clientOffered ? 1 : 0);
    }
}

TEST_F(WindowAccessibles, SystemWindowObjectWithOwnClient)
{
    // The window object comes from the system's proxy, which lists nothing the scan could use.
    ElementPtr client = Element::Object(ROLE_SYSTEM_CLIENT, L"Main");
    WindowLayout layout;
    // The layout gets no window object, so the name Main is given to the real window as its title
    // as well as to the client element.
    layout.title = L"Main";
    layout.client = client;
    FixtureWindow host(layout);
    ComPtr<IAccessible> primary;
    ComPtr<IAccessible> offered;
    ASSERT_TRUE(MSAAGetWindowAccessibles(host.Hwnd(), primary, &offered));
    ASSERT_TRUE(offered);
    EXPECT_EQ(MSAAGetRole(CHILDID_SELF, offered.Get()), ROLE_SYSTEM_CLIENT);
    // Counted from here, because choosing the objects may already have read the name.
    const long before = client->Calls(Member::Name);
    EXPECT_EQ(NameOf(offered.Get()), L"Main");
    // The name alone proves little, as the window's title is Main too. One more call on the kit's
    // element shows that the offered object leads to it.
    EXPECT_EQ(client->Calls(Member::Name), before + 1) << "the offered client is the kit's object";
    EXPECT_NE(primary.Get(), offered.Get());
}

TEST_F(WindowAccessibles, NoWindowNoObject)
{
    ComPtr<IAccessible> primary;
    ComPtr<IAccessible> offered;
    // A null handle fails and must leave both out pointers empty, so a caller finds nothing to
    // use.
    EXPECT_FALSE(MSAAGetWindowAccessibles(nullptr, primary, &offered));
    EXPECT_FALSE(primary);
    EXPECT_FALSE(offered);
}

}  // namespace
