#include "bench/workloads.h"

#include <windows.h>
#include <psapi.h>

#include <stdexcept>
#include <string>

#include "base/automation.h"
#include "base/window_thread_call.h"
#include "bench/hop_counter.h"
#include "bench/list_window.h"

namespace zpBench {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;

const char* KindName(ChildKind kind)
{
    return kind == ChildKind::FullObjects ? "full objects" : "simple elements";
}

// The list item of a list window, found below the window's tree object.
ComPtr<IDispatch> ListItemOf(const Engine& engine, const ListWindow& window)
{
    const ComPtr<IDispatch> root = engine.WindowObject(window.Hwnd());
    if (!root) throw std::runtime_error("the tree module gives no tree object for the list window");
    ComPtr<IDispatch> list = engine.ChildNamed(root.Get(), window.ListName());
    if (!list) throw std::runtime_error("the list window's tree object lists no list item");
    return list;
}

Items ListAll(const Engine& engine, IDispatch* listItem, size_t expected, double* timed = nullptr)
{
    Items items = engine.Children(listItem, timed);
    if (items.size() != expected)
        throw std::runtime_error("a listing gave " + std::to_string(items.size()) + " items instead of " +
                                 std::to_string(expected));
    return items;
}

// ---- Workloads 1 and 2 ---------------------------------------------------------------------------

struct ListingResult {
    Stats floor, first, again;
    ProviderCalls pluginCalls, floorCalls;
    long listingHops = 0;  // from the call until the thread is quiet, the items still held
    long releaseHops = 0;  // after the items are released
};

ListingResult MeasureListing(const Engine& engine, ListWindow& window, int runs)
{
    HopCounter hops(window.ThreadId());
    ListingResult result;
    const ComPtr<IDispatch> root = engine.WindowObject(window.Hwnd());
    if (!root) throw std::runtime_error("the tree module gives no tree object for the list window");
    window.FloorListing();  // the kit makes its objects on first request

    int round = 0;
    ComPtr<IDispatch> listItem;
    const Run floor = [&] {
        hops.WaitUntilQuiet();
        return window.FloorListing();
    };
    // A new name gives the list a new moniker: its listing finds only new children.
    const Run first = [&] {
        window.Rename(L"Items " + std::to_wstring(++round));
        listItem = engine.ChildNamed(root.Get(), window.ListName());
        if (!listItem) throw std::runtime_error("the renamed list is not listed");
        hops.WaitUntilQuiet();
        double seconds = 0;
        ListAll(engine, listItem.Get(), window.Count(), &seconds);
        return seconds;
    };
    const Run again = [&] {
        hops.WaitUntilQuiet();
        double seconds = 0;
        ListAll(engine, listItem.Get(), window.Count(), &seconds);
        return seconds;
    };
    const auto stats = MeasureInTurn(runs, {floor, first, again});
    result.floor = stats[0];
    result.first = stats[1];
    result.again = stats[2];

    // One more first listing, counted instead of timed.
    window.Rename(L"Counted");
    listItem = engine.ChildNamed(root.Get(), window.ListName());
    hops.WaitUntilQuiet();
    const ProviderCalls before = window.Calls();
    const long hopsBefore = hops.Hops();
    {
        const Items items = ListAll(engine, listItem.Get(), window.Count());
        result.pluginCalls = window.Calls() - before;
        hops.WaitUntilQuiet();
        result.listingHops = hops.Hops() - hopsBefore;
    }
    hops.WaitUntilQuiet();
    result.releaseHops = hops.Hops() - hopsBefore - result.listingHops;

    const ProviderCalls floorBefore = window.Calls();
    window.FloorListing();
    result.floorCalls = window.Calls() - floorBefore;
    return result;
}

std::string PerChild(const ProviderCalls& c, size_t n)
{
    const auto per = [&](long calls) { return Fixed(static_cast<double>(calls) / static_cast<double>(n), 2); };
    return "role " + per(c.role) + ", name " + per(c.name) + ", location " + per(c.location) + ", child " +
           per(c.child) + ", parent " + per(c.parent) + ", state " + per(c.state) + ", identity " +
           per(c.identity) + "; on the list: location " + per(c.listLocation) + ", child " + per(c.listChild) +
           ", enumeration " + Fixed(static_cast<double>(c.listEnum), 0) + " in all";
}

}  // namespace

