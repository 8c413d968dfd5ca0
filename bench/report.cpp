/*
 * Formats benchmark figures as text and prints the collected rows as a Markdown table followed by
 * notes. Duration, Times and Count choose precision and grouping by size, and Figures joins a
 * median and a minimum. Print works on a copy of the rows, so the report keeps them in the order
 * they were added.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zpBench {

std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Duration(double seconds)
{
    struct Unit {
        double scale;
        const char* name;
    };
    static const Unit units[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
    for (const Unit& unit : units) {
        // Takes the largest unit that gives at least 1, with nanoseconds for whatever is left,
        // zero included. About three digits remain: 0.0123 s becomes "12.3 ms" and 0.00025 s
        // becomes "250 us".
        if (seconds >= unit.scale || unit.scale == 1e-9) {
            const double value = seconds / unit.scale;
            return Fixed(value, value < 10 ? 2 : value < 100 ? 1 : 0) + " " + unit.name;
        }
    }
    return "0";
}

std::string Figures(const Stats& stats)
{
    return Duration(stats.median) + " (min " + Duration(stats.min) + ")";
}

std::string Times(double ratio)
{
    // At least two significant digits, so that a small ratio (the out-of-process row) never
    // reads as 0.00x.
    int decimals = ratio < 10 ? 2 : 1;
    // Adds one decimal for each leading zero after the point: 0.0042 goes from 2 to 4 decimals and
    // prints "0.0042x". The cap of 6 ends the loop for tiny ratios.
    for (double r = ratio; r > 0 && r < 0.1 && decimals < 6; r *= 10) ++decimals;
    return Fixed(ratio, decimals) + "x";
}

double Ratio(const Stats& a, const Stats& b)
{
    // A zero median, as an empty sample set has, gives 0 instead of a division by zero.
    return b.median > 0 ? a.median / b.median : 0;
}

std::string Count(size_t n)
{
    std::string digits = std::to_string(n);
    // Works from the right, so an inserted comma never shifts a position still to come: 1234567
    // becomes 1234,567 at i = 4 and 1,234,567 at i = 1. Three digits or fewer get none.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return digits;
}

namespace {

// The workload number a row's key starts with ("1" of "1as").
int WorkloadOf(const Row& row)
{
    // atoi stops at the first character that is no digit, so "1a" and "1as" both give 1.
    return std::atoi(row.key.c_str());
}

}  // namespace

void Report::Print() const
{
    // The workloads run in the order that suits the measurements; the table lists them by number.
    std::vector<Row> rows = rows_;
    // Stable, because rows with the same number compare equal and must keep the order they were
    // added in.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return WorkloadOf(a) < WorkloadOf(b); });
    std::printf("| # | workload | plug-in (median, min) | measured against | figure | target | met |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        // A row without a target shows "-" in both last columns, whatever its met flag says.
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.key.c_str(), row.workload.c_str(),
                    row.measured.c_str(), row.reference.c_str(), row.figureText.c_str(),
                    row.target.empty() ? "-" : row.target.c_str(), row.target.empty() ? "-" : row.met ? "yes" : "NO");
    }
    std::printf("\nFull objects: children that are accessible objects of their own (child id 0); simple elements: "
                "children that exist only as child ids of the list's object.\n");
    if (!notes_.empty()) std::printf("\n");
    for (const std::string& note : notes_) std::printf("%s\n", note.c_str());
    std::fflush(stdout);
}

}  // namespace zpBench
