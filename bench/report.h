#pragma once
// The benchmarks' table: one row per figure, with what it was measured against and its
// target; and the notes that say where the time goes.

#include <string>
#include <vector>

#include "bench/harness.h"

namespace zpBench {

struct Row {
    std::string key;        // "1a": workload number and variant
    std::string workload;   // what was measured
    std::string measured;   // the plug-in's figure (median, min)
    std::string reference;  // what it is compared with
    double figure = 0;      // the ratio or value the target speaks of
    std::string figureText;
    std::string target;     // empty: no target
    bool met = true;
};

class Report {
public:
    void Add(Row row) { rows_.push_back(std::move(row)); }
    void Note(std::string text) { notes_.push_back(std::move(text)); }
    // The table in Markdown, then the notes.
    void Print() const;

private:
    std::vector<Row> rows_;
    std::vector<std::string> notes_;
};

// "412 ms" / "3.1 us": seconds in the unit that suits them.
std::string Duration(double seconds);
// "median 412 ms, min 398 ms".
std::string Figures(const Stats& stats);
// "4.2x".
std::string Times(double ratio);
std::string Fixed(double value, int decimals);
// Median over median, as the ratio of one run.
double Ratio(const Stats& a, const Stats& b);
// "10,000".
std::string Count(size_t n);

}  // namespace zpBench