void ListingWorkloads(const Engine& engine, const Settings& settings, Report& report)
{
    for (ChildKind kind : {ChildKind::FullObjects, ChildKind::SimpleElements}) {
        const std::string kindName = KindName(kind);
        ListingResult small, large;
        {
            ListWindow window(settings.small, kind);
            small = MeasureListing(engine, window, settings.listingRuns);
        }
        {
            ListWindow window(settings.large, kind);
            large = MeasureListing(engine, window, settings.listingRuns);
        }
        const bool full = kind == ChildKind::FullObjects;
        const std::string tag = full ? "" : "s";
        const double ratioLarge = Ratio(large.first, large.floor);
        report.Add({"1a" + tag, "list " + Count(settings.large) + " " + kindName, Figures(large.first),
                    "floor " + Figures(large.floor), ratioLarge, Times(ratioLarge), "<= 2.0x", ratioLarge <= 2.0});
        const double ratioSmall = Ratio(small.first, small.floor);
        report.Add({"1b" + tag, "list " + Count(settings.small) + " " + kindName, Figures(small.first),
                    "floor " + Figures(small.floor), ratioSmall, Times(ratioSmall), "", true});
        const double scaling = Ratio(large.first, small.first);
        const double scalingTarget = 1.2 * static_cast<double>(settings.large) / static_cast<double>(settings.small);
        report.Add({"1c" + tag, "t(" + Count(settings.large) + ") / t(" + Count(settings.small) + "), " + kindName,
                    Duration(large.first.median) + " / " + Duration(small.first.median),
                    "floor " + Times(Ratio(large.floor, small.floor)), scaling, Times(scaling),
                    "<= " + Fixed(scalingTarget, 0), scaling <= scalingTarget});
        const double repeated = Ratio(large.again, large.first);
        report.Add({"2" + std::string(full ? "a" : "b"),
                    "repeat listing, unchanged list of " + Count(settings.large) + " " + kindName,
                    Figures(large.again), "first listing " + Figures(large.first), repeated, Times(repeated),
                    "<= 1.0x", repeated <= 1.0});
        report.Note("Listing " + Count(settings.large) + " " + kindName + ": provider calls per child, plug-in: " +
                    PerChild(large.pluginCalls, settings.large) + ".");
        report.Note("Listing " + Count(settings.large) + " " + kindName + ": provider calls per child, floor:   " +
                    PerChild(large.floorCalls, settings.large) + ".");
        report.Note("Listing " + Count(settings.large) + " " + kindName + ": window-thread calls to the GUI thread: " +
                    std::to_string(large.listingHops) + " for the listing (until quiet, items held), " +
                    std::to_string(large.releaseHops) + " after the items were released.");
    }
}

// ---- Workloads 3 and 5 ---------------------------------------------------------------------------

void ThreadCallAndExistsWorkloads(const Engine& engine, const Settings& settings, Report& report)
{
    ListWindow window(settings.small, ChildKind::FullObjects);
    HopCounter hops(window.ThreadId());
    const DWORD thread = window.ThreadId();
    const HWND hwnd = window.Hwnd();
    const int batch = settings.callBatch;

    const BaseKF::ThreadStep nothing = [](void*) {};
    const Run threadCalls = [&] {
        return TimePerCall(batch, [&] { BaseKF::RunOnThread(nothing, nullptr, thread); });
    };
    const Run sendMessages = [&] { return TimePerCall(batch, [&] { SendMessageW(hwnd, WM_NULL, 0, 0); }); };
    const auto calls = MeasureInTurn(settings.callRuns, {threadCalls, sendMessages});
    const double callRatio = Ratio(calls[0], calls[1]);
    report.Add({"3", "one window-thread call (RunOnThread) to an idle GUI thread", Figures(calls[0]),
                "SendMessage " + Figures(calls[1]), callRatio, Times(callRatio), "<= 10x", callRatio <= 10});

    const ComPtr<IDispatch> listItem = ListItemOf(engine, window);
    const Items items = ListAll(engine, listItem.Get(), window.Count());
    std::vector<ComPtr<IzpObject>> objects;
    for (const auto& item : items) objects.push_back(item.As<IzpObject>());
    hops.WaitUntilQuiet();
    size_t missing = 0;
    const Run exists = [&] {
        missing = 0;
        const double start = Now();
        for (const auto& object : objects) {
            VARIANT_BOOL there = VARIANT_FALSE;
            if (!object || object->get_Exists(&there) != S_OK || there != VARIANT_TRUE) ++missing;
        }
        return Now() - start;
    };
    const Run sameThreadCalls = [&] {
        const double start = Now();
        for (size_t i = 0; i < objects.size(); ++i) BaseKF::RunOnThread(nothing, nullptr, thread);
        return Now() - start;
    };
    const long hopsBefore = hops.Hops();
    const auto existence = MeasureInTurn(settings.callRuns, {exists, sameThreadCalls});
    hops.WaitUntilQuiet();
    const double hopsPerExists =
        static_cast<double>(hops.Hops() - hopsBefore) / static_cast<double>(settings.callRuns) / objects.size() - 1.0;
    const double existsRatio = Ratio(existence[0], existence[1]);
    report.Add({"5", "Exists on " + Count(objects.size()) + " listed items", Figures(existence[0]),
                Count(objects.size()) + " RunOnThread calls " + Figures(existence[1]), existsRatio,
                Times(existsRatio), "", true});
    report.Note("Exists: " + Duration(existence[0].median / objects.size()) + " per item, " +
                Fixed(hopsPerExists, 2) + " window-thread calls per Exists" +
                (missing ? "; " + std::to_string(missing) + " items said they do not exist" : std::string()) + ".");
}

