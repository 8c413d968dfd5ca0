#pragma once
// Runs msaa-inspect.exe as its own process, as a user runs it, and collects what it wrote.

#include <string>
#include <vector>

namespace zpTest {

struct RunResult {
    bool finished = false;  // false: still running at the time limit (then it was killed)
    unsigned long exitCode = 0;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error
};

RunResult RunInspector(const std::vector<std::wstring>& arguments);

// A Unix path of the build as Wine names it.
std::wstring WindowsPath(const char* unixPath);

}  // namespace zpTest
