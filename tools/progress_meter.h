#pragma once
// Counts the elements read and, once a walk has taken longer than a second, reports progress
// on standard error: on a console one line kept up to date and wiped when the walk ends;
// elsewhere (a pipe, a log) one plain line per second.

#include <windows.h>

#include <string>

#include "tools/walker.h"

namespace zpInspect {

class ProgressMeter : public WalkProgress {
public:
    explicit ProgressMeter(bool enabled) noexcept;
    ~ProgressMeter() override { Finish(); }
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // Starts a new window's walk.
    void BeginWindow(std::wstring label) noexcept override;
    // One more element read.
    void ElementRead() noexcept override;
    // Wipes the progress line, if one was shown.
    void Finish() noexcept;

    size_t Elements() const noexcept { return elements_; }
    // Seconds since the meter was made.
    double Elapsed() const noexcept;

private:
    void Show() noexcept;

    const bool enabled_;
    const bool console_;
    LARGE_INTEGER frequency_{};
    LARGE_INTEGER start_{};
    LARGE_INTEGER windowStart_{};
    LARGE_INTEGER lastShown_{};
    std::wstring label_;
    size_t elements_ = 0;
    size_t windowElements_ = 0;
    size_t shownLength_ = 0;
};

}  // namespace zpInspect
