// zp_stress: the plug-in under concurrent load, churn, restarts and reloads, with nothing left
// behind. The accounting product's DLL (the shipped DLL plus its accounting export) is loaded
// and driven as the engine drives it, through both its modules; the application is kit windows
// on their own GUI threads whose trees keep changing. One row per check; the exit code is 1
// when a row failed, 3 when an engine thread hung, 4 when the process crashed.
//
//   zp_stress.exe [--seconds N] [--rounds N] [--no-remake] [--tree-only]
//
// --seconds: the soak, the seconds of the main load (default 10); --rounds: the restarts and
// the reloads, each (default 10); --no-remake: the windows are never destroyed and made again
// (by default they are now and then from the main load on, some with their GUI thread);
// --tree-only: the main load (and so the soak) without the legacy threads. The other checks
// take a few seconds each.

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "stress/churning_app.h"
#include "stress/crash_report.h"
#include "stress/engine_load.h"
#include "stress/legacy_load.h"
#include "stress/marshal_cost.h"
#include "stress/process_sampler.h"
#include "stress/report.h"
#include "stress/session.h"

namespace {

using namespace zpStress;

constexpr char kUsage[] = "usage: zp_stress.exe [--seconds N] [--rounds N] [--no-remake] [--tree-only]\n";
constexpr int kEngineThreads = 8;
// The legacy load has one thread per window: a window's legacy objects are used by one thread.
constexpr int kRestartThreads = 4;
constexpr int kWindows = 3;
constexpr int kDepth = 3;
// Restarts and reloads, each.
constexpr int kRounds = 10;
// The load threads end within this after they are asked to: the reads of one item, each bounded
// by the start-wait time-out where the GUI thread does not take the call.
constexpr DWORD kStopBound = 30000;
// The module leaves the process within this after its last FreeLibrary: the release worker
// holds it until the worker's last batch is done.
constexpr DWORD kUnloadBound = 10000;
// Finalize waits for the disconnected objects for at most a second.
constexpr double kFinalizeBound = 1.5;
// The soak's slopes are judged on at least this many samples after the warm-up.
constexpr size_t kSamplesToJudge = 10;
constexpr double kHeapBytesSlope = 16 * 1024;
constexpr double kHandlesSlope = 0.5;
constexpr double kThreadsSlope = 0.05;

// What the plug-in keeps after Finalize with every object released (README: the resident state).
constexpr ZpAccounting kResident = {kZpResidentObjects, 0, 0, 0, 0, 0, 0, 0};

std::wstring WindowsPath(const char* unixPath)
{
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c; ++c) path.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
    return path;
}

std::string LoadText(const LoadFigures& figures)
{
    std::string text = Count(figures.calls) + " calls on " + Count(figures.items) + " items, " +
                       Count(figures.failures) + " failures (gone elements), " + Count(figures.wrongAnswers) +
                       " wrong answers";
    if (figures.wrongNoted) text += " (first: " + Narrow(figures.firstWrong) + ")";
    return text;
}

std::string AccountingText(const ZpAccounting& a)
{
    return "objects " + Count(a.liveObjects) + ", cookies " + Count(a.gitCookies) + ", framework registry " +
           Count(a.frameworkObjects) + ", connection registry " + Count(a.connections) + ", hooks " + Count(a.hooks) +
           ", release queue " + Count(a.releaseQueue) + ", release worker " + Count(a.releaseWorker) +
           ", legacy hooks " + Count(a.windowProcedureHooks);
}

bool SameAccounting(const ZpAccounting& a, const ZpAccounting& b)
{
    return a.liveObjects == b.liveObjects && a.gitCookies == b.gitCookies && a.frameworkObjects == b.frameworkObjects &&
           a.connections == b.connections && a.hooks == b.hooks && a.releaseQueue == b.releaseQueue &&
           a.releaseWorker == b.releaseWorker && a.windowProcedureHooks == b.windowProcedureHooks;
}

LoadSource TreeSource(const Session& session, const ChurningApp& app, bool scriptMembers)
{
    return LoadSource{[&session] { return session.Tree(); }, [&app] { return app.Windows(); }, scriptMembers};
}

