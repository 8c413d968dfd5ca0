// Window items made by the window item factory on the kit windows' own GUI threads: which
// children a window item lists, the refined type name of a pop-up window without identifier,
// the group index of twin windows, the moniker, and the identifier that follows the caption.
// Not tested here: the same through the plug-in DLL and the module (test program tree_e2e).

#include <gtest/gtest.h>

#include <objbase.h>

#include <memory>

#include "base/automation.h"
#include "fixtures/fixture_window.h"
#include "msaa/window_accessibles.h"
#include "tests/support/leak_checked_test.h"
#include "tree/tree_window.h"

using namespace zpTest;

using namespace zpMSAA;

using namespace zpMSAAHook;
using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;

namespace {

// The test thread plays an engine thread: multithreaded apartment.
class TreeWindowTest : public ApartmentTest<COINIT_MULTITHREADED> {
protected:

    // The window item of a kit window, made on its thread as the module makes it.
    static ComPtr<IDispatch> WindowItem(const zpFixtures::FixtureWindow& window)
    {
        ComPtr<IDispatch> item;
        window.Run([&] {
            ComPtr<IAccessible> primary;
            ComPtr<IAccessible> client;
            ASSERT_TRUE(MSAAGetWindowAccessibles(window.Hwnd(), primary, &client));
            EXPECT_EQ(CreateTreeWindowItem(client.Get(), nullptr, window.Hwnd(), primary.Get(), item.Put()), S_OK);
        });
        return item;
    }

    static std::unique_ptr<zpFixtures::FixtureWindow> Framed(const std::wstring& title, DWORD style = WS_OVERLAPPEDWINDOW)
    {
        zpFixtures::WindowLayout layout;
        layout.className = L"ZpTreeWindowTest";
        layout.title = title;
        layout.style = style;
        layout.client = Element::Object(ROLE_SYSTEM_CLIENT, title);
        layout.client->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, std::wstring(L"OK")));
        layout.window = zpFixtures::MakeWindowObject(title, zpFixtures::FrameParts{}, layout.client);
        return std::make_unique<zpFixtures::FixtureWindow>(layout);
    }
};

std::wstring Identifier(IDispatch* item)
{
    ScopedVariant value;
    EXPECT_EQ(ComPtr<IDispatch>(item).As<IzpMSAATreeItemIdentifier>()->get_ObjectIdentifier(value.Ptr()), S_OK);
    if (value.Type() == VT_EMPTY) return L"<empty>";
    return value.Type() == VT_BSTR ? std::wstring(value.Get().bstrVal) : L"<other>";
}

LONG GroupIndex(IDispatch* item)
{
    ScopedVariant value;
    EXPECT_EQ(ComPtr<IDispatch>(item).As<IzpMSAATreeItemIdentifier2>()->get_ObjectGroupIndex(value.Ptr()), S_OK);
    EXPECT_EQ(value.Type(), VT_I4);
    return value.Get().lVal;
}

std::wstring TypeNameOf(IDispatch* item)
{
    UniqueBstr name;
    EXPECT_EQ(ComPtr<IDispatch>(item).As<IzpMethodCallInformation2>()->GetObjectTypeName(name.Put()), S_OK);
    return name.Str();
}

TEST_F(TreeWindowTest, ListsWindowPartsOnlyWhileShownAndChildWindowsNever)
{
    struct Case {
        const char* label;
        LONG role;
        bool hidden;
        bool accepted;
    };
    const Case cases[] = {
        {"window", ROLE_SYSTEM_WINDOW, false, false},
        {"shown title bar", ROLE_SYSTEM_TITLEBAR, false, true},
        {"hidden title bar", ROLE_SYSTEM_TITLEBAR, true, false},
        {"hidden scroll bar", ROLE_SYSTEM_SCROLLBAR, true, false},
        {"shown scroll bar", ROLE_SYSTEM_SCROLLBAR, false, true},
        {"hidden grip", ROLE_SYSTEM_GRIP, true, false},
        {"hidden client", ROLE_SYSTEM_CLIENT, true, false},
        {"shown client", ROLE_SYSTEM_CLIENT, false, true},
        {"hidden menu bar", ROLE_SYSTEM_MENUBAR, true, true},
        {"hidden sound", ROLE_SYSTEM_SOUND, true, true},
        {"hidden caret", ROLE_SYSTEM_CARET, true, true},
        {"hidden menu popup", ROLE_SYSTEM_MENUPOPUP, true, true},
        {"hidden push button", ROLE_SYSTEM_PUSHBUTTON, true, true},
    };
    auto window = BaseKF::MakeObject<CzpMSAATreeWindow>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr element = Element::Object(c.role);
        element->SetHidden(c.hidden);
        EXPECT_EQ(window->AcceptChild(CHILDID_SELF, element->Accessible().Get(), c.role), c.accepted);
        element->ReleaseObjects();
    }
}

