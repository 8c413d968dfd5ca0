#pragma once
// The benchmarks' application: a kit window on its own GUI thread whose client holds one list
// of N items, full objects or simple elements, whose providers answer at once. The floor
// loop reads, on the GUI thread itself, what listing the list's children needs.

#include <windows.h>

#include <memory>
#include <string>

#include "fixtures/fixture_window.h"

namespace zpBench {

enum class ChildKind { FullObjects, SimpleElements };

// Provider calls received by the list's items and by the list itself.
struct ProviderCalls {
    long role = 0, name = 0, location = 0, child = 0, parent = 0, state = 0, identity = 0;
    long listLocation = 0, listChild = 0, listEnum = 0;

    long Total() const noexcept { return role + name + location + child + parent + state + identity; }
    ProviderCalls operator-(const ProviderCalls& earlier) const noexcept;
};

class ListWindow {
public:
    // The window class every list window registers; the tree module is told to serve it.
    static constexpr wchar_t kClassName[] = L"ZpBenchList";

    ListWindow(size_t count, ChildKind kind);

    HWND Hwnd() const noexcept { return window_->Hwnd(); }
    DWORD ThreadId() const noexcept { return window_->ThreadId(); }
    size_t Count() const noexcept { return count_; }
    ChildKind Kind() const noexcept { return kind_; }

    // The list's name: its caption, so the list item's moniker. A new name gives the list a
    // new moniker, and its next listing finds only new children.
    const std::wstring& ListName() const noexcept { return listName_; }
    void Rename(std::wstring name);

    // The floor: on the GUI thread, AccessibleChildren of the list and, per child, its role,
    // name and location, the parent's location and the IAccIdentity query (plus get_accChild
    // for an entry that is a child id, which the listing must ask too). Seconds of the loop.
    double FloorListing() const;

    ProviderCalls Calls() const;

    // Destroys the window and ends its GUI thread; the elements stay (they are the
    // application's, not the plug-in's). Nothing above may be called afterwards.
    void CloseWindow() noexcept { window_.reset(); }

private:
    const size_t count_;
    const ChildKind kind_;
    std::wstring listName_;
    zpFixtures::ElementPtr list_;
    std::unique_ptr<zpFixtures::FixtureWindow> window_;
};

}  // namespace zpBench
