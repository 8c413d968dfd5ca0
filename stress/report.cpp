/*
 * Collects the check results in order, echoes each to stderr as it arrives, so that progress shows
 * before the Markdown table goes to stdout, and formats the figures for its cells.
 */
#include "stress/report.h"

#include <cstdio>

namespace zpStress {

void Report::Add(std::string check, std::string figures, bool passed)
{
    rows_.push_back(Row{std::move(check), std::move(figures), passed});
    // Reads the name from the stored row, because the parameter has been moved from.
    std::fprintf(stderr, "zp_stress: %s: %s\n", rows_.back().check.c_str(), passed ? "passed" : "FAILED");
}

void Report::Print() const
{
    std::printf("| check | figures | result |\n|---|---|---|\n");
    for (const Row& row : rows_) std::printf("| %s | %s | %s |\n", row.check.c_str(), row.figures.c_str(), row.passed ? "passed" : "FAILED");
    std::fflush(stdout);
}

bool Report::AllPassed() const noexcept
{
    for (const Row& row : rows_)
        if (!row.passed) return false;
    // A report with no rows counts as not passed.
    return !rows_.empty();
}

std::string Count(long long n)
{
    std::string digits = std::to_string(n < 0 ? -n : n);
    // Works from the right, so positions still to come stay valid: 1234567 becomes 1234,567 and
    // then 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return n < 0 ? "-" + digits : digits;
}

std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text) narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
    return narrow;
}

}  // namespace zpStress
