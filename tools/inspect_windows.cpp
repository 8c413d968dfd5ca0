/*
 * Runs one inspection from start to end: loads the plug-in, picks the tree or the legacy module,
 * sets its options and walks the windows that match the request. InspectThroughPlugin prepares the
 * module and hands a walker for it to InspectWindows, which collects one WindowNode for each
 * window the walker returns a root for. Conditions that leave no result are thrown as
 * InspectError, with a message that names what was looked for.
 */
#include "tools/inspect_windows.h"

#include <windows.h>

#include <vector>

#include "tools/engine_session.h"
#include "tools/inspect_error.h"
#include "tools/legacy_walker.h"
#include "tools/process_windows.h"
#include "tools/repeated_elements.h"
#include "tools/screenshot.h"
#include "tools/tree_walker.h"

namespace zpInspect {
namespace {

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

// A GUI thread that does not take a message in time would only make every window-thread call
// of the plug-in time out; say so instead.
void ExpectAnswer(HWND window, unsigned long timeoutMs)
{
    DWORD_PTR result = 0;
    // WM_NULL asks nothing of the window, so a reply just shows that its thread takes messages. A
    // thread already considered hung fails at once instead of using up the time. A window
    // destroyed meanwhile is no time-out and passes.
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &result) || !IsWindow(window))
        return;
    throw InspectError(ExitCode::NoAnswer, L"the GUI thread of window " + FormatHandle(window) + L" (" +
                                               WindowClassName(window) + L") does not answer within " +
                                               std::to_wstring(timeoutMs) + L" ms");
}

Inspection InspectWindows(Walker& walker, const InspectRequest& request, WalkProgress& progress)
{
    const std::vector<HWND> all = ProcessWindows();
    std::vector<HWND> selected;
    for (HWND w : all)
        if (Matches(w, WindowSelection{request.window})) selected.push_back(w);
    if (selected.empty())
        throw InspectError(ExitCode::NoWindow, all.empty() ? L"the program shows no window"
                                                           : L"no window has the title, class name or handle '" +
                                                                 request.window + L"' (windows here: " +
                                                                 SelectableNames(all) + L")");

    Inspection inspection;
    inspection.walker = walker.Name();
    // Asking for pictures turns on the same walk option as asking for details.
    const WalkOptions walk{request.depth, request.details || request.pictures};
    for (HWND w : selected) {
        ExpectAnswer(w, request.timeoutMs);
        progress.BeginWindow(WindowClassName(w));
        std::optional<ElementNode> root = walker.Walk(w, walk, progress);
        if (!root) {
            // No root can mean that the module does not serve the window or that its thread
            // stopped answering during the walk. The second check throws in the latter case;
            // otherwise the window is skipped.
            ExpectAnswer(w, request.timeoutMs);
            continue;
        }
        WindowNode node;
        node.handle = w;
        node.title = WindowTitle(w);
        node.className = WindowClassName(w);
        RECT r = {};
        GetWindowRect(w, &r);
        // Edges become position and size: left 100 and right 500 give a width of 400. If
        // GetWindowRect fails, r stays all zero.
        node.windowRect = Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        node.root = std::move(*root);
        if (request.pictures) node.screenshot = CaptureWindowPng(w);
        inspection.windows.push_back(std::move(node));
    }
    // Windows matched the selection, but none produced a root, so the message lists the pattern
    // and their classes to compare.
    if (inspection.windows.empty())
        throw InspectError(ExitCode::NoWindow, L"the " + std::wstring(walker.Name()) + L" module serves none of the " +
                                                   std::to_wstring(selected.size()) + L" windows selected (class pattern '" +
                                                   request.classPattern + L"'; their classes: " + ClassList(selected) +
                                                   L")");
    FinishInspection(inspection);
    return inspection;
}

}  // namespace

Inspection InspectThroughPlugin(const InspectRequest& request, WalkProgress& progress)
{
    // Declared first and so destroyed last: the walker and the module reference below depend on
    // the loaded plug-in.
    EngineSession engine(request.productDirectory);
    const auto& modules = engine.Modules();
    // The engine knows the modules by their place in the registry: the tree module first, the
    // legacy module second.
    const size_t place = request.legacy ? 1 : 0;
    // The size test comes first, so the index is valid when Accepts runs; the legacy module needs
    // at least two entries.
    if (modules.size() <= place || !ModuleWalker::Accepts(modules[place]))
        throw InspectError(ExitCode::PluginFailed, std::wstring(L"the plug-in registered no ") +
                                                       (request.legacy ? L"legacy" : L"tree") +
                                                       L" module that lists windows (IzpModuleWindows and "
                                                       L"IzpModuleObjects)");
    const BaseKF::ComPtr<IzpModule>& module = modules[place];
    // The options are set before the walker exists, so they apply from its first call.
    EngineSession::SetCallTimeout(module, request.timeoutMs);
    EngineSession::SetClassPatterns(module, request.classPattern);
    if (request.legacy) {
        EngineSession::SetEnabled(module, true);
        LegacyWalker walker(module);
        return InspectWindows(walker, request, progress);
    }
    TreeWalker walker(module);
    return InspectWindows(walker, request, progress);
}

}  // namespace zpInspect
