// Bad input to the legacy accessibility services, the layer below the legacy module: null
// objects, child ids out of any range, handles that are not windows, over-long and empty
// window class patterns. Each row gives the service's empty answer (null, empty, false) and
// leaves nothing behind; the module's own tables are in tests/bad_input.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fixtures/element.h"
#include "fixtures/fixture_window.h"
#include "legacy/msaa_services.h"
#include "legacy/window_acceptance.h"
#include "tests/legacy/legacy_test_support.h"
#include "tests/support/answer_rows.h"
#include "tests/support/not_a_window.h"

namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::FixtureWindow;
using zpFixtures::Location;
using zpFixtures::WindowLayout;
using zpMSAAHook::MSAAServices;
using zpTest::Object;
using zpTest::Row;
using zpTest::Str;

using ServicesBadInput = zpTest::EngineTest;

// The rows tell a null string from an empty one: they expect the bare word null for the first and
// a pair of quotes for the second.
std::string Text(const UniqueBstr& text) { return Str(text.Get()); }

// Reports only how many entries came back, so a row here says nothing of their kind or order.
std::string Count(const std::vector<ScopedVariant>& children) { return std::to_string(children.size()) + " children"; }

// Bad arguments go in next to one healthy window and one healthy object, so an empty answer can be
// put down to the argument under test. The first table needs the class pattern set just before it;
// the second changes the patterns row by row.
TEST_F(ServicesBadInput, NullObjectsChildIdsOutOfRangeAndHandlesThatAreNotWindows)
{
    // The client has exactly one child, the button. That is why a listing that gets past a bad
    // preferred window reads "1 children", while a null object reads "0 children".
    ElementPtr client = Element::Object(ROLE_SYSTEM_CLIENT, L"Services");
    client->location = Location{10, 10, 200, 100};
    Element* button = client->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
    button->location = Location{20, 20, 80, 25};
    ElementPtr frame = Element::Object(ROLE_SYSTEM_WINDOW, L"Services");
    FixtureWindow window(WindowLayout{.className = L"zpServicesBadInput", .client = client, .window = frame});
    const ComPtr<IAccessible> served = MSAAServices().AccessibleFromWindow(window.Hwnd(), OBJID_CLIENT).As<IAccessible>();
    // A null object here would turn the child id rows into further null object rows, so the test
    // stops instead.
    ASSERT_TRUE(served);
    const auto& services = MSAAServices();
    // This owns the event until the test ends. The cast below only copies the value, so the handle
    // must stay open while the rows use it.
    const BaseKF::UniqueHandle event = zpTest::EventNamingNoWindow();
    const HWND notAWindow = static_cast<HWND>(event.Get());
    // The cast goes through LONG_PTR so that the bits are set over the full width of a pointer, on
    // 64-bit builds too.
    const HWND minusOne = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
    HWND destroyed = nullptr;
    // A window can be destroyed only by the thread that created it, so both calls share one
    // callback. The variable keeps the old value, a handle that did name a window once.
    window.Run([&] {
        destroyed = CreateWindowW(L"STATIC", L"gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        DestroyWindow(destroyed);
    });
    auto children = [&](IAccessible* object, HWND preferred) {
        std::vector<ScopedVariant> listed;
        services.GetChildren(object, preferred, listed);
        return Count(listed);
    };
    // The return value and the out pointer are joined into one answer, so "false null" fails if a
    // failed call still hands out an object.
    auto parent = [&](IAccessible* object) {
        ComPtr<IAccessible> found;
        const bool answer = services.GetParentElement(object, found);
        return std::string(answer ? "true " : "false ") + Object(found.Get());
    };
    auto fromWindow = [&](HWND handle, LONG objectId) { return Object(services.AccessibleFromWindow(handle, objectId).Get()); };
    // A handle's value changes from run to run, so the answer is reduced to whether there is one.
    auto windowOf = [&](IAccessible* object, HWND preferred) {
        return std::string(services.WindowFromAccessible(object, preferred) ? "window" : "null");
    };
    auto accepted = [&](HWND handle) { return std::string(zpMSAAHook::AcceptLegacyWindow(handle) ? "accepted" : "refused"); };

    // With the pattern "*" the kit window is accepted, as the control row shows. The refusals in
    // the first table therefore come from the handles and not from a missing class pattern.
    MSAAServices().ClearClassPatterns();
    MSAAServices().AddClassPattern(L"*");
    // The texts show how the fallbacks stack. A child id that names nothing has neither role text
    // nor name, so its item name is "Item", and asking for the role adds a comma with nothing
    // after it: "Item,". Its signature puts the zero location in front, "R0,0,0,0,Item,". A null
    // object has no item name at all, so its signature ends after the location.
    zpTest::RunRows("legacy services",
                    {
                        {"GetRoleText null", [&] { return Text(services.GetRoleText(0, nullptr)); }, "\"\""},
                        {"GetRoleText child INT_MIN", [&] { return Text(services.GetRoleText(INT_MIN, served.Get())); }, "\"\""},
                        {"GetRoleText child INT_MAX", [&] { return Text(services.GetRoleText(INT_MAX, served.Get())); }, "\"\""},
                        {"MakeItemName null", [&] { return Text(services.MakeItemName(nullptr, 0, true)); }, "null"},
                        {"MakeItemName child -1", [&] { return Text(services.MakeItemName(served.Get(), -1, true)); }, "\"Item,\""},
                        {"MakeItemName child INT_MAX", [&] { return Text(services.MakeItemName(served.Get(), INT_MAX, false)); }, "\"Item\""},
                        {"GetSignature null", [&] { return Text(services.GetSignature(nullptr, 0)); }, "\"R0,0,0,0,\""},
                        {"GetSignature child INT_MIN", [&] { return Text(services.GetSignature(served.Get(), INT_MIN)); }, "\"R0,0,0,0,Item,\""},
                        {"BuildMoniker null", [&] { return Text(services.BuildMoniker(0, nullptr)); }, "\"\""},
                        {"GetParentElement null", [&] { return parent(nullptr); }, "false null"},
                        {"GetChildren null", [&] { return children(nullptr, window.Hwnd()); }, "0 children"},
                        {"GetChildren, preferred window -1", [&] { return children(served.Get(), minusOne); }, "1 children"},
                        {"GetChildren, preferred window an event", [&] { return children(served.Get(), notAWindow); }, "1 children"},
                        {"GetChildren, preferred window destroyed", [&] { return children(served.Get(), destroyed); }, "1 children"},
                        {"AccessibleFromWindow null", [&] { return fromWindow(nullptr, OBJID_CLIENT); }, "null"},
                        {"AccessibleFromWindow -1", [&] { return fromWindow(minusOne, OBJID_CLIENT); }, "null"},
                        {"AccessibleFromWindow an event", [&] { return fromWindow(notAWindow, OBJID_CLIENT); }, "null"},
                        {"AccessibleFromWindow destroyed", [&] { return fromWindow(destroyed, OBJID_CLIENT); }, "null"},
                        {"AccessibleFromWindow object id INT_MIN", [&] { return fromWindow(window.Hwnd(), INT_MIN); }, "null"},
                        {"WindowFromAccessible null", [&] { return windowOf(nullptr, window.Hwnd()); }, "null"},
                        {"WindowFromAccessible, preferred window -1", [&] { return windowOf(served.Get(), minusOne); }, "null"},
                        {"WindowAccessible null", [&] { return Object(services.WindowAccessible(nullptr).Get()); }, "null"},
                        {"WindowAccessible an event", [&] { return Object(services.WindowAccessible(notAWindow).Get()); }, "null"},
                        {"WindowAccessible destroyed", [&] { return Object(services.WindowAccessible(destroyed).Get()); }, "null"},
                        {"AcceptLegacyWindow null", [&] { return accepted(nullptr); }, "refused"},
                        {"AcceptLegacyWindow -1", [&] { return accepted(minusOne); }, "refused"},
                        {"AcceptLegacyWindow an event", [&] { return accepted(notAWindow); }, "refused"},
                        {"AcceptLegacyWindow destroyed", [&] { return accepted(destroyed); }, "refused"},
                        {"AcceptLegacyWindow the kit window (control row)", [&] { return accepted(window.Hwnd()); }, "accepted"},
                    });

    // Patterns reach the services already split into lines; an empty one never matches, and
    // a long one is kept as it came.
    MSAAServices().ClearClassPatterns();
    // These rows depend on their order: each adds one pattern to those left by the rows before,
    // and the last one counts them.
    zpTest::RunRows("legacy class patterns",
                    {
                        {"only an empty pattern", [&] {
                             // The empty pattern matches nothing but still takes a place in the
                             // list, as the count of 3 in the last row shows.
                             MSAAServices().AddClassPattern(L"");
                             return accepted(window.Hwnd());
                         }, "refused"},
                        {"a pattern of 5,000 characters", [&] {
                             // The pattern is far longer than the 18 characters of the window's
                             // class name, so the comparison has to cope with a pattern that
                             // outlasts the text.
                             MSAAServices().AddClassPattern(std::wstring(5000, L'?'));
                             return accepted(window.Hwnd());
                         }, "refused"},
                        {"then the class", [&] {
                             // The class was registered as zpServicesBadInput, so a match with
                             // this upper-case pattern shows that case is ignored. It also shows
                             // that the two useless patterns before it do not block a later one.
                             MSAAServices().AddClassPattern(L"ZPSERVICESBADINPUT");
                             return accepted(window.Hwnd()) + ", " + std::to_string(MSAAServices().ClassPatterns().size()) +
                                    " patterns";
                         }, "accepted, 3 patterns"},
                    });
    // The patterns belong to the shared services object and not to this test, so they would
    // otherwise still be there for whatever runs next in the process.
    MSAAServices().ClearClassPatterns();
}

}  // namespace