LoadSource LegacySource(const Session& session, const ChurningApp& app)
{
    return LoadSource{[&session] { return session.Legacy(); }, [&app] { return app.Windows(); }, true};
}

LoadThreads::Round TreeRound(LoadSource source, int depth, LoadFigures& figures)
{
    return [source = std::move(source), depth, &figures](int, const std::atomic<bool>& stop) {
        WalkTreeOnce(source, depth, figures, &stop);
    };
}

// Thread n walks window n's legacy objects.
LoadThreads::Round LegacyRound(LoadSource source, int depth, LoadFigures& figures)
{
    return [source = std::move(source), depth, &figures](int thread, const std::atomic<bool>& stop) {
        WalkLegacyOnce(source, static_cast<size_t>(thread), depth, figures, &stop);
    };
}

// Walks every window once through both modules, on the calling thread.
void WalkBothOnce(const Session& session, const ChurningApp& app, LoadFigures& figures)
{
    WalkTreeOnce(TreeSource(session, app, false), 1, figures);
    for (size_t window = 0; window < static_cast<size_t>(kWindows); ++window)
        WalkLegacyOnce(LegacySource(session, app), window, 1, figures);
}

// An engine thread that does not end is a hang: the table so far, and the process ends.
void StopOrEnd(LoadThreads& threads, const std::string& check, Report& report)
{
    if (const int hung = threads.Stop(kStopBound)) {
        report.Add(check, std::to_string(hung) + " engine threads did not end within " + std::to_string(kStopBound) + " ms",
                   false);
        report.Print();
        ReportThreads("engine threads hung");
        std::_Exit(3);
    }
}

struct Options {
    int seconds = 10;
    int rounds = kRounds;
    bool remake = true;
    bool treeOnly = false;
};

// The heap's growth that the platform's marshaling of the served objects accounts for.
struct ServedObjects {
    double perSecond = 0;
    double bytesEach = 0;
    double BytesPerSecond() const { return perSecond * bytesEach; }
};

std::string SoakText(const Slopes& slopes, const ProcessSample& last, const ServedObjects& served)
{
    return std::to_string(slopes.samples) + " samples; heap bytes in use " +
           Fixed(slopes.heapBytesInUsePerSecond / 1024, 1) + " KiB/s (at " + Fixed(last.heapBytesInUse / 1048576, 1) +
           " MiB), of which " + Fixed(served.BytesPerSecond() / 1024, 1) + " KiB/s the platform keeps of " +
           Fixed(served.perSecond, 1) + " served objects/s (" + Fixed(served.bytesEach, 0) +
           " bytes per marshaling), so " + Fixed((slopes.heapBytesInUsePerSecond - served.BytesPerSecond()) / 1024, 1) +
           " KiB/s the plug-in's; private bytes " + Fixed(slopes.privateBytesPerSecond / 1024, 1) + " KiB/s (at " +
           Fixed(last.privateBytes / 1048576, 1) + " MiB); handles " + Fixed(slopes.handlesPerSecond, 2) + "/s (at " +
           Count(static_cast<long long>(last.handles)) + "), threads " + Fixed(slopes.threadsPerSecond, 3) + "/s (at " +
           Count(static_cast<long long>(last.threads)) + ")";
}

