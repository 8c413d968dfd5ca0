/*
 * Turns the argument vector into an Options value and produces the usage text from the same table.
 * Each row of OptionRows pairs an option's spelling and help with a function that stores its
 * value, so ParseCommandLine only has to find the row, fetch a value if the row wants one and call
 * that function. Checks that concern one number sit in ParseNumber; checks for empty texts and for
 * options that exclude each other run after the loop, when the whole line has been read. Bad input
 * leaves by an InspectError with ExitCode::Usage, so a caller does not get a half-filled Options.
 */
#include "tools/command_line.h"

#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <functional>

#include "tools/inspect_error.h"

namespace zpInspect {
namespace {

// One option of the table. A row without valueName is a flag, and its apply receives an empty
// string that it ignores.
struct OptionRow {
    const wchar_t* name;
    const wchar_t* valueName;  // null: a flag
    const wchar_t* help;
    std::function<void(Options&, const std::wstring&)> apply;
    // Set for --launch alone: what follows the program belongs to that program, even when it looks
    // like an inspector option.
    bool takesRest = false;  // every later argument belongs to it
};

// Accepts decimal text whose value lies within low and high, both included. Parsing in 64 bits
// lets a value just past 32 bits, such as 4294967296 for --pid, be compared with high before the
// cast narrows it.
unsigned long ParseNumber(const wchar_t* option, const std::wstring& text, unsigned long low, unsigned long high)
{
    wchar_t* end = nullptr;
    // wcstoull sets errno on overflow but does not clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    const unsigned long long value = std::wcstoull(text.c_str(), &end, 10);
    // The minus sign needs its own test because wcstoull accepts it and wraps:
    // "-18446744073709551615" would come out as 1. The test of *end refuses trailing text such as
    // "10ms".
    if (text.empty() || text[0] == L'-' || *end != L'\0' || errno || value < low || value > high)
        throw InspectError(ExitCode::Usage, std::wstring(option) + L" takes a whole number from " + std::to_wstring(low) +
                                                L" to " + std::to_wstring(high) + L", not '" + text + L"'");
    return static_cast<unsigned long>(value);
}

// The order of the rows is the order of the help text. The table is built once and stays put,
// which lets ParseCommandLine hold a pointer to a row.
const std::vector<OptionRow>& OptionRows()
{
    static const std::vector<OptionRow> rows = {
        {L"--details", nullptr, L"add moniker, generic control data, naming and the script object's members",
         [](Options& o, const std::wstring&) { o.details = true; }},
        {L"--json", nullptr, L"write one JSON document instead of the indented tree",
         [](Options& o, const std::wstring&) { o.json = true; }},
        {L"--depth", L"N", L"list at most N levels below each window's own element (0: that element alone)",
         [](Options& o, const std::wstring& v) { o.depth = static_cast<int>(ParseNumber(L"--depth", v, 0, 10000)); }},
        {L"--launch", L"PROGRAM [ARGS...]", L"start PROGRAM with ARGS (the rest of the line) and inspect it; it keeps running",
         [](Options& o, const std::wstring& v) { o.launch = {v}; }, true},
        {L"--pid", L"N", L"inspect the running process with id N",
         [](Options& o, const std::wstring& v) { o.processId = ParseNumber(L"--pid", v, 1, 0xFFFFFFFFul); }},
        {L"--list", nullptr, L"list the top-level windows of every process (process id, program, handle, class, title)",
         [](Options& o, const std::wstring&) { o.list = true; }},
        {L"--timeout", L"MS", L"the plug-in's call time-out: how long a GUI thread may take to answer (default 3000)",
         [](Options& o, const std::wstring& v) { o.timeoutMs = ParseNumber(L"--timeout", v, 100, 600000); }},
        {L"--legacy", nullptr, L"walk the windows through the legacy module: item name, Id, role, state, rectangle",
         [](Options& o, const std::wstring&) { o.legacy = true; }},
        {L"--class", L"PATTERN", L"the walked module's class pattern option (default: the demo's classes; * for another program)",
         [](Options& o, const std::wstring& v) { o.classPattern = v; }},
        {L"--window", L"WINDOW", L"only the windows with this title, class name or handle (decimal or 0x...)",
         [](Options& o, const std::wstring& v) { o.window = v; }},
        {L"--unfold", nullptr, L"list the client's elements again where the window object lists them too",
         [](Options& o, const std::wstring&) { o.unfold = true; }},
        {L"--html", L"FILE", L"also write a self-contained HTML report with each window's picture",
         [](Options& o, const std::wstring& v) { o.htmlFile = v; }},
        {L"--product", L"DIR", L"the product directory holding Extensions\\zpMSAAAppHook.dll",
         [](Options& o, const std::wstring& v) { o.productDirectory = v; }},
        {L"--help", nullptr, L"show this text", [](Options& o, const std::wstring&) { o.help = true; }},
    };
    return rows;
}

}  // namespace

std::wstring CommandName()
{
    wchar_t name[128];
    // The call returns the length without the terminator on success, 0 when there is nothing to
    // read, and the needed size when the buffer is too small. Names of 1 to 127 characters are
    // therefore used and the rest fall back to the default.
    const DWORD n = GetEnvironmentVariableW(L"ZP_INSPECT_COMMAND", name, 128);
    return n > 0 && n < 128 ? std::wstring(name, n) : L"msaa-inspect";
}

Options ParseCommandLine(const std::vector<std::wstring>& arguments)
{
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        std::wstring name = argument;
        std::optional<std::wstring> inlineValue;
        // Only the first '=' splits, and only after a leading "--": "--window=a=b" gives the name
        // --window and the value "a=b".
        if (const size_t eq = argument.find(L'='); argument.rfind(L"--", 0) == 0 && eq != std::wstring::npos) {
            name = argument.substr(0, eq);
            inlineValue = argument.substr(eq + 1);
        }
        const OptionRow* option = nullptr;
        for (const OptionRow& s : OptionRows())
            if (name == s.name) option = &s;
        if (!option) {
            if (name == L"-h" || name == L"/?") {
                options.help = true;
                continue;
            }
            throw InspectError(ExitCode::Usage,
                               L"unknown option '" + argument + L"' (" + CommandName() + L" --help lists the options)");
        }
        if (!option->valueName) {
            if (inlineValue) throw InspectError(ExitCode::Usage, std::wstring(option->name) + L" takes no value");
            option->apply(options, {});
            continue;
        }
        // The next argument is taken whatever it looks like, so "--window --json" looks for a
        // window called "--json".
        if (!inlineValue) {
            if (i + 1 >= arguments.size())
                throw InspectError(ExitCode::Usage, std::wstring(option->name) + L" needs a value: " + option->name + L" " +
                                                        option->valueName);
            inlineValue = arguments[++i];
        }
        option->apply(options, *inlineValue);
        // At this point i stands on the program in both spellings, "--launch=app" and "--launch
        // app", so the rest starts at i + 1. With "--launch app --json" the launch list becomes
        // {app, --json} and json stays false.
        if (option->takesRest) {
            options.launch.insert(options.launch.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
    }
    // An empty value can arrive through a bare "--class=" or an empty quoted argument, so presence
    // alone is not enough.
    if (options.classPattern && options.classPattern->empty())
        throw InspectError(ExitCode::Usage, L"--class needs a pattern, not an empty text");
    if (options.htmlFile && options.htmlFile->empty())
        throw InspectError(ExitCode::Usage, L"--html needs a file name");
    if (!options.launch.empty() && options.launch.front().empty())
        throw InspectError(ExitCode::Usage, L"--launch needs a program: --launch PROGRAM [ARGS...]");
    // Reached when --pid stands before --launch; after --launch it would already be one of the
    // program's arguments.
    if (!options.launch.empty() && options.processId)
        throw InspectError(ExitCode::Usage, L"--launch and --pid name two programs; give one of them");
    return options;
}

std::wstring UsageText()
{
    std::wstring text =
        L"usage: " + CommandName() + L" [options]\n"
        L"Loads the plug-in as the engine does, in the built-in demo application or, with --launch or\n"
        L"--pid, inside another program, and prints every window's elements as the tree module hands\n"
        L"them to the engine (with --legacy, as the legacy module hands them).\n\noptions:\n";
    for (const OptionRow& s : OptionRows()) {
        std::wstring left = std::wstring(L"  ") + s.name + (s.valueName ? std::wstring(L" ") + s.valueName : L"");
        // Help starts in column 28, or one space after a longer left part. "  --json" is padded
        // from 8 to 28 characters, while the --launch row already fills 28 and grows to 29.
        left.resize(left.size() < 28 ? 28 : left.size() + 1, L' ');
        text += left + s.help + L"\n";
    }
    return text;
}

}  // namespace zpInspect
