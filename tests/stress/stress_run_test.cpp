// Runs the stress program for a few seconds (zp_stress.exe --seconds 1 --rounds 2, as its own process, the
// accounting product's DLL inside) and checks that it exits cleanly with every check passed.
// The soak's slopes are judged by longer runs (scripts/stress --seconds 60).

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

TEST(StressProgram, PassesEveryCheckAndExitsCleanly)
{
    const zpTest::ChildOutcome outcome = zpTest::RunChild(ZP_STRESS_EXE, L"--seconds 1 --rounds 2");
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.output;
    std::vector<std::string> checks;
    std::istringstream lines(outcome.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) != 0 || line.rfind("| check ", 0) == 0) continue;
        checks.push_back(line.substr(2, line.find(':') - 2));
        EXPECT_NE(line.find("| passed |"), std::string::npos) << line;
    }
    EXPECT_EQ(checks, (std::vector<std::string>{"load", "legacy", "soak", "script", "restart", "end", "reload"})) << outcome.output;
}

}  // namespace
