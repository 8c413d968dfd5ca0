// Tests the window-specific views on kit windows from an engine thread: the native object
// model (kept once found, asked again while missing), the views object and its window and
// client wrappers (each found once, empty moniker, no pivot window), null out pointers and
// disposal; then a script's walk of a kit tree through IDispatch only, from a wrapper down and
// back up.

#include <gtest/gtest.h>

#include "base/module_lock.h"
#include "fixtures/element.h"
#include "fixtures/fixture_window.h"
#include "legacy/accessible.h"
#include "legacy/msaa_services.h"
#include "legacy/window_views.h"
#include "tests/legacy/legacy_test_support.h"

namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::FixtureWindow;
using zpFixtures::Location;
using zpFixtures::WindowLayout;
using zpTest::Get;
using zpTest::GetObject;
using zpTest::GetText;

using WindowViews = zpTest::EngineTest;

ComPtr<IzpMSAADisp> ViewsOf(const FixtureWindow& window)
{
    ComPtr<IzpMSAADisp> views;
    EXPECT_EQ(zpMSAAHook::CreateWindowSpecificAccessibles(window.Hwnd(), views.Put()), S_OK);
    return views;
}

void Dispose(IUnknown* object)
{
    ComPtr<IkfDisposable> disposable;
    ASSERT_EQ(object->QueryInterface(__uuidof(IkfDisposable), disposable.PutVoid()), S_OK);
    EXPECT_EQ(disposable->Dispose(), S_OK);
}

// A window object around a client area with two buttons, the second focused and selected.
WindowLayout Layout(bool withNativeObjectModel)
{
    ElementPtr client = Element::Object(ROLE_SYSTEM_CLIENT, L"Order");
    client->location = Location{100, 100, 400, 300};
    for (const wchar_t* name : {L"OK", L"Cancel"}) {
        Element* button = client->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, std::wstring(name)));
        button->location = Location{110 + 100 * static_cast<LONG>(client->Children().size() - 1), 120, 80, 24};
    }
    client->Children()[1]->state = STATE_SYSTEM_FOCUSED | STATE_SYSTEM_SELECTED;
    WindowLayout layout;
    layout.client = client;
    layout.window = zpFixtures::MakeWindowObject(L"Order", zpFixtures::FrameParts{}, client);
    if (withNativeObjectModel) layout.nativeObject = Element::Object(ROLE_SYSTEM_DOCUMENT, L"Native");
    return layout;
}

TEST_F(WindowViews, TheNativeObjectModelIsKeptOnceFoundAndAskedForAgainWhileMissing)
{
    for (const bool served : {true, false}) {
        SCOPED_TRACE(served ? "served" : "not served");
        FixtureWindow window(Layout(served));
        const auto views = ViewsOf(window);
        ComPtr<IDispatch> first, second;
        EXPECT_EQ(views->get_MSAADisp(first.Put()), S_OK);
        EXPECT_EQ(views->get_MSAADisp(second.Put()), S_OK);
        EXPECT_EQ(bool(first), served);
        EXPECT_TRUE(BaseKF::SameObject(first.Get(), second.Get()));
        EXPECT_EQ(window.ObjectRequests(OBJID_NATIVEOM), served ? 1 : 2);
        EXPECT_EQ(views->get_MSAADisp(nullptr), E_POINTER);
        Dispose(views.Get());
    }
}

TEST_F(WindowViews, AsWindowAndAsClientAreTwoWrappersEachFoundOnce)
{
    FixtureWindow window(Layout(false));
    const auto views = ViewsOf(window);
    const ComPtr<IDispatch> msaa = GetObject(views.Get(), L"MSAA");
    EXPECT_TRUE(BaseKF::SameObject(msaa.Get(), GetObject(views.Get(), L"msaa").Get()));
    const ComPtr<IDispatch> asWindow = GetObject(msaa.Get(), L"AsWindow");
    const ComPtr<IDispatch> asClient = GetObject(msaa.Get(), L"AsClient");
    EXPECT_FALSE(BaseKF::SameObject(asWindow.Get(), asClient.Get()));
    EXPECT_TRUE(BaseKF::SameObject(asWindow.Get(), GetObject(msaa.Get(), L"AsWindow").Get()));
    EXPECT_TRUE(BaseKF::SameObject(asClient.Get(), GetObject(msaa.Get(), L"AsClient").Get()));
    EXPECT_EQ(window.ObjectRequests(OBJID_WINDOW), 1);
    EXPECT_EQ(window.ObjectRequests(OBJID_CLIENT), 1);
    EXPECT_EQ(GetText(asWindow.Get(), L"Role"), L"window");
    EXPECT_EQ(GetText(asClient.Get(), L"Role"), L"client");
    // Without a pivot window the client's children are still listed.
    EXPECT_EQ(GetText(GetObject(asClient.Get(), L"AChild", {ScopedVariant::OfI4(1)}).Get(), L"AName"), L"Cancel");

    ComPtr<IzpMSAADisp2> second;
    ASSERT_EQ(msaa->QueryInterface(__uuidof(IzpMSAADisp2), second.PutVoid()), S_OK);
    EXPECT_EQ(second->get_AsWindow(nullptr), E_INVALIDARG);
    EXPECT_EQ(second->get_AsClient(nullptr), E_INVALIDARG);
    EXPECT_EQ(views->get_MSAA(nullptr), E_POINTER);
    Dispose(views.Get());
}

