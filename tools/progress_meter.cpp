/*
 * Counts elements and times a walk with the performance counter, writing to standard error at a
 * limited rate. BeginWindow restarts the clock and count of one window, while the total count and
 * Elapsed run on from construction. Output is driven by ElementRead alone, so the line stands
 * still while a single element is being read.
 */
#include "tools/progress_meter.h"

#include <cstdio>

#include "tools/utf8.h"

namespace zpInspect {
namespace {

// Serves both as the delay before a window's first report and as the interval between lines when
// not on a console.
constexpr double kQuietSeconds = 1.0;
constexpr double kRefreshSeconds = 0.25;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) noexcept
{
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() noexcept
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

}  // namespace

ProgressMeter::ProgressMeter(bool enabled) noexcept
    : enabled_(enabled), console_(GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_CHAR)
{
    QueryPerformanceFrequency(&frequency_);
    start_ = windowStart_ = Now();
}

void ProgressMeter::BeginWindow(std::wstring label) noexcept
{
    label_ = std::move(label);
    windowStart_ = Now();
    // Zero means nothing shown yet for this window, so its first report waits only for the quiet
    // time.
    lastShown_ = LARGE_INTEGER{};
    windowElements_ = 0;
}

void ProgressMeter::ElementRead() noexcept
{
    ++elements_;
    ++windowElements_;
    // The counts above are kept even when reporting is off, so Elements stays right.
    if (!enabled_) return;
    const LARGE_INTEGER now = Now();
    if (Seconds(windowStart_, now, frequency_) < kQuietSeconds) return;
    const double refresh = console_ ? kRefreshSeconds : kQuietSeconds;
    if (lastShown_.QuadPart && Seconds(lastShown_, now, frequency_) < refresh) return;
    lastShown_ = now;
    Show();
}

void ProgressMeter::Show() noexcept
{
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%smsaa-inspect: %s: %zu elements so far, %.1f s%s", console_ ? "\r" : "",
                                ToUtf8(label_).c_str(), windowElements_, Seconds(windowStart_, Now(), frequency_),
                                console_ ? "" : "\n");
    if (n <= 0) return;
    if (!console_) {
        std::fwrite(line, 1, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1, stderr);
        std::fflush(stderr);
        return;
    }
    // snprintf returns the length the full text would have had, so it is capped at the 159
    // characters that fit in line.
    const size_t length = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    std::fwrite(line, 1, length, stderr);
    // Spaces cover what a longer earlier line left behind: 50 characters after 60 are followed by
    // 10 spaces.
    for (size_t i = length; i < shownLength_; ++i) std::fputc(' ', stderr);
    shownLength_ = length > shownLength_ ? length : shownLength_;
    std::fflush(stderr);
}

void ProgressMeter::Finish() noexcept
{
    // shownLength_ is set only on a console, so elsewhere this does nothing; the reset at the end
    // makes the destructor's call harmless after an explicit one.
    if (!shownLength_) return;
    std::fputc('\r', stderr);
    // Counting starts at 1 because shownLength_ includes the leading carriage return, which takes
    // up no column.
    for (size_t i = 1; i < shownLength_; ++i) std::fputc(' ', stderr);
    std::fputc('\r', stderr);
    std::fflush(stderr);
    shownLength_ = 0;
}

double ProgressMeter::Elapsed() const noexcept { return Seconds(start_, Now(), frequency_); }

}  // namespace zpInspect
