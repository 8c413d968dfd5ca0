#pragma once
// The inspector's built-in application: an order dialog and the pop-up drop-down of its combo
// box, described as provider-kit element trees and served by kit windows, each on its own GUI
// thread, as a tested application's windows would be.
//
// The description is made first (MakeDemoDescription) with element locations relative to each
// window's client area; running it (DemoApplication) moves them to the screen. Tests build the
// same description to know what the inspector must show.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/element.h"
#include "fixtures/fixture_window.h"

namespace zpInspect {

// The class pattern that serves every demo window, as the engine's option text.
inline constexpr wchar_t kDemoClassPattern[] = L"zpDemo*";

struct DemoWindowDescription {
    zpFixtures::WindowLayout layout;        // client and window element trees included
    zpFixtures::ElementPtr menuBar;     // inside layout.window; laid out over the client's top strip
    // The pop-up opens below this element of the previous window (null for the first window).
    const zpFixtures::Element* anchor = nullptr;
};

struct DemoDescription {
    std::vector<DemoWindowDescription> windows;
};

// A fresh description: the order dialog, then its combo box's drop-down list.
DemoDescription MakeDemoDescription();

// The demo windows, shown and painted; destroyed (with their GUI threads) on destruction.
class DemoApplication {
public:
    explicit DemoApplication(DemoDescription description);
    ~DemoApplication();
    DemoApplication(const DemoApplication&) = delete;
    DemoApplication& operator=(const DemoApplication&) = delete;

    const DemoDescription& Description() const noexcept { return description_; }
    std::vector<HWND> Windows() const;

private:
    DemoDescription description_;
    std::vector<std::unique_ptr<zpFixtures::FixtureWindow>> windows_;
};

}  // namespace zpInspect