void LoadAndSoak(Session& session, ChurningApp& app, const Options& options, Report& report)
{
    const int seconds = options.seconds;
    const std::string check = "load: " + std::to_string(kEngineThreads) + " engine threads, " + std::to_string(seconds) +
                              " s, " + std::to_string(kWindows) + " churning windows" +
                              (options.remake ? ", remade now and then" : "");
    const std::string legacyCheck = "legacy: " + std::to_string(kWindows) + " engine threads, one per window, " +
                                    std::to_string(seconds) + " s, beside the load";
    LoadFigures figures, legacy;
    ServedObjects served;
    served.bytesEach = HeapBytesPerMarshaling();
    const long servedBefore = app.ObjectsServed();
    ProcessSampler sampler;
    app.StartChurn(options.remake);
    {
        LoadThreads threads(kEngineThreads, TreeRound(TreeSource(session, app, false), kDepth, figures));
        LoadThreads legacyThreads(options.treeOnly ? 0 : kWindows, LegacyRound(LegacySource(session, app), kDepth, legacy));
        Sleep(static_cast<DWORD>(seconds) * 1000);
        StopOrEnd(threads, check, report);
        StopOrEnd(legacyThreads, legacyCheck, report);
    }
    app.StopChurn();
    const Slopes slopes = sampler.Finish(seconds / 3.0);
    served.perSecond = static_cast<double>(app.ObjectsServed() - servedBefore) / seconds;
    report.Add(check,
               LoadText(figures) + "; " + Count(app.Changes()) + " tree changes, " + Count(app.Remakes()) +
                   " windows remade",
               figures.wrongAnswers == 0 && figures.items > 0);
    if (options.treeOnly)
        report.Add(legacyCheck, "not run (--tree-only)", true);
    else
        report.Add(legacyCheck, LoadText(legacy), legacy.wrongAnswers == 0 && legacy.items > 0);
    const bool judged = slopes.samples >= kSamplesToJudge;
    report.Add("soak: slopes after a third of the time",
               SoakText(slopes, sampler.Last(), served) +
                   (judged ? "" : "; too few samples to judge (--seconds 30 or more)"),
               !judged || (slopes.heapBytesInUsePerSecond - served.BytesPerSecond() <= kHeapBytesSlope &&
                           slopes.handlesPerSecond <= kHandlesSlope && slopes.threadsPerSecond <= kThreadsSlope));
}

void ScriptMembers(Session& session, ChurningApp& app, int seconds, Report& report)
{
    const std::string check = "script: " + std::to_string(kEngineThreads) + " engine threads, " + std::to_string(seconds) +
                              " s, role members and drivers, trees changing";
    LoadFigures figures;
    {
        LoadThreads threads(kEngineThreads, TreeRound(TreeSource(session, app, true), kDepth, figures));
        Sleep(static_cast<DWORD>(seconds) * 1000);
        StopOrEnd(threads, check, report);
    }
    report.Add(check, LoadText(figures), figures.wrongAnswers == 0 && figures.items > 0);
}

void RestartWithCallsInFlight(Session& session, ChurningApp& app, int restarts, Report& report)
{
    LoadFigures figures;
    int started = 0;
    double slowestFinalize = 0;
    const std::string check = "restart: Finalize and Initialize " + std::to_string(restarts) + " times, " +
                              std::to_string(kRestartThreads) + " + " + std::to_string(kWindows) +
                              " engine threads calling both modules";
    {
        LoadThreads threads(kRestartThreads, TreeRound(TreeSource(session, app, true), 1, figures));
        LoadThreads legacyThreads(kWindows, LegacyRound(LegacySource(session, app), 1, figures));
        for (int i = 0; i < restarts; ++i) {
            Sleep(100);
            const double taken = session.Finalize();
            if (taken > slowestFinalize) slowestFinalize = taken;
            Sleep(20);
            if (session.Start(ChurningApp::kClassName).empty()) ++started;
        }
        StopOrEnd(threads, check, report);
        StopOrEnd(legacyThreads, check, report);
    }
    report.Add(check,
               std::to_string(started) + " restarts, slowest Finalize " + Fixed(slowestFinalize * 1000, 0) + " ms; " +
                   LoadText(figures),
               started == restarts && figures.wrongAnswers == 0 && slowestFinalize <= kFinalizeBound);
}

// Waits, bounded, until the release queue is empty (the worker revokes what was queued).
ZpAccounting SettledAccounting(const Session& session)
{
    ZpAccounting accounting = {};
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(20)) {
        if (!session.ReadAccounting(accounting)) break;
        if (accounting.releaseQueue == 0 && accounting.releaseWorker == 0) break;
    }
    return accounting;
}

