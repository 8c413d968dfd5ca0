#pragma once
// The inspector's command line.

#include <optional>
#include <string>
#include <vector>

namespace zpInspect {

struct Options {
    bool help = false;
    bool details = false;
    bool json = false;
    bool unfold = false;
    bool legacy = false;
    int depth = -1;
    std::optional<std::wstring> classPattern;
    std::wstring window;
    std::optional<std::wstring> htmlFile;
    std::optional<std::wstring> productDirectory;
    // Another program instead of the demo: started (the program, then its arguments) or
    // running (its process id). --list shows the windows of every process instead.
    std::vector<std::wstring> launch;
    std::optional<unsigned long> processId;
    bool list = false;
    unsigned long timeoutMs = 3000;

    bool Remote() const noexcept { return !launch.empty() || processId.has_value(); }
};

// Throws InspectError (ExitCode::Usage) for an unknown option, a missing or a bad value.
Options ParseCommandLine(const std::vector<std::wstring>& arguments);

// The command the user typed, for messages and the usage text: msaa-inspect, or what the
// script that runs it names in ZP_INSPECT_COMMAND.
std::wstring CommandName();

// The text --help prints.
std::wstring UsageText();

}  // namespace zpInspect