// ---- Workload 4 ----------------------------------------------------------------------------------

void DispatchWorkload(const Engine& engine, const Settings& settings, Report& report)
{
    ListWindow window(settings.small, ChildKind::FullObjects);
    const ComPtr<IDispatch> listItem = ListItemOf(engine, window);
    const Items items = ListAll(engine, listItem.Get(), window.Count());
    IDispatch* item = items.front().Get();
    const auto object = items.front().As<IzpObject>();
    const auto identifier = items.front().As<IzpMSAATreeItemIdentifier>();
    if (!object || !identifier) throw std::runtime_error("a tree item answers neither IzpObject nor its identifier");

    const auto dispid = [&](const wchar_t* name) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        if (FAILED(item->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
            throw std::runtime_error("a tree item does not know a property it must have");
        return id;
    };
    const DISPID monikerId = dispid(L"Moniker");
    const DISPID identifierId = dispid(L"ObjectIdentifier");
    const auto invoke = [&](DISPID id) {
        DISPPARAMS none = {};
        ScopedVariant value;
        item->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value.Ptr(), nullptr, nullptr);
    };
    const int batch = settings.callBatch * 4;
    const Run invokeMoniker = [&] { return TimePerCall(batch, [&] { invoke(monikerId); }); };
    const Run vtableMoniker = [&] {
        return TimePerCall(batch, [&] {
            BSTR moniker = nullptr;
            object->get_Moniker(&moniker);
            SysFreeString(moniker);
        });
    };
    const Run invokeIdentifier = [&] { return TimePerCall(batch, [&] { invoke(identifierId); }); };
    const Run vtableIdentifier = [&] {
        return TimePerCall(batch, [&] {
            ScopedVariant value;
            identifier->get_ObjectIdentifier(value.Ptr());
        });
    };
    const auto s = MeasureInTurn(settings.callRuns, {invokeMoniker, vtableMoniker, invokeIdentifier, vtableIdentifier});
    const double moniker = Ratio(s[0], s[1]);
    report.Add({"4a", "Moniker by IDispatch::Invoke from an engine thread", Figures(s[0]),
                "vtable call " + Figures(s[1]), moniker, Times(moniker), "<= 3.0x", moniker <= 3.0});
    const double ident = Ratio(s[2], s[3]);
    report.Add({"4b", "ObjectIdentifier by IDispatch::Invoke from an engine thread", Figures(s[2]),
                "vtable call " + Figures(s[3]), ident, Times(ident), "<= 3.0x", ident <= 3.0});
}

// ---- Workload 6 ----------------------------------------------------------------------------------

namespace {

double PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return static_cast<double>(counters.PrivateUsage);
}

struct MemoryRound {
    double start = 0, listed = 0, released = 0;

    double PerItem(size_t n) const { return (listed - start) / static_cast<double>(n); }
    double Returned() const { return listed > start ? (listed - released) / (listed - start) : 0; }
};

}  // namespace

void MemoryWorkload(const Engine& engine, const Settings& settings, Report& report)
{
    ListWindow window(settings.large, ChildKind::FullObjects);
    HopCounter hops(window.ThreadId());
    const ComPtr<IDispatch> listItem = ListItemOf(engine, window);
    window.FloorListing();  // the kit makes its objects on first request
    const auto round = [&] {
        MemoryRound r;
        hops.WaitUntilQuiet();
        r.start = PrivateBytes();
        {
            const Items items = ListAll(engine, listItem.Get(), window.Count());
            hops.WaitUntilQuiet();
            r.listed = PrivateBytes();
        }
        hops.WaitUntilQuiet();
        r.released = PrivateBytes();
        return r;
    };
    const MemoryRound first = round();
    const MemoryRound second = round();
    const size_t n = settings.large;
    const double perItem = first.PerItem(n) / 1024;
    report.Add({"6a", "private bytes per listed item, " + Count(n) + " items",
                Fixed((first.listed - first.start) / 1048576, 1) + " MiB in all", "-", perItem,
                Fixed(perItem, 2) + " KiB", "<= 4 KiB", perItem <= 4.0});
    const double returned = first.Returned() * 100;
    report.Add({"6b", "private bytes returned after all items are released",
                Fixed((first.listed - first.released) / 1048576, 1) + " MiB of " +
                    Fixed((first.listed - first.start) / 1048576, 1) + " MiB",
                "-", returned, Fixed(returned, 1) + " %", ">= 95 %", returned >= 95});
    report.Note("Memory, second listing of the same list (known children): " + Fixed(second.PerItem(n) / 1024, 2) +
                " KiB per item, " + Fixed(second.Returned() * 100, 1) + " % returned; from the first start to the " +
                "last release the process grew by " + Fixed((second.released - first.start) / 1048576, 2) + " MiB.");
}

}  // namespace zpBench
