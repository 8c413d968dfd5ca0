#pragma once
// A failure the user must hear about: a message and the program's exit code.

#include <stdexcept>
#include <string>

namespace zpInspect {

enum class ExitCode : int {
    Ok = 0,
    Usage = 2,           // an unknown option or a bad value
    NoWindow = 3,        // nothing matched the window selection
    PluginFailed = 4,    // the plug-in did not load or start
    OutputFailed = 5,    // an output file could not be written
    Internal = 6,        // anything else
    LaunchFailed = 7,    // the program to inspect could not be started
    AttachFailed = 8,    // the process to inspect could not be opened or entered
    TargetExited = 9,    // the inspected program ended during the inspection
    NoAnswer = 10,       // the inspected program did not answer within the time-out
};

class InspectError : public std::runtime_error {
public:
    InspectError(ExitCode code, std::wstring message)
        : std::runtime_error("inspect error"), code_(code), message_(std::move(message))
    {
    }
    ExitCode Code() const noexcept { return code_; }
    const std::wstring& Message() const noexcept { return message_; }

private:
    ExitCode code_;
    std::wstring message_;
};

}  // namespace zpInspect
