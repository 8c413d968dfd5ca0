#pragma once
// Where the plug-in test program finds the built product and the settings probe, and scratch
// product directories laid out the way a test case needs them.

#include <windows.h>

#include <filesystem>
#include <string>

namespace zpTest {

// A Unix path of the build as Wine sees it (drive Z:).
std::wstring WindowsPath(const char* unixPath);

std::wstring ProductDirectory();
std::wstring ExtensionsDirectory();
std::wstring PluginFile();
std::wstring EngineTypeLibraryFile();
std::wstring SettingsProbe();

// What a child process wrote to its standard output and error, and how it ended (exit code 1
// when it did not start or did not end within a minute, and was ended then).
struct ChildRun {
    DWORD exitCode = 1;
    std::string output;
};
// Runs program with exactly this command line (its first token is what the child sees as its
// program path); environment is a block for CreateProcessW, or null for the parent's own.
ChildRun RunChild(const std::wstring& program, std::wstring commandLine, wchar_t* environment = nullptr);
// This test program run with one test (disabled ones included).
ChildRun RunThisProgram(const std::wstring& test);

// Waits, a bounded number of short pauses, until no module named zpMSAAAppHook.dll is
// loaded: a release worker that is ending holds the DLL until its thread exits.
bool WaitUntilUnloaded();

// A fresh directory under the test's scratch area, removed with everything in it at the end.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::wstring& name);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }
    // Copies a file into relativeDirectory (created as needed) under the given name.
    std::wstring Place(const std::wstring& source, const std::wstring& relativeDirectory, const std::wstring& name) const;

private:
    std::filesystem::path path_;
};

}  // namespace zpTest
