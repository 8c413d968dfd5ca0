#pragma once
// What changes the plug-in's behaviour: the process's command line, its environment, the
// applications loaded in the process (per-application quirks) and the engine's module options.
// The plug-in has no configuration file and writes no registry value. settings.cpp holds the
// table of every command-line switch and application quirk; each function below says which
// part of the plug-in reads it and when.

#include <windows.h>
#include <string>
#include <string_view>
#include <vector>

namespace zpOpenAppHook {

// ---- Product directory and environment --------------------------------------------------

// "Vorrel10_Product_Path", or with "/UseAlternativeProductPath" or "-UseAlternativeProductPath"
// anywhere on the command line the same name followed by "Alternative". Read each time.
std::wstring ProductVariableName();
// The value of the product directory variable, of any length; empty when it is not set.
std::wstring GetProductDirectory();
// Process attach, before the type libraries load: when the product directory variable is not
// set, sets it to the plug-in's directory (lower-cased, a last "extensions" step removed) and
// puts that directory in front of PATH unless PATH already holds it.
void PrepareEnvironment();
// The product directory that PrepareEnvironment derives from the plug-in's file path.
std::wstring ProductDirectoryFromModulePath(std::wstring_view modulePath);

// ---- Command line ----------------------------------------------------------------------

// The ANSI command line holds text anywhere (case-sensitive, also inside another argument or
// the program path).
bool CommandLineContains(std::string_view text) noexcept;
// The process's arguments as the system splits them, stored whole and in order; empty when
// the process has no command line. Built once.
const std::vector<std::wstring>& ProcessArguments() noexcept;
// An argument after the program path equals name, A to Z folded to a to z and nothing else.
bool HasSwitch(std::wstring_view name) noexcept;
// The value of a "MSAAMAXCHILDCOUNT" switch ('/', '-' or '\\', the name in any case, ':' and
// a decimal number ended by a space or the end of the line); -1 (no limit) otherwise, also for
// a number above 2147483647.
LONG ParseMaxChildCount(const char* commandLine) noexcept;

// ---- Settings, by their effect ----------------------------------------------------------

constexpr LONG kNoChildLimit = -1;

// Release worker, decided once at DLL load: cookies handed to it are not revoked and no
// worker starts ("/zpUseAltMSAAFree", "-zpUseAltMSAAFree", or a quirk application loaded).
bool UseAlternativeReleaseMode() noexcept;
// Release worker, at each start: no worker, cookies revoked on the releasing thread
// ("/zpUseSyncMSAAFree", "-zpUseSyncMSAAFree").
bool UseSynchronousRelease() noexcept;
// Window-thread calls, decided at the first call: steps run on the calling thread.
bool UseDirectCalls() noexcept;
// Window acceptance of both modules, at each test: a window titled "Printing" is not served.
bool IsWordLoaded() noexcept;
// Legacy module construction: steps that would run on a window's thread run on the calling
// thread (the "usenativesync" switch, or an "outlook.exe" of product version 10.0 or earlier).
bool UseNativeSynchronisation() noexcept;
// Legacy module construction: the legacy model's child enumeration limit, or kNoChildLimit.
LONG MaxChildCount() noexcept;
// Window-thread calls, at static initialisation: a system outside the NT family without
// "ntdll.dll", on which apartment queries answer 0.
bool IsPlatformWithoutApartments() noexcept;

// ---- Module options, set by the engine through IzpModuleOptions -------------------------

// The tree class patterns (tree module) and the window class patterns (legacy module).
constexpr GUID kClassPatternOption = {0x113608F6, 0x48E7, 0x4F3E, {0x9C, 0x3D, 0xE5, 0x1E, 0x3D, 0x82, 0x72, 0x66}};
// The tree disable flag and the legacy enable flag; false until set.
constexpr GUID kEnableOption = {0x3BAA9083, 0xAE46, 0x48CE, {0xBF, 0xF4, 0xA6, 0x56, 0xDE, 0xCF, 0x8E, 0x2F}};
// The start-wait time-out of window-thread calls, in milliseconds.
constexpr GUID kCallTimeoutOption = {0xFB1CAF99, 0x7FA6, 0x447C, {0xB9, 0x63, 0xD8, 0x62, 0xCA, 0x8B, 0xFF, 0x89}};
constexpr DWORD kDefaultCallTimeoutMilliseconds = 3000;

}  // namespace zpOpenAppHook
