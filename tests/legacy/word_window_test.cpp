// The word processor's "Printing" window: inside a process that has loaded a module named
// "WINWORD.EXE" (a stand-in library of that name), the legacy model does not serve a window
// of an enabled class while its text reads "Printing", in any case.

#include <gtest/gtest.h>

#include <string>

#include "base/unique_any.h"
#include "fixtures/element.h"
#include "fixtures/fixture_window.h"
#include "legacy/msaa_services.h"
#include "legacy/window_acceptance.h"
#include "tests/support/windows_path.h"

namespace {

using zpFixtures::Element;
using zpFixtures::FixtureWindow;
using zpFixtures::WindowLayout;
using zpMSAAHook::MSAAServices;

TEST(LegacyWordWindow, ThePrintingWindowIsNotServed)
{
    const struct {
        const wchar_t* title;
        bool accepted;
    } windows[] = {
        {L"Printing", false}, {L"PRINTING", false}, {L"Printing...", true}, {L"Print", true}, {L"", true},
    };
    MSAAServices().ClearClassPatterns();
    MSAAServices().AddClassPattern(L"zpEdit");
    for (const bool word : {false, true}) {
        BaseKF::UniqueLibrary library;
        if (word) {
            library.Reset(LoadLibraryW(zpTest::WindowsPath(ZP_WORD_STAND_IN).c_str()));
            ASSERT_TRUE(library) << "cannot load the stand-in " << testing::PrintToString(zpTest::WindowsPath(ZP_WORD_STAND_IN));
            ASSERT_NE(GetModuleHandleA("WINWORD.EXE"), nullptr);
        }
        for (const auto& w : windows) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(w.title)) + (word ? " in the word processor" : ""));
            FixtureWindow window(WindowLayout{.className = L"zpEdit", .title = w.title,
                                              .window = Element::Object(ROLE_SYSTEM_WINDOW, L"Frame")});
            EXPECT_EQ(zpMSAAHook::AcceptLegacyWindow(window.Hwnd()), w.accepted || !word);
        }
    }
    MSAAServices().ClearClassPatterns();
}

}  // namespace