TEST_F(TreeWindowTest, TheWindowItemOfAFramedWindow)
{
    auto frame = Framed(L"Invoice");
    const ComPtr<IDispatch> item = WindowItem(*frame);
    ASSERT_TRUE(item);
    EXPECT_EQ(TypeNameOf(item.Get()), L"Form");
    EXPECT_EQ(Identifier(item.Get()), L"Invoice");
    EXPECT_EQ(GroupIndex(item.Get()), 1);
    UniqueBstr moniker;
    EXPECT_EQ(item.As<IzpObject>()->get_Moniker(moniker.Put()), S_OK);
    EXPECT_EQ(moniker.Str(), L"MSAA" + std::to_wstring(reinterpret_cast<LONG_PTR>(frame->Hwnd())) + L"W,");
    EXPECT_EQ(item.As<IzpMSAATreeWindow>()->GetWindow(), frame->Hwnd());
    VARIANT_BOOL has = VARIANT_FALSE;
    EXPECT_EQ(item.As<IzpMethodCallInformation>()->HasIdentifier(&has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE);
    EXPECT_EQ(item.As<IzpMethodCallInformation>()->HasIdentifier(nullptr), S_OK);

    // The client's button comes with the window object's parts.
    ScopedVariant children;
    ASSERT_EQ(item.As<IzpMSAATreeItem>()->GetChildren(children.Ptr()), S_OK);
    LONG upper = -1;
    SafeArrayGetUBound(children.Get().parray, 1, &upper);
    IDispatch* last = nullptr;
    SafeArrayGetElement(children.Get().parray, &upper, &last);
    const ComPtr<IDispatch> button = ComPtr<IDispatch>::Attach(last);
    EXPECT_EQ(TypeNameOf(button.Get()), L"Button");
    EXPECT_EQ(Identifier(button.Get()), L"OK");

    frame->Run([&] { frame->Layout().window->name = L"Invoice 2"; });
    EXPECT_EQ(Identifier(item.Get()), L"Invoice 2");
    moniker.Reset();
    EXPECT_EQ(item.As<IzpObject>()->get_Moniker(moniker.Put()), S_OK);
    EXPECT_EQ(moniker.Str(), L"MSAA" + std::to_wstring(reinterpret_cast<LONG_PTR>(frame->Hwnd())) + L"W,");
}

TEST_F(TreeWindowTest, TwinWindowsAreNumberedAndABarePopupHasNoIdentifier)
{
    auto first = Framed(L"Twin");
    auto second = Framed(L"Twin");
    const ComPtr<IDispatch> one = WindowItem(*first);
    const ComPtr<IDispatch> two = WindowItem(*second);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(GroupIndex(one.Get()), 1);
    EXPECT_EQ(GroupIndex(two.Get()), 2);

    auto popup = Framed(L"Tip", WS_POPUP);
    const ComPtr<IDispatch> tip = WindowItem(*popup);
    ASSERT_TRUE(tip);
    EXPECT_EQ(TypeNameOf(tip.Get()), L"Panel");
    EXPECT_EQ(Identifier(tip.Get()), L"<empty>");
    VARIANT_BOOL has = VARIANT_TRUE;
    EXPECT_EQ(tip.As<IzpMethodCallInformation>()->HasIdentifier(&has), S_OK);
    EXPECT_EQ(has, VARIANT_FALSE);
}

TEST_F(TreeWindowTest, ADestroyedWindowBuildsNoInstanceAndStillAnswersExistsWithS_OK)
{
    auto frame = Framed(L"Gone");
    const ComPtr<IDispatch> item = WindowItem(*frame);
    ASSERT_TRUE(item);
    frame.reset();
    IDispatch* instance = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(item.As<IzpObject>()->get_Instance(&instance), S_FALSE);
    EXPECT_EQ(instance, nullptr);
    VARIANT_BOOL exists = VARIANT_TRUE;
    EXPECT_EQ(item.As<IzpObject>()->get_Exists(&exists), S_OK);
    EXPECT_EQ(exists, VARIANT_FALSE);
    EXPECT_EQ(item.As<IzpObject>()->get_Exists(&exists), S_OK);
}

// The window occurrence key holds the type name: two windows of one caption but of different
// types do not number each other.
TEST_F(TreeWindowTest, WindowsOfOneCaptionButOfDifferentTypesAreNotNumberedTogether)
{
    auto framed = Framed(L"Same caption");
    auto dialog = Framed(L"Same caption", WS_POPUP | WS_BORDER | WS_SYSMENU);
    const ComPtr<IDispatch> one = WindowItem(*framed);
    const ComPtr<IDispatch> two = WindowItem(*dialog);
    ASSERT_TRUE(one && two);
    ASSERT_NE(TypeNameOf(one.Get()), TypeNameOf(two.Get()));
    EXPECT_EQ(GroupIndex(one.Get()), 1);
    EXPECT_EQ(GroupIndex(two.Get()), 1);
}

// The moniker holds the type name of the role table, not the one the window's styles refine it
// to: a window object of the client role gives a "Client" moniker whatever type it becomes.
TEST_F(TreeWindowTest, TheMonikerHoldsTheRoleTypeNameNotTheRefinedOne)
{
    struct Case {
        const char* label;
        DWORD style;
        const wchar_t* typeName;
    };
    const Case cases[] = {
        {"framed", WS_OVERLAPPEDWINDOW, L"Form"},
        {"pop-up with border and system menu", WS_POPUP | WS_BORDER | WS_SYSMENU, L"Popup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        zpFixtures::WindowLayout layout;
        layout.className = L"ZpTreeWindowTest";
        layout.title = L"Ledger";
        layout.style = c.style;
        layout.window = Element::Object(ROLE_SYSTEM_CLIENT, std::wstring(L"Ledger"));
        layout.window->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, std::wstring(L"OK")));
        zpFixtures::FixtureWindow window(layout);
        const ComPtr<IDispatch> item = WindowItem(window);
        ASSERT_TRUE(item);
        EXPECT_EQ(TypeNameOf(item.Get()), c.typeName);
        UniqueBstr moniker;
        EXPECT_EQ(item.As<IzpObject>()->get_Moniker(moniker.Put()), S_OK);
        EXPECT_EQ(moniker.Str(),
                  L"MSAA" + std::to_wstring(reinterpret_cast<LONG_PTR>(window.Hwnd())) + L"!Client,Ledger,W,");
    }
}

