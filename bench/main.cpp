// zp_bench: the plug-in's cost against the raw MSAA floor, measured side by side in one run.
// The real DLL is loaded from the product directory and driven as the engine drives it, from
// this (multithreaded) thread; the application is kit windows on their own GUI threads.
//
//   zp_bench.exe [--quick] [--runs N] [--profile]
//
// --quick lists 20 and 200 children with two runs each: it proves that every workload runs
// and gives its row, and says nothing about speed. --profile writes to stderr where in the
// DLL (offsets from its base, for addr2line) the GUI thread's samples of a listing fall.
// The program also runs as the out-of-process peer of a listing (--peer WINDOW RUNS), started
// by itself.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "bench/engine.h"
#include "bench/list_window.h"
#include "bench/peer_listing.h"
#include "bench/report.h"
#include "bench/workloads.h"

namespace {

std::wstring WindowsPath(const char* unixPath)
{
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c; ++c) path.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
    return path;
}

// What the options do: scripts/bench --help.
constexpr char kUsage[] = "usage: zp_bench.exe [--quick] [--runs N] [--profile]\n";

bool ParseArguments(int argc, char** argv, zpBench::Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick")) {
            settings.small = 20;
            settings.large = 200;
            settings.listingRuns = 2;
            settings.callRuns = 2;
            settings.callBatch = 20;
        } else if (!std::strcmp(argv[i], "--profile")) {
            settings.profile = true;
        } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            settings.listingRuns = settings.callRuns = std::atoi(argv[++i]);
            if (settings.listingRuns < 1) return false;
        } else {
            return false;
        }
    }
    return true;
}

int RunAll(const zpBench::Settings& settings)
{
    zpBench::Engine engine;
    const std::wstring failure = engine.Start(settings.productDirectory);
    if (!failure.empty()) {
        std::fprintf(stderr, "zp_bench: %ls\n", failure.c_str());
        return 2;
    }
    engine.SetClassPatterns(zpBench::ListWindow::kClassName);
    zpBench::Report report;
    try {
        // Memory first, while the heap holds little that other workloads freed.
        zpBench::MemoryWorkload(engine, settings, report);
        zpBench::ListingWorkloads(engine, settings, report);
        zpBench::ThreadCallAndExistsWorkloads(engine, settings, report);
        zpBench::DispatchWorkload(engine, settings, report);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zp_bench: %s\n", e.what());
        return 1;
    }
    report.Print();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 4 && !std::strcmp(argv[1], "--peer")) {
        const auto window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::strtoul(argv[2], nullptr, 10)));
        return zpBench::PeerListingMain(window, std::atoi(argv[3]));
    }
    zpBench::Settings settings;
    settings.productDirectory = WindowsPath(ZP_PRODUCT_DIR);
    if (!ParseArguments(argc, argv, settings)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
    const int status = RunAll(settings);
    CoUninitialize();
    return status;
}
