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
