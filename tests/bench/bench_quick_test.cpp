// Runs the benchmark program on a small N (zp_bench.exe --quick, as its own process, the real
// DLL inside) and checks that it ends well and that every row of its table carries a figure.
// Not tested here: the figures themselves, which belong to the machine (scripts/bench).

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using Outcome = zpTest::ChildOutcome;

// One run serves every test of the program.
const Outcome& QuickBenchmark()
{
    static const Outcome outcome = zpTest::RunChild(ZP_BENCH_EXE, L"--quick");
    return outcome;
}

// The table's rows by key: the cells of each "| key | … |" line.
std::map<std::string, std::vector<std::string>> Rows(const std::string& output)
{
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the child's text-mode output
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        for (std::string cell; std::getline(parts, cell, '|');) {
            const size_t first = cell.find_first_not_of(' ');
            const size_t last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? std::string() : cell.substr(first, last - first + 1));
        }
        if (!cells.empty()) rows[cells.front()] = cells;
    }
    return rows;
}

TEST(QuickBenchmark, EndsWellAndGivesAFigureInEveryRow)
{
    const Outcome& outcome = QuickBenchmark();
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.output;
    const auto rows = Rows(outcome.output);

    struct Expected {
        const char* key;
        bool positive;  // a time ratio, never 0; memory figures and call counts may be 0
    };
    const Expected expected[] = {
        {"1a", true},  {"1b", true},  {"1c", true},  {"1d", true},  {"1e", true},  {"1f", false}, {"1as", true},
        {"1bs", true}, {"1cs", true}, {"1es", true}, {"1fs", false}, {"2a", true},  {"2b", true},  {"3", true},
        {"4a", true},  {"4b", true},  {"4c", true},  {"5", true},   {"6a", false}, {"6b", false}, {"6c", false},
    };
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.key);
        const auto found = rows.find(row.key);
        ASSERT_NE(found, rows.end()) << outcome.output;
        const std::vector<std::string>& cells = found->second;
        ASSERT_EQ(cells.size(), 7u) << "key, workload, plug-in, measured against, figure, target, met";
        char* end = nullptr;
        const double figure = std::strtod(cells[4].c_str(), &end);
        EXPECT_NE(end, cells[4].c_str()) << "no number in " << cells[4];
        EXPECT_TRUE(std::isfinite(figure)) << cells[4];
        if (row.positive) {
            EXPECT_GT(figure, 0) << cells[4];
        }
        EXPECT_TRUE(cells[6] == "yes" || cells[6] == "NO" || cells[6] == "-") << cells[6];
    }
    EXPECT_EQ(rows.size(), std::size(expected) + 1) << "one header row and the rows above, no others";
}

TEST(QuickBenchmark, TableIsInWorkloadOrderAndSaysWhatTheListsHold)
{
    const Outcome& outcome = QuickBenchmark();
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.output;
    std::istringstream lines(outcome.output);
    int previous = 0;
    bool tableEnded = false, explained = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) == 0) {
            const int workload = std::atoi(line.c_str() + 2);
            if (workload == 0) continue;  // the header
            EXPECT_GE(workload, previous) << line;
            previous = workload;
        } else if (previous && !tableEnded && line.find_first_not_of(" \r") != std::string::npos) {
            tableEnded = true;
            explained = line.find("ull objects") != std::string::npos && line.find("simple elements") != std::string::npos;
        }
    }
    EXPECT_TRUE(explained) << "the first line under the table says what full objects and simple elements are";
}

}  // namespace
