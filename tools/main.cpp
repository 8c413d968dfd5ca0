// msaa-inspect: shows the windows of an application the way the engine sees them through the
// plug-in. The application is the built-in demo, running in this process, as the engine's
// plug-in runs inside the application it tests; this thread plays the engine.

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
#include "tools/json_output.h"
#include "tools/process_windows.h"
#include "tools/screenshot.h"
#include "tools/text_output.h"
#include "tools/tree_walker.h"
#include "tools/utf8.h"

namespace zpInspect {
namespace {

void Write(std::FILE* stream, const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

std::wstring SystemText(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n ? std::wstring(text, n) : L"error " + std::to_wstring(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return message;
}

// The report file is opened before anything starts, so that a bad path fails at once.
BaseKF::UniqueHandle OpenOutput(const std::wstring& path)
{
    BaseKF::UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        file.Release();
        throw InspectError(ExitCode::OutputFailed, L"cannot write " + path + L": " + SystemText(GetLastError()));
    }
    return file;
}

void WriteOutput(HANDLE file, const std::wstring& path, const std::string& bytes)
{
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size())
        throw InspectError(ExitCode::OutputFailed, L"cannot write " + path + L": " + SystemText(GetLastError()));
}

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

std::wstring ClassList(const std::vector<HWND>& windows)
{
    std::wstring list;
    for (HWND w : windows) {
        const std::wstring name = WindowClassName(w);
        if (list.find(name) != std::wstring::npos) continue;
        if (!list.empty()) list += L", ";
        list += name;
    }
    return list;
}

Inspection Inspect(Walker& walker, const Options& options, ProgressMeter& progress)
{
    const WindowSelection selection{options.window};
    const std::vector<HWND> all = ProcessWindows();
    std::vector<HWND> selected;
    for (HWND w : all)
        if (Matches(w, selection)) selected.push_back(w);
    if (selected.empty())
        throw InspectError(ExitCode::NoWindow, L"no window has the title or handle '" + options.window +
                                                   L"' (windows here: " + ClassList(all) + L")");

    Inspection inspection;
    inspection.walker = walker.Name();
    const WalkOptions walk{options.depth, options.details || options.htmlFile.has_value()};
    for (HWND w : selected) {
        progress.BeginWindow(WindowClassName(w));
        std::optional<ElementNode> root = walker.Walk(w, walk, progress);
        if (!root) continue;
        WindowNode node;
        node.handle = w;
        node.title = WindowTitle(w);
        node.className = WindowClassName(w);
        RECT r = {};
        GetWindowRect(w, &r);
        node.windowRect = Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        node.root = std::move(*root);
        if (options.htmlFile) node.screenshot = CaptureWindowPng(w);
        inspection.windows.push_back(std::move(node));
    }
    progress.Finish();
    if (inspection.windows.empty())
        throw InspectError(ExitCode::NoWindow, L"the " + std::wstring(walker.Name()) + L" module serves none of the " +
                                                   std::to_wstring(selected.size()) + L" windows selected (class pattern '" +
                                                   options.classPattern.value_or(kDemoClassPattern) +
                                                   L"'; their classes: " + ClassList(selected) + L")");
    return inspection;
}

int Run(const std::vector<std::wstring>& arguments)
{
    const Options options = ParseCommandLine(arguments);
    if (options.help) {
        Write(stdout, ToUtf8(UsageText()));
        return 0;
    }
    BaseKF::UniqueHandle report;
    if (options.htmlFile) report = OpenOutput(*options.htmlFile);

    ComApartment apartment;
    ProgressMeter progress(true);
    DemoApplication demo(MakeDemoDescription());
    EngineSession engine(options.productDirectory.value_or(EngineSession::DefaultProductDirectory()));
    Inspection inspection;
    {
        const auto& modules = engine.Modules();
        if (modules.empty() || !TreeWalker::Accepts(modules.front()))
            throw InspectError(ExitCode::PluginFailed,
                               L"the plug-in registered no tree module that lists windows (IzpModuleWindows and "
                               L"IzpModuleObjects)");
        EngineSession::SetClassPatterns(modules.front(), options.classPattern.value_or(kDemoClassPattern));
        TreeWalker walker(modules.front());
        inspection = Inspect(walker, options, progress);
    }
    if (options.json)
        Write(stdout, FormatJson(inspection, options.details));
    else
        Write(stdout, ToUtf8(FormatText(inspection, options.details)));
    if (report) WriteOutput(report.Get(), *options.htmlFile, FormatHtml(inspection));

    char summary[160];
    std::snprintf(summary, sizeof summary, "msaa-inspect: %zu window%s, %zu elements, %.2f s (%s module)\n",
                  inspection.windows.size(), inspection.windows.size() == 1 ? "" : "s", CountElements(inspection),
                  progress.Elapsed(), ToUtf8(inspection.walker).c_str());
    Write(stderr, summary);
    return 0;
}

std::vector<std::wstring> Arguments()
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}

}  // namespace
}  // namespace zpInspect

int main()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    using namespace zpInspect;
    try {
        return Run(Arguments());
    } catch (const InspectError& e) {
        Write(stderr, "msaa-inspect: " + ToUtf8(e.Message()) + "\n");
        return static_cast<int>(e.Code());
    } catch (const std::exception& e) {
        Write(stderr, std::string("msaa-inspect: ") + e.what() + "\n");
        return static_cast<int>(ExitCode::Internal);
    }
}
