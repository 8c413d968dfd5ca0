/*
 * Turns the process's command line, environment and loaded modules into yes-or-no answers, a child
 * limit and the product directory. Two tables pair each switch and application with its spelling;
 * IsSet and LoadedModule look up a row, and the short functions near the end combine their
 * answers. Only the split argument list is kept. Everything else is worked out again at each call,
 * so a caller that needs a stable answer has to store it. PrepareEnvironment alone changes the
 * process: it writes the variable that GetProductDirectory reads.
 */
#include "plugin/frame/settings.h"

#include <shellapi.h>
#include <climits>
#include <cstring>
#include <cwctype>

#include "base/ascii_case.h"
#include "base/unique_any.h"
#include "plugin/frame/app_hook_module.h"

namespace zpOpenAppHook {
namespace {

constexpr wchar_t kProductVariable[] = L"Vorrel10_Product_Path";
constexpr wchar_t kAlternativeSuffix[] = L"Alternative";
constexpr wchar_t kPathVariable[] = L"PATH";
constexpr wchar_t kExtensionsStep[] = L"extensions";
// The first read of a variable; longer values are read whole with a second one.
constexpr DWORD kPathCharacters = MAX_PATH;
constexpr DWORD kLongPathCharacters = 32767;

// ---- The settings table: command-line switches (substring tests) and quirk applications.

enum class Switch { AlternativeProductPath, SynchronousRelease, AlternativeRelease };

struct CommandLineSwitch {
    Switch which;
    const char* slashSpelling;
    const char* dashSpelling;
};

// Every Switch value needs a row here, because IsSet answers false for a value without one.
constexpr CommandLineSwitch kCommandLineSwitches[] = {
    {Switch::AlternativeProductPath, "/UseAlternativeProductPath", "-UseAlternativeProductPath"},
    {Switch::SynchronousRelease, "/zpUseSyncMSAAFree", "-zpUseSyncMSAAFree"},
    {Switch::AlternativeRelease, "/zpUseAltMSAAFree", "-zpUseAltMSAAFree"},
};

enum class Application { AcrobatReader, PowerChart, Word, Outlook };
// How the module is looked up: the ANSI or the wide function, as each quirk was found to need.
enum class Lookup { Wide, Ansi };

struct QuirkApplication {
    Application which;
    const char* moduleName;
    Lookup lookup;
};

constexpr QuirkApplication kQuirkApplications[] = {
    {Application::AcrobatReader, "AcroRd32.exe", Lookup::Wide},
    {Application::PowerChart, "powerchart.exe", Lookup::Wide},
    {Application::Word, "WINWORD.EXE", Lookup::Ansi},
    {Application::Outlook, "outlook.exe", Lookup::Wide},
};

// Product versions up to this one (major 10, minor 0) make the legacy model synchronise natively.
constexpr DWORD kLastNativeSyncOutlookVersion = 0x000A0000;

constexpr char kMaxChildCountName[] = "msaamaxchildcount";
constexpr wchar_t kNativeSyncSwitch[] = L"usenativesync";

bool IsSet(Switch which) noexcept
{
    for (const auto& entry : kCommandLineSwitches) {
        if (entry.which != which) continue;
        return CommandLineContains(entry.slashSpelling) || CommandLineContains(entry.dashSpelling);
    }
    return false;
}

// The lookup adds no reference to the module, so the handle must not be freed and is good only
// while the module stays loaded. A value without a table row gives null, the same as a module that
// is not loaded.
HMODULE LoadedModule(Application which) noexcept
{
    for (const auto& entry : kQuirkApplications) {
        if (entry.which != which) continue;
        if (entry.lookup == Lookup::Ansi) return GetModuleHandleA(entry.moduleName);
        wchar_t wide[MAX_PATH] = {};
        // Widening character by character is exact because the table's names are plain ASCII. The
        // bound leaves the last element zero as the terminator.
        for (size_t i = 0; entry.moduleName[i] && i + 1 < MAX_PATH; ++i) wide[i] = static_cast<wchar_t>(entry.moduleName[i]);
        return GetModuleHandleW(wide);
    }
    return nullptr;
}

// Any step that fails answers false, so an application whose version cannot be read is treated as
// a newer one.
bool IsOldOutlookLoaded() noexcept
{
    const HMODULE outlook = LoadedModule(Application::Outlook);
    if (!outlook) return false;
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(outlook, path, MAX_PATH);
    // A length equal to the buffer size means the path was cut off, and a cut path would name the
    // wrong file.
    if (length == 0 || length >= MAX_PATH) return false;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return false;
    try {
        std::vector<BYTE> data(size);
        if (!GetFileVersionInfoW(path, 0, size, data.data())) return false;
        VS_FIXEDFILEINFO* info = nullptr;
        UINT infoSize = 0;
        if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize)) return false;
        if (!info || infoSize < sizeof(VS_FIXEDFILEINFO)) return false;
        // The major number is in the high word and the minor in the low word, so one comparison
        // orders both: 9.5 (0x00090005) and 10.0 pass, 10.1 (0x000A0001) does not. info points
        // into data and must be read before data goes.
        return info->dwProductVersionMS <= kLastNativeSyncOutlookVersion;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The whole value, however long; empty when the variable is not set or is empty.
std::wstring ReadEnvironment(const wchar_t* name, DWORD firstRead)
{
    std::wstring value(firstRead, L'\0');
    for (;;) {
        // On success the length leaves out the terminator; when the buffer is too small it
        // includes it. A value of 300 characters read with 260 answers 301, and the second read
        // answers 300, which is below 301 and ends the loop. A value that grows between the reads
        // only costs another round.
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return {};
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);  // the length needed, its terminator included
    }
}

std::vector<std::wstring> SplitCommandLine() noexcept
{
    std::vector<std::wstring> arguments;
    const wchar_t* commandLine = GetCommandLineW();
    if (!commandLine) return arguments;
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(commandLine, &count);
    if (!split) return arguments;
    // The system returns the pointers and their strings as one block, so one release frees
    // everything, after the strings have been copied.
    BaseKF::UniqueLocalMemory owner(reinterpret_cast<HLOCAL>(split));
    try {
        arguments.assign(split, split + count);
    } catch (const std::bad_alloc&) {
        arguments.clear();
    }
    return arguments;
}

char UpperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::wstring ProductVariableName()
{
    std::wstring name = kProductVariable;
    if (IsSet(Switch::AlternativeProductPath)) name += kAlternativeSuffix;
    return name;
}

std::wstring GetProductDirectory() { return ReadEnvironment(ProductVariableName().c_str(), kPathCharacters); }

std::wstring ProductDirectoryFromModulePath(std::wstring_view modulePath)
{
    // The steps must run in this order, since the last one compares with a lower-case word.
    // "C:\App\Extensions\hook.dll" becomes "C:\App\Extensions", then "c:\app\extensions", then
    // "c:\app". Only a whole step is removed: "c:\app\myextensions" stays. A path without a
    // separator gives an empty directory.
    const size_t cut = modulePath.find_last_of(L"\\:");
    std::wstring directory(cut == std::wstring_view::npos ? std::wstring_view() : modulePath.substr(0, cut));
    for (wchar_t& c : directory) c = static_cast<wchar_t>(std::towlower(c));
    const size_t lastStep = directory.rfind(L'\\');
    if (lastStep != std::wstring::npos && directory.compare(lastStep + 1, std::wstring::npos, kExtensionsStep) == 0) {
        directory.resize(lastStep);
    }
    return directory;
}

void PrepareEnvironment()
{
    const std::wstring variable = ProductVariableName();
    // A variable that already has a value leaves PATH alone too; one that is set but empty counts
    // as not set.
    if (!ReadEnvironment(variable.c_str(), kLongPathCharacters).empty()) return;
    const std::wstring directory = ProductDirectoryFromModulePath(Module().FileName());
    SetEnvironmentVariableW(variable.c_str(), directory.c_str());
    const std::wstring path = ReadEnvironment(kPathVariable, kLongPathCharacters);
    // An empty directory is found at position 0 of any text, so a module path that could not be
    // read leaves PATH unchanged.
    if (path.empty() || path.find(directory) != std::wstring::npos) return;
    SetEnvironmentVariableW(kPathVariable, (directory + L";" + path).c_str());
}

bool CommandLineContains(std::string_view text) noexcept
{
    const char* commandLine = GetCommandLineA();
    if (!commandLine) return false;
    return std::string_view(commandLine).find(text) != std::string_view::npos;
}

const std::vector<std::wstring>& ProcessArguments() noexcept
{
    // The first call splits the command line, and the result is kept for the life of the process,
    // even when the split failed and the list is empty.
    static const std::vector<std::wstring> arguments = SplitCommandLine();
    return arguments;
}

bool HasSwitch(std::wstring_view name) noexcept
{
    const auto& arguments = ProcessArguments();
    // Starts at 1 to skip the program path; an empty list simply runs no round.
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (BaseKF::EqualIgnoringAsciiCase(arguments[i], name)) return true;
    }
    return false;
}

