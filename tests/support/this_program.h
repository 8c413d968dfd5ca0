#pragma once
// Test support: this test program run again as a child process, with other switches.

#include <string>

namespace zpTest {

// Runs this test program again with --gtest_filter=filter (disabled tests included) and the
// extra arguments; the child's exit code, or -1 when it could not run or did not end in time.
int RunThisProgram(const std::wstring& filter, const std::wstring& extraArguments);

// The directory of this test program, with a trailing backslash.
std::wstring ProgramDirectory();

}  // namespace zpTest
