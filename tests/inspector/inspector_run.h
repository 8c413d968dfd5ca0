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

// The output's lines, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// A text of the inspector's ASCII names as bytes, for messages and comparisons.
std::string Narrow(const std::wstring& text);

}  // namespace zpTest