TEST_F(WindowViews, AWindowWithoutItsObjectsGivesNothingAndIsAskedAgain)
{
    FixtureWindow window(WindowLayout{});
    const LONG before = BaseKF::ModuleLockCount();
    const auto views = ViewsOf(window);
    ComPtr<IDispatch> msaa;
    ASSERT_EQ(views->get_MSAA(msaa.Put()), S_OK);
    ComPtr<IzpMSAADisp2> second;
    ASSERT_EQ(msaa->QueryInterface(__uuidof(IzpMSAADisp2), second.PutVoid()), S_OK);
    // The system's proxies answer for the window and the client.
    ComPtr<IDispatch> asWindow;
    EXPECT_EQ(second->get_AsWindow(asWindow.Put()), S_OK);
    EXPECT_TRUE(asWindow);
    ComPtr<IDispatch> native;
    EXPECT_EQ(views->get_MSAADisp(native.Put()), S_OK);
    EXPECT_FALSE(native);
    Dispose(views.Get());
    asWindow.Reset();
    second.Reset();
    msaa.Reset();
    EXPECT_EQ(BaseKF::ModuleLockCount(), before + 1);  // the views object itself
}

// A script's walk: every step is a member call by name through IDispatch, from the engine's
// thread, on a wrapper whose element lives on the window's GUI thread.
TEST_F(WindowViews, AScriptWalksTheTreeDownAndBackUpThroughIDispatch)
{
    FixtureWindow window(Layout(false));
    const auto views = ViewsOf(window);
    const ComPtr<IDispatch> client = GetObject(GetObject(views.Get(), L"MSAA").Get(), L"AsClient");
    EXPECT_EQ(GetText(client.Get(), L"AName"), L"Order");
    EXPECT_EQ(Get(client.Get(), L"AChildCount").Get().lVal, 2);

    const ComPtr<IDispatch> ok = GetObject(client.Get(), L"AChild", {ScopedVariant::OfI4(0)});
    EXPECT_EQ(GetText(ok.Get(), L"AName"), L"OK");
    EXPECT_EQ(GetText(ok.Get(), L"Role"), L"push button");
    const ComPtr<IDispatch> location = GetObject(ok.Get(), L"Location");
    EXPECT_EQ(Get(location.Get(), L"SLeft").Get().lVal, 110);
    EXPECT_EQ(Get(location.Get(), L"Width").Get().lVal, 80);

    const ComPtr<IDispatch> up = GetObject(ok.Get(), L"Parent");
    EXPECT_EQ(GetText(up.Get(), L"AName"), L"Order");
    EXPECT_EQ(GetText(GetObject(up.Get(), L"Parent").Get(), L"Role"), L"window");
    EXPECT_EQ(GetText(GetObject(client.Get(), L"Focus").Get(), L"AName"), L"Cancel");
    EXPECT_EQ(GetText(GetObject(client.Get(), L"Selection").Get(), L"AName"), L"Cancel");

    // Navigate and HitTest give the provider's own answer: here an accessible object.
    HRESULT hr = E_FAIL;
    ScopedVariant next = zpTest::Call(ok.Get(), L"Navigate", DISPATCH_METHOD,
                                            {ScopedVariant::OfI4(NAVDIR_NEXT), ScopedVariant::OfI4(CHILDID_SELF)}, hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(next.Type(), VT_DISPATCH);
    EXPECT_FALSE(ComPtr<IDispatch>(next.Get().pdispVal).As<IzpAccessible>());
    ComPtr<IAccessible> sibling = ComPtr<IDispatch>(next.Get().pdispVal).As<IAccessible>();
    ASSERT_TRUE(sibling);
    BaseKF::UniqueBstr name;
    EXPECT_EQ(sibling->get_accName(ScopedVariant::OfI4(CHILDID_SELF).Get(), name.Put()), S_OK);
    EXPECT_EQ(name.Str(), L"Cancel");
    ScopedVariant hit = zpTest::Call(client.Get(), L"HitTest", DISPATCH_METHOD,
                                           {ScopedVariant::OfI4(115), ScopedVariant::OfI4(125)}, hr);
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(hit.Type(), VT_DISPATCH);
    EXPECT_TRUE(ComPtr<IDispatch>(hit.Get().pdispVal).As<IAccessible>());
    zpTest::Call(ok.Get(), L"DoDefaultAction", DISPATCH_METHOD, {}, hr);
    EXPECT_EQ(hr, S_OK);
    Dispose(views.Get());
}

}  // namespace