// A nameless window object of a role that is numbered takes its reading-order position as its
// identifier; one whose position cannot be read (it has no location) is the first, 0, not -1.
TEST_F(TreeWindowTest, ANamelessWindowObjectWithoutAPlaceIsNumberedZero)
{
    zpFixtures::WindowLayout layout;
    layout.className = L"ZpTreeWindowTest";
    layout.title = L"";
    layout.style = WS_OVERLAPPEDWINDOW;
    layout.window = Element::Object(ROLE_SYSTEM_CLIENT);
    zpFixtures::FixtureWindow window(layout);
    const ComPtr<IDispatch> item = WindowItem(window);
    ASSERT_TRUE(item);
    ScopedVariant identifier;
    EXPECT_EQ(item.As<IzpMSAATreeItemIdentifier>()->get_ObjectIdentifier(identifier.Ptr()), S_OK);
    ASSERT_EQ(identifier.Type(), VT_I4);
    EXPECT_EQ(identifier.Get().lVal, 0);
    UniqueBstr moniker;
    EXPECT_EQ(item.As<IzpObject>()->get_Moniker(moniker.Put()), S_OK);
    EXPECT_EQ(moniker.Str(), L"MSAA" + std::to_wstring(reinterpret_cast<LONG_PTR>(window.Hwnd())) + L"!Client,0,W,");
}

// The identifier follows the caption only while there is one: a caption that goes empty or
// blank leaves the last one.
TEST_F(TreeWindowTest, ACaptionThatGoesEmptyLeavesTheLastIdentifier)
{
    auto frame = Framed(L"Invoice");
    const ComPtr<IDispatch> item = WindowItem(*frame);
    ASSERT_TRUE(item);
    for (const wchar_t* caption : {L"", L"   "}) {
        SCOPED_TRACE(testing::Message() << "caption \"" << caption << "\"");
        frame->Run([&] { frame->Layout().window->name = caption; });
        EXPECT_EQ(Identifier(item.Get()), L"Invoice");
    }
}

}  // namespace