// The legacy module's hooks (one per GUI thread it made a window object for) stay until its
// disposal at Finalize; then nothing but the resident state is left.
void EndState(Session& session, const ChurningApp& app, Report& report)
{
    LoadFigures figures;
    WalkBothOnce(session, app, figures);
    ZpAccounting before = {};
    session.ReadAccounting(before);
    const double finalize = session.Finalize();
    session.ReleaseModuleInterface();
    const ZpAccounting accounting = SettledAccounting(session);
    report.Add("end: everything released, Finalize",
               "before Finalize legacy hooks " + Count(before.windowProcedureHooks) + "; after " + AccountingText(accounting) +
                   "; Finalize " + Fixed(finalize * 1000, 0) + " ms",
               before.windowProcedureHooks >= kWindows && SameAccounting(accounting, kResident) && finalize <= kFinalizeBound);
}

// Waits, bounded, until no module of that file is in the process; milliseconds taken, or -1.
long WaitUntilUnloaded(const std::wstring& path)
{
    const DWORD start = GetTickCount();
    while (GetModuleHandleW(path.c_str())) {
        if (GetTickCount() - start > kUnloadBound) return -1;
        Sleep(10);
    }
    return static_cast<long>(GetTickCount() - start);
}

std::wstring ModulePath(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

void Reload(const std::wstring& product, ChurningApp& app, int reloads, Report& report)
{
    int left = 0;
    long slowest = 0;
    LoadFigures figures;
    std::wstring failure;
    for (int i = 0; i < reloads && failure.empty(); ++i) {
        std::wstring path;
        {
            Session session;
            failure = session.Load(product);
            if (failure.empty()) failure = session.Start(ChurningApp::kClassName);
            if (!failure.empty()) break;
            path = ModulePath(session.Module());
            WalkBothOnce(session, app, figures);
        }
        const long waited = WaitUntilUnloaded(path);
        if (waited < 0) {
            failure = L"the module stayed loaded";
            break;
        }
        ++left;
        if (waited > slowest) slowest = waited;
    }
    report.Add("reload: load, start, list, stop and unload " + std::to_string(reloads) + " times",
               std::to_string(left) + " times the module left the process (slowest " + std::to_string(slowest) + " ms); " +
                   LoadText(figures) + (failure.empty() ? "" : "; " + Narrow(failure)),
               left == reloads && figures.wrongAnswers == 0 && figures.items > 0);
}

int Run(const Options& options)
{
    const std::wstring product = WindowsPath(ZP_ACCOUNTING_PRODUCT_DIR);
    Report report;
    ChurningApp app(kWindows);
    {
        Session session;
        std::wstring failure = session.Load(product);
        if (failure.empty()) failure = session.Start(ChurningApp::kClassName);
        if (!failure.empty()) {
            std::fprintf(stderr, "zp_stress: %ls\n", failure.c_str());
            return 2;
        }
        // As the engine does, the legacy module hears of each window that went: it keeps the
        // window's object until then.
        app.OnWindowGone([&session](HWND window) {
            if (const auto legacy = session.Legacy().objects.As<IzpMSAAModule>()) legacy->WindowDestroyed(window);
        });
        LoadAndSoak(session, app, options, report);
        app.StartChurn(options.remake);
        ScriptMembers(session, app, std::max(2, options.seconds / 4), report);
        RestartWithCallsInFlight(session, app, options.rounds, report);
        EndState(session, app, report);
        app.StopChurn();
        app.OnWindowGone(nullptr);
        app.StartChurn(options.remake);
    }
    Reload(product, app, options.rounds, report);
    app.StopChurn();
    report.Print();
    return report.AllPassed() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const bool number = i + 1 < argc && (!std::strcmp(argv[i], "--seconds") || !std::strcmp(argv[i], "--rounds"));
        if (number) {
            const int value = std::atoi(argv[i + 1]);
            if (value < 1) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            (argv[i][2] == 's' ? options.seconds : options.rounds) = value;
            ++i;
        } else if (!std::strcmp(argv[i], "--no-remake")) {
            options.remake = false;
        } else if (!std::strcmp(argv[i], "--tree-only")) {
            options.treeOnly = true;
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    ReportCrashes();
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
    const int status = Run(options);
    CoUninitialize();
    return status;
}
