// msaa-inspect: shows the windows of an application the way the engine sees them through the
// plug-in, which runs inside the application as the engine's plug-in does. The application is
// the built-in demo, running in this process, where this thread plays the engine; or another
// program, into which the agent (tools/agent) is loaded to play the engine there.

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/unique_any.h"
#include "tools/command_line.h"
#include "tools/demo_dialog.h"
#include "tools/engine_session.h"
#include "tools/html_report.h"
#include "tools/inspect_error.h"
#include "tools/inspect_windows.h"
#include "tools/json_output.h"
#include "tools/progress_meter.h"
#include "tools/remote_inspection.h"
#include "tools/system_text.h"
#include "tools/text_output.h"
#include "tools/utf8.h"
#include "tools/window_list.h"

namespace zpInspect {
namespace {

// Flushed at once, so that output to stdout and stderr appears in the order of the calls when both
// go to one console.
void Write(std::FILE* stream, const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

// The report file is opened before anything starts, so that a bad path fails at once.
BaseKF::UniqueHandle OpenOutput(const std::wstring& path)
{
    // CREATE_ALWAYS empties an existing report here, before the inspection runs, and share mode 0
    // keeps other programs from opening it until the handle is closed.
    BaseKF::UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // CreateFileW reports failure with this value and not with null, so it is released from the
    // wrapper, which would otherwise hold it as a handle to close.
    if (file.Get() == INVALID_HANDLE_VALUE) {
        file.Release();
        throw InspectError(ExitCode::OutputFailed, L"cannot write " + path + L": " + SystemText(GetLastError()));
    }
    return file;
}

// A write that succeeds but stores fewer bytes than given also counts as a failure.
void WriteOutput(HANDLE file, const std::wstring& path, const std::string& bytes)
{
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
        throw InspectError(ExitCode::OutputFailed, L"cannot write " + path + L": " + SystemText(GetLastError()));
}

// Keeps COM started on this thread for as long as the object lives. If the constructor throws, the
// destructor does not run, so CoUninitialize is paired with successful starts only.
class ComApartment {
public:
    ComApartment()
    {
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
            throw InspectError(ExitCode::Internal, L"COM did not start on the engine thread");
    }
    ~ComApartment() { CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

std::wstring FullPath(const std::wstring& path)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        // Returns the length without the terminator if the path fits, otherwise the size needed
        // with it. A path of 300 characters first returns 301; the buffer grows to 301, and the
        // second call returns 300, which is less.
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        // If the system cannot resolve the path, it is passed on as given.
        if (n == 0) return path;
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return full;
}

// Counted(1, "window") gives "1 window"; 0 and 2 take the plural.
std::string Counted(size_t n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

InspectRequest RequestFor(const Options& options)
{
    InspectRequest request;
    // Made absolute here because the request may be carried out inside another program, where a
    // relative path would start from that program's current directory.
    request.productDirectory = FullPath(options.productDirectory.value_or(EngineSession::DefaultProductDirectory()));
    // A pattern given by the user wins. Otherwise another program is searched with "*", and the
    // demo with its own pattern.
    request.classPattern = options.classPattern.value_or(options.Remote() ? L"*" : kDemoClassPattern);
    request.legacy = options.legacy;
    request.window = options.window;
    request.depth = options.depth;
    request.details = options.details;
    request.pictures = options.htmlFile.has_value();
    request.timeoutMs = options.timeoutMs;
    return request;
}

// Another program, inspected from inside through the agent. A program started here is awaited
// until it shows a window, and keeps running afterwards.
Inspection InspectOtherProgram(const Options& options, ProgressMeter& progress, std::string& where)
{
    constexpr DWORD kStartTimeoutMs = 20000;
    // Without a process id, launch must hold at least the program, since front() needs an element;
    // the rest are its arguments.
    const TargetProcess target =
        options.processId ? TargetProcess::Open(*options.processId)
                          : TargetProcess::Launch(options.launch.front(),
                                                  std::vector<std::wstring>(options.launch.begin() + 1, options.launch.end()));
    const std::string keptRunning = " (" + ToUtf8(target.Name()) + " runs on as process " + std::to_string(target.Id()) + ")";
    RemoteOutcome outcome;
    try {
        // Only a program started here is waited for, up to 20 seconds; one named by its process id
        // is taken as it is.
        if (!options.processId) target.AwaitWindow(kStartTimeoutMs);
        outcome = InspectInProcess(target, RequestFor(options), progress);
    } catch (const InspectError& e) {
        // A program started here and left running is named, so that the user can end it.
        if (options.processId || e.Code() == ExitCode::TargetExited) throw;
        // Thrown again with the same code, so the exit status still tells the original cause and
        // only the message grows.
        throw InspectError(e.Code(), e.Message() + FromUtf8(keptRunning));
    }
    // Ends the progress display before the warnings go to stderr. Run calls Finish again later, so
    // it has to bear a second call.
    progress.Finish();
    for (const std::wstring& warning : outcome.warnings) Write(stderr, "msaa-inspect: warning: " + ToUtf8(warning) + "\n");
    if (!options.processId)
        Write(stderr, "msaa-inspect: " + ToUtf8(target.Name()) + " runs on as process " + std::to_string(target.Id()) +
                          " (--pid " + std::to_string(target.Id()) + " inspects it again)\n");
    where = ", in " + ToUtf8(target.Name()) + " process " + std::to_string(target.Id());
    return std::move(outcome.inspection);
}

int Run(const std::vector<std::wstring>& arguments)
{
    // Help and the window list return before the report file is touched or COM is started.
    const Options options = ParseCommandLine(arguments);
    if (options.help) {
        Write(stdout, ToUtf8(UsageText()));
        return 0;
    }
    if (options.list) {
        Write(stdout, ToUtf8(FormatWindowList()));
        return 0;
    }
    BaseKF::UniqueHandle report;
    if (options.htmlFile) report = OpenOutput(*options.htmlFile);

    // Declared before the demo and the inspection, so it is destroyed after them and COM outlasts
    // whatever they use.
    ComApartment apartment;
    ProgressMeter progress(true);
    Inspection inspection;
    std::string where;
    if (options.Remote()) {
        inspection = InspectOtherProgram(options, progress, where);
    } else {
        // The demo lives only in this block, so its windows are gone when the output is formatted;
        // the formatters can rely on nothing but the values in the inspection.
        DemoApplication demo(MakeDemoDescription());
        inspection = InspectThroughPlugin(RequestFor(options), progress);
    }
    progress.Finish();
    if (options.json)
        Write(stdout, FormatJson(inspection, options.details));
    else
        Write(stdout, ToUtf8(FormatText(inspection, TextOptions{options.details, options.unfold})));
    // Comes after the output to stdout: if the report cannot be written, the user still has the
    // text or JSON, and the exit code tells of the failure.
    if (report) WriteOutput(report.Get(), *options.htmlFile, FormatHtml(inspection));

    // For example "msaa-inspect: 2 windows, 1 element, 0.31 s (legacy module)"; for another
    // program, where adds its name and process id inside the parentheses.
    char summary[200];
    std::snprintf(summary, sizeof summary, "msaa-inspect: %s, %s, %.2f s (%s module%s)\n",
                  Counted(inspection.windows.size(), "window").c_str(), Counted(CountElements(inspection), "element").c_str(),
                  progress.Elapsed(), ToUtf8(inspection.walker).c_str(), where.c_str());
    // Goes to stderr so that stdout carries the document alone and JSON can be piped to another
    // program.
    Write(stderr, summary);
    return 0;
}

std::vector<std::wstring> Arguments()
{
    int count = 0;
    // Taken from the wide command line, because the narrow arguments of main could lose characters
    // outside the code page.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    // Starts at 1 to leave out the program's own name. The strings are copied because LocalFree
    // below releases the array and its texts as one block.
    for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}

}  // namespace
}  // namespace zpInspect

int main()
{
    // In text mode each \n would be written as \r\n; binary mode leaves the UTF-8 bytes as they
    // were formatted.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    using namespace zpInspect;
    try {
        // An InspectError brings its own exit code, while other standard exceptions end with the
        // internal one.
        return Run(Arguments());
    } catch (const InspectError& e) {
        Write(stderr, "msaa-inspect: " + ToUtf8(e.Message()) + "\n");
        return static_cast<int>(e.Code());
    } catch (const std::exception& e) {
        Write(stderr, std::string("msaa-inspect: ") + e.what() + "\n");
        return static_cast<int>(ExitCode::Internal);
    }
}