// Reads the text in one pass. In "app.exe /MsaaMaxChildCount:250 x" the slash starts the match,
// the 17 letters and the colon lead to Reading, the digits build 2, 25 and 250, and the space ends
// it. The first switch that reaches its colon decides; later ones are not looked at.
LONG ParseMaxChildCount(const char* commandLine) noexcept
{
    if (!commandLine) return kNoChildLimit;
    enum class State { Scanning, Matching, AfterName, Reading };
    constexpr size_t kNameLength = sizeof(kMaxChildCountName) - 1;
    State state = State::Scanning;
    size_t matched = 0;
    LONG value = 0;
    // A number beyond the 32-bit range means no limit, like no number at all.
    bool overflowed = false;
    for (const char* p = commandLine; *p; ++p) {
        const char c = *p;
        if (state == State::Reading) {
            if (c >= '0' && c <= '9') {
                const LONG digit = c - '0';
                // Tests before multiplying, so the signed value cannot overflow. With 214748364
                // read so far, a 7 is accepted and gives 2147483647, while an 8 sets the flag.
                if (value > (LONG_MAX - digit) / 10) overflowed = true;
                if (!overflowed) value = value * 10 + digit;
                continue;
            }
            // Another character right after the number spoils it: "250x" counts as no number.
            if (c != ' ') value = 0;
            break;
        }
        if (state == State::Matching) {
            const char expected = kMaxChildCountName[matched];
            if (c == expected || c == UpperAscii(expected)) {
                if (++matched == kNameLength) state = State::AfterName;
                continue;
            }
            // Falls through to the test for a switch character, because the character that broke
            // the match may start a new one, as the second slash in "//msaamaxchildcount:5" does.
            state = State::Scanning;
        } else if (state == State::AfterName) {
            if (c == ':') {
                state = State::Reading;
                continue;
            }
            state = State::Scanning;
        }
        if (c == '/' || c == '-' || c == '\\') {
            state = State::Matching;
            matched = 0;
        }
    }
    // A limit of 0 cannot be set: ":0" and a colon without digits both end here as no limit.
    return value == 0 || overflowed ? kNoChildLimit : value;
}

bool UseAlternativeReleaseMode() noexcept
{
    return IsSet(Switch::AlternativeRelease) || LoadedModule(Application::AcrobatReader) ||
           LoadedModule(Application::PowerChart);
}

bool UseSynchronousRelease() noexcept { return IsSet(Switch::SynchronousRelease); }

bool UseDirectCalls() noexcept { return LoadedModule(Application::AcrobatReader) != nullptr; }

bool IsWordLoaded() noexcept { return LoadedModule(Application::Word) != nullptr; }

bool UseNativeSynchronisation() noexcept { return HasSwitch(kNativeSyncSwitch) || IsOldOutlookLoaded(); }

LONG MaxChildCount() noexcept { return ParseMaxChildCount(GetCommandLineA()); }

bool IsPlatformWithoutApartments() noexcept
{
    // The top bit of the version value is clear on the NT family, where the answer is false
    // without a module lookup.
    const bool ntFamily = (GetVersion() & 0x80000000u) == 0;
    return !ntFamily && !GetModuleHandleW(L"ntdll.dll");
}

}  // namespace zpOpenAppHook
