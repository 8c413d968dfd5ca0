#pragma once
// The application under stress: kit windows on their own GUI threads whose trees keep
// changing (items added, removed, renamed, moved, hidden and shown) every few milliseconds,
// and whose windows are destroyed and made again now and then, some with their GUI thread.
// Each form holds a list, a combo box, a tab list, check boxes and buttons, so that role
// members and drivers have something to answer.

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "base/unique_any.h"
#include "fixtures/element.h"
#include "fixtures/fixture_window.h"

namespace zpStress {

class ChurningApp {
public:
    static constexpr wchar_t kClassName[] = L"ZpStressForm";

    explicit ChurningApp(int windows);
    ~ChurningApp();
    ChurningApp(const ChurningApp&) = delete;
    ChurningApp& operator=(const ChurningApp&) = delete;

    // Starts and stops the thread that changes the trees and, with remakeWindows, remakes windows.
    void StartChurn(bool remakeWindows);
    void StopChurn();
    // Called on the churn thread with each window that a remade form took away, once it is
    // destroyed; null calls nothing.
    void OnWindowGone(std::function<void(HWND)> gone);

    // The windows now; a handle may be gone by the time the caller uses it.
    std::vector<HWND> Windows() const;
    long Changes() const noexcept { return changes_; }
    long Remakes() const noexcept { return remakes_; }
    // The objects the windows served through WM_GETOBJECT, those remade since included.
    long ObjectsServed() const;

private:
    struct Form {
        zpFixtures::ElementPtr client;
        zpFixtures::Element* list = nullptr;
        // The GUI thread that serves the window; a remade window may come back on it.
        std::shared_ptr<zpFixtures::GuiThread> thread;
        std::unique_ptr<zpFixtures::FixtureWindow> window;
    };
    // A form at the index's place, its window served by the thread (a new one when null).
    static std::shared_ptr<Form> MakeForm(int index, std::shared_ptr<zpFixtures::GuiThread> thread = nullptr);
    static long ServedBy(const Form& form);
    // One change on the form's GUI thread.
    void Change(Form& form, std::mt19937& random);
    static DWORD WINAPI ChurnMain(void* self);

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Form>> forms_;  // guarded by lock_
    std::atomic<bool> stop_{false};
    std::atomic<bool> remakeWindows_{false};
    std::atomic<long> changes_{0};
    std::atomic<long> remakes_{0};
    long threadsEnded_ = 0;  // by the churn thread only
    std::atomic<long> servedByRemade_{0};
    std::function<void(HWND)> windowGone_;  // guarded by lock_
    BaseKF::UniqueHandle churn_;
};

}  // namespace zpStress
