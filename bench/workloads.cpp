/*
 * Runs the benchmark's workloads against list windows and adds rows and notes to the report. Each
 * entry function makes its own ListWindow; the timed ones run their variants through MeasureInTurn
 * and compare medians by Ratio, while the memory workload takes readings before, during and after
 * a listing. Window-thread calls are counted as differences between two HopCounter readings, taken
 * once the thread is quiet. Listed objects are released before their window goes. A missing tree
 * object or a wrong number of items ends the workload with an exception.
 */
#include "bench/workloads.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "base/automation.h"
#include "base/thread_calls/window_thread_call.h"
#include "bench/list_window.h"
#include "bench/peer_listing.h"
#include "bench/sampler.h"
#include "fixtures/heap_usage.h"
#include "fixtures/hop_counter.h"

namespace zpBench {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using zpFixtures::HeapBytesInUse;
using zpFixtures::HopCounter;

const char* KindName(ChildKind kind)
{
    return kind == ChildKind::FullObjects ? "full objects" : "simple elements";
}

// The list item of a list window, found below the window's tree object.
ComPtr<IDispatch> ListItemOf(const Engine& engine, const ListWindow& window)
{
    // Either step throws when it yields nothing, so callers use the returned pointer without a
    // check.
    const ComPtr<IDispatch> root = engine.WindowObject(window.Hwnd());
    if (!root) throw std::runtime_error("the tree module gives no tree object for the list window");
    ComPtr<IDispatch> list = engine.ChildNamed(root.Get(), window.ListName());
    if (!list) throw std::runtime_error("the list window's tree object lists no list item");
    return list;
}

// The plug-in revokes an item's cookies on the item's GUI thread through its release worker;
// a cookie whose thread has ended keeps the worker waiting for the start-wait time-out
// (3 s) first. So the benchmark releases its objects and lets the worker finish before a
// window and its thread go, and no workload runs into that wait.
class CookiesRevokedBeforeTheWindowGoes {
public:
    // Keeps references, so the counter and the pointers must be declared before this object. Its
    // destructor then runs while they, and the window declared before them, still exist.
    CookiesRevokedBeforeTheWindowGoes(const HopCounter& hops, ComPtr<IDispatch>& a) : hops_(hops), a_(a) {}
    CookiesRevokedBeforeTheWindowGoes(const HopCounter& hops, ComPtr<IDispatch>& a, ComPtr<IDispatch>& b)
        : hops_(hops), a_(a), b_(&b)
    {
    }
    ~CookiesRevokedBeforeTheWindowGoes()
    {
        // The release comes before the wait, because the wait has to cover the revoking calls that
        // the release sets off.
        a_.Reset();
        if (b_) b_->Reset();
        hops_.WaitUntilQuiet();
    }
    CookiesRevokedBeforeTheWindowGoes(const CookiesRevokedBeforeTheWindowGoes&) = delete;
    CookiesRevokedBeforeTheWindowGoes& operator=(const CookiesRevokedBeforeTheWindowGoes&) = delete;

private:
    const HopCounter& hops_;
    // Refers to the caller's own pointer, so what is released is whatever it holds at the end;
    // MeasureListing assigns listItem anew after each Rename.
    ComPtr<IDispatch>& a_;
    ComPtr<IDispatch>* b_ = nullptr;
};

// Insists on the expected number of items, so that a short listing cannot pass for a fast one. The
// timed pointer goes to Engine::Children, and the callers read the result as seconds; the check on
// the count comes after that call.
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
    // floor is the window's own FloorListing, first a listing after a rename, again a listing of
    // the same list item repeated.
    Stats floor, first, again;
    // Calls of one uncounted-by-the-clock listing each, not the sum over the timed runs.
    ProviderCalls pluginCalls, floorCalls;
    long listingHops = 0;  // from the call until the thread is quiet, the items still held
    long releaseHops = 0;  // after the items are released
    std::map<std::wstring, long> samplesByModule;  // of the GUI thread during the counted listing
    std::vector<std::pair<Sampler::Chain, long>> samplesByPluginChain;
    // Equals the sum of samplesByModule, since Take counts both together; SampleShares divides by
    // it.
    long samples = 0;
};

// Times the three kinds of listing in turn, then makes one extra listing for the counters and the
// sampler. The two are kept apart because suspending the GUI thread for samples would lengthen a
// timed run.
ListingResult MeasureListing(const Engine& engine, ListWindow& window, int runs)
{
    HopCounter hops(window.ThreadId());
    ListingResult result;
    ComPtr<IDispatch> root = engine.WindowObject(window.Hwnd());
    if (!root) throw std::runtime_error("the tree module gives no tree object for the list window");
    ComPtr<IDispatch> listItem;
    const CookiesRevokedBeforeTheWindowGoes settle(hops, root, listItem);
    window.FloorListing();  // the kit makes its objects on first request

    int round = 0;
    // Work still pending on the GUI thread from the run before would slow this one, so each run
    // waits first. The wait stands outside FloorListing, whose return value is the time used.
    const Run floor = [&] {
        hops.WaitUntilQuiet();
        return window.FloorListing();
    };
    // A new name gives the list a new moniker: its listing finds only new children.
    const Run first = [&] {
        // The rename, the lookup by the new name and the wait all precede ListAll, so their cost
        // stays out of the returned time. The number goes up with each run, so no name comes
        // twice: Items 1, Items 2 and so on.
        window.Rename(L"Items " + std::to_wstring(++round));
        listItem = engine.ChildNamed(root.Get(), window.ListName());
        if (!listItem) throw std::runtime_error("the renamed list is not listed");
        hops.WaitUntilQuiet();
        double seconds = 0;
        ListAll(engine, listItem.Get(), window.Count(), &seconds);
        return seconds;
    };
    // Lists the item that the latest first run left in listItem. It must not run before first, as
    // the pointer would still be null.
    const Run again = [&] {
        hops.WaitUntilQuiet();
        double seconds = 0;
        ListAll(engine, listItem.Get(), window.Count(), &seconds);
        return seconds;
    };
    // The order of the list fixes the indices below: 0 is floor, 1 is first, 2 is again.
    const auto stats = MeasureInTurn(runs, {floor, first, again});
    result.floor = stats[0];
    result.first = stats[1];
    result.again = stats[2];

    // One more first listing, counted instead of timed.
    window.Rename(L"Counted");
    listItem = engine.ChildNamed(root.Get(), window.ListName());
    hops.WaitUntilQuiet();
    // Both baselines are read after the wait, so late work of the rename or of the timed runs
    // stays out of the differences.
    const ProviderCalls before = window.Calls();
    const long hopsBefore = hops.Hops();
    {
        Sampler sampler(window.ThreadId(), engine.PluginModule());
        // The items live to the end of this block. Calls up to there belong to the listing; those
        // that their destruction causes are counted as releasing.
        const Items items = ListAll(engine, listItem.Get(), window.Count());
        // Joins the sampling thread, after which its counters can be read without a lock.
        sampler.Stop();
        result.samples = sampler.Samples();
        result.samplesByModule = sampler.ByModule();
        result.samplesByPluginChain = sampler.ByInterestingChain();
        result.pluginCalls = window.Calls() - before;
        hops.WaitUntilQuiet();
        result.listingHops = hops.Hops() - hopsBefore;
    }
    hops.WaitUntilQuiet();
    // The difference to hopsBefore spans both phases, so the listing's part is taken off. With
    // readings of 1000 before, 1010 after the listing and 1025 after the release, listingHops is
    // 10 and releaseHops is 15.
    result.releaseHops = hops.Hops() - hopsBefore - result.listingHops;

    const ProviderCalls floorBefore = window.Calls();
    window.FloorListing();
    result.floorCalls = window.Calls() - floorBefore;
    return result;
}

// Turns the counts per module into percentages of all samples, for at most the six largest: 150 of
// 200 samples read 75 %. Without samples there are no modules either, and the text stays empty.
std::string SampleShares(const ListingResult& r)
{
    std::vector<std::pair<long, std::wstring>> shares;
    for (const auto& [module, count] : r.samplesByModule) shares.emplace_back(count, module);
    // Sorting the reverse iterators in ascending order leaves the vector itself in descending
    // order, so the largest count comes first.
    std::sort(shares.rbegin(), shares.rend());
    std::string text;
    for (size_t i = 0; i < shares.size() && i < 6; ++i) {
        if (!text.empty()) text += ", ";
        // Each wide character is narrowed by itself, which suits module file names in ASCII.
        text += std::string(shares[i].second.begin(), shares[i].second.end()) + " " +
                Fixed(100.0 * shares[i].first / (r.samples ? r.samples : 1), 0) + " %";
    }
    return text;
}

// Writes the profile to stderr, apart from the report. A sample has at most one chain, so the
// chains' counts add up to the samples in which an address of the plug-in's code was found, and
// the sum cannot exceed r.samples. The chains arrive sorted, so the first 25 are the most
// frequent.
void PrintProfile(const std::string& title, const ListingResult& r)
{
    long inPlugin = 0;
    for (const auto& entry : r.samplesByPluginChain) inPlugin += entry.second;
    std::fprintf(stderr, "profile: %s: %ld samples of the GUI thread, %ld charged to the plug-in's code\n",
                 title.c_str(), r.samples, inPlugin);
    for (size_t i = 0; i < r.samplesByPluginChain.size() && i < 25; ++i) {
        std::fprintf(stderr, "profile: %6ld", r.samplesByPluginChain[i].second);
        for (DWORD offset : r.samplesByPluginChain[i].first)
            std::fprintf(stderr, " +0x%08lx", static_cast<unsigned long>(offset));
        std::fprintf(stderr, "\n");
    }
}

// Divides the counters by the number of children: 20,000 role calls for 10,000 children read 2.00.
// Only the enumeration calls are given as a total. The number of children must not be 0.
std::string PerChild(const ProviderCalls& c, size_t n)
{
    const auto per = [&](long calls) { return Fixed(static_cast<double>(calls) / static_cast<double>(n), 2); };
    return "role " + per(c.role) + ", name " + per(c.name) + ", location " + per(c.location) + ", child " +
           per(c.child) + ", parent " + per(c.parent) + ", state " + per(c.state) + ", identity " +
           per(c.identity) + "; on the list: location " + per(c.listLocation) + ", child " + per(c.listChild) +
           ", enumeration " + Fixed(static_cast<double>(c.listEnum), 0) + " in all";
}

}  // namespace

// Goes through all listing rows once per child kind. Rows for simple elements carry an s, as in
// 1as, except for workload 2, where the kinds are 2a and 2b. Each window has a block of its own,
// so the small one is gone before the large one is made.
void ListingWorkloads(const Engine& engine, const Settings& settings, Report& report)
{
    for (ChildKind kind : {ChildKind::FullObjects, ChildKind::SimpleElements}) {
        const std::string kindName = KindName(kind);
        const bool full = kind == ChildKind::FullObjects;
        ListingResult small, large;
        Stats peer;
        {
            // Cross-process calls are slow enough for the smaller list to show the comparison.
            ListWindow window(settings.small, kind);
            small = MeasureListing(engine, window, settings.listingRuns);
            // Needs the window still open, as the other process lists it by its handle. For simple
            // elements peer keeps its default value, and row 1d, its only reader, is left out.
            if (full) peer = Summarise(ListFromAnotherProcess(window.Hwnd(), window.Count(), settings.listingRuns));
        }
        {
            ListWindow window(settings.large, kind);
            large = MeasureListing(engine, window, settings.listingRuns);
        }
        const std::string tag = full ? "" : "s";
        const double ratioLarge = Ratio(large.first, large.floor);
        // The last value says whether the target is met. A first listing of 45 ms over a floor of
        // 10 ms gives 4.5x, which passes for full objects (5.0) and fails for simple elements
        // (4.0).
        report.Add({"1a" + tag, "list " + Count(settings.large) + " " + kindName, Figures(large.first),
                    "floor " + Figures(large.floor), ratioLarge, Times(ratioLarge), full ? "<= 5.0x" : "<= 4.0x",
                    ratioLarge <= (full ? 5.0 : 4.0)});
        const double ratioSmall = Ratio(small.first, small.floor);
        // A row without a target only informs, so it counts as met.
        report.Add({"1b" + tag, "list " + Count(settings.small) + " " + kindName, Figures(small.first),
                    "floor " + Figures(small.floor), ratioSmall, Times(ratioSmall), "", true});
        const double scaling = Ratio(large.first, small.first);
        // Allows growth in proportion to the list's length plus 10 %: from 1,000 to 10,000
        // children the time may grow 11-fold. The row shows this limit rounded to a whole number,
        // but the comparison uses the exact value.
        const double scalingTarget = 1.1 * static_cast<double>(settings.large) / static_cast<double>(settings.small);
        report.Add({"1c" + tag, "t(" + Count(settings.large) + ") / t(" + Count(settings.small) + "), " + kindName,
                    Duration(large.first.median) + " / " + Duration(small.first.median),
                    "floor " + Times(Ratio(large.floor, small.floor)), scaling, Times(scaling),
                    "<= " + Fixed(scalingTarget, 0), scaling <= scalingTarget});
        if (full) {
            // Both sides list the same small window. A ratio of 0.1 means that the plug-in needs a
            // tenth of the other process's time.
            const double peerRatio = Ratio(small.first, peer);
            report.Add({"1d", "list " + Count(settings.small) + " " + kindName + " against the out-of-process listing",
                        Figures(small.first), "out-of-process listing " + Figures(peer), peerRatio, Times(peerRatio),
                        "<= 0.1x", peerRatio <= 0.1});
            report.Note("Out-of-process listing: another process lists the same list as the inspectors that test " +
                        std::string("authors use do (AccessibleObjectFromWindow, AccessibleChildren, and per child ") +
                        "its role, name and location, each call over cross-process COM).");
        }
        const double callsPerChild = static_cast<double>(large.pluginCalls.Total()) / static_cast<double>(settings.large);
        const double floorCallsPerChild = static_cast<double>(large.floorCalls.Total()) / static_cast<double>(settings.large);
        // The text asks for the floor's figure, but fewer calls pass as well. Both figures come
        // from a single listing each, so they are counts and not medians.
        report.Add({"1e" + tag, "provider calls per child, listing " + Count(settings.large) + " " + kindName,
                    Fixed(callsPerChild, 2), "floor " + Fixed(floorCallsPerChild, 2), callsPerChild,
                    Fixed(callsPerChild, 2), "= floor", callsPerChild <= floorCallsPerChild});
        // The limit is absolute and does not grow with the list: for 10,000 items, 100 calls leave
        // no room for one call per item.
        report.Add({"1f" + tag, "window-thread calls releasing " + Count(settings.large) + " listed " + kindName,
                    std::to_string(large.releaseHops), "-", static_cast<double>(large.releaseHops),
                    std::to_string(large.releaseHops), "<= 100", large.releaseHops <= 100});
        // Here the plug-in is measured against itself: listing unchanged children again must not
        // take longer than listing new ones.
        const double repeated = Ratio(large.again, large.first);
        report.Add({"2" + std::string(full ? "a" : "b"),
                    "repeat listing, unchanged list of " + Count(settings.large) + " " + kindName,
                    Figures(large.again), "first listing " + Figures(large.first), repeated, Times(repeated),
                    "<= 1.0x", repeated <= 1.0});
        report.Note("Listing " + Count(settings.large) + " " + kindName + ": provider calls per child, plug-in: " +
                    PerChild(large.pluginCalls, settings.large) + ".");
        report.Note("Listing " + Count(settings.large) + " " + kindName + ": provider calls per child, floor:   " +
                    PerChild(large.floorCalls, settings.large) + ".");
        report.Note("Listing " + Count(settings.large) + " " + kindName + ": where the GUI thread was, " +
                    std::to_string(large.samples) + " samples by module: " + SampleShares(large) + ".");
        if (settings.profile) PrintProfile("listing " + Count(settings.large) + " " + kindName, large);
        report.Note("Listing " + Count(settings.large) + " " + kindName + ": window-thread calls to the GUI thread: " +
                    std::to_string(large.listingHops) + " for the listing (until quiet, items held), " +
                    std::to_string(large.releaseHops) + " after the items were released.");
    }
}

// ---- Workloads 3 and 5 ---------------------------------------------------------------------------

namespace {

// Serves to obtain the id of a thread that has already ended.
DWORD WINAPI EndAtOnce(void*)
{
    return 0;
}

}  // namespace

// Compares an empty RunOnThread call with an empty SendMessageW to the same thread, so the figures
// show the cost of crossing threads alone. Then it times one call to an ended thread, and last
// get_Exists over a whole listing, with as many empty calls as its yardstick.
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

    // A thread that has ended cannot take a call; how long a caller learns that.
    DWORD endedThread = 0;
    {
        // The wait makes sure that the thread has ended before its id is used below; leaving the
        // block closes the handle.
        const BaseKF::UniqueHandle ended(CreateThread(nullptr, 0, EndAtOnce, nullptr, 0, &endedThread));
        if (ended) WaitForSingleObject(ended.Get(), INFINITE);
    }
    // Measured once, as the figure goes only into a note and has no target.
    const double startEnded = Now();
    const bool ranOnEnded = BaseKF::RunOnThread(nothing, nullptr, endedThread);
    const double endedSeconds = Now() - startEnded;
    report.Note("A window-thread call to a thread that has ended returns " + std::string(ranOnEnded ? "true" : "false") +
                " after " + Duration(endedSeconds) + ".");

    ComPtr<IDispatch> listItem = ListItemOf(engine, window);
    const CookiesRevokedBeforeTheWindowGoes settle(hops, listItem);
    // The items and the objects made from them are declared after settle and so are destroyed
    // before it: when settle waits, this function holds no listed item any more.
    const Items items = ListAll(engine, listItem.Get(), window.Count());
    std::vector<ComPtr<IzpObject>> objects;
    for (const auto& item : items) objects.push_back(item.As<IzpObject>());
    // Calls left over from the listing must be done before hopsBefore is read and the timing
    // starts.
    hops.WaitUntilQuiet();
    size_t missing = 0;
    const Run exists = [&] {
        // Starts anew at each run, so the note gives the count of the last run and not a sum.
        missing = 0;
        const double start = Now();
        for (const auto& object : objects) {
            VARIANT_BOOL there = VARIANT_FALSE;
            // An item without the interface, a failed call and any answer but VARIANT_TRUE all
            // count as missing; the run goes on, and the note tells how many there were.
            if (!object || object->get_Exists(&there) != S_OK || there != VARIANT_TRUE) ++missing;
        }
        return Now() - start;
    };
    // Times as many empty calls as there are objects, as a whole, so that its total can be set
    // against that of exists.
    const Run sameThreadCalls = [&] {
        const double start = Now();
        for (size_t i = 0; i < objects.size(); ++i) BaseKF::RunOnThread(nothing, nullptr, thread);
        return Now() - start;
    };
    const long hopsBefore = hops.Hops();
    const auto existence = MeasureInTurn(settings.callRuns, {exists, sameThreadCalls});
    hops.WaitUntilQuiet();
    // The difference covers both kinds of run. The empty calls account for one per object and run,
    // which the 1.0 takes off: 10,000 calls over 5 runs and 1,000 objects give 10,000 / 5 / 1,000
    // - 1 = 1 call per Exists. This holds as long as each kind runs callRuns times.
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

namespace {

// The interface form of a type library's description of iid: what ITypeInfo::Invoke calls
// through the vtable, without any dispatch layer of the plug-in.
ComPtr<ITypeInfo> InterfaceTypeInfo(const std::wstring& library, REFIID iid)
{
    ComPtr<ITypeLib> lib;
    ComPtr<ITypeInfo> info;
    // REGKIND_NONE loads the library without registering it, so the benchmark leaves the registry
    // as it was.
    if (FAILED(LoadTypeLibEx(library.c_str(), REGKIND_NONE, lib.Put())) ||
        FAILED(lib->GetTypeInfoOfGuid(iid, info.Put())))
        throw std::runtime_error("a type library lacks an interface the benchmark calls");
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) throw std::runtime_error("a type description cannot be read");
    // The kind is copied out first, because ReleaseTypeAttr ends the life of the structure.
    const bool dispatchForm = attributes->typekind == TKIND_DISPATCH;
    info->ReleaseTypeAttr(attributes);
    if (!dispatchForm) return info;
    HREFTYPE interfaceForm = 0;
    ComPtr<ITypeInfo> vtableInfo;
    // For the dispatch description of a dual interface, the index -1 gives the reference to its
    // vtable form. A pure dispatch interface has no such form and ends in the exception.
    if (FAILED(info->GetRefTypeOfImplType(-1, &interfaceForm)) ||
        FAILED(info->GetRefTypeInfo(interfaceForm, vtableInfo.Put())))
        throw std::runtime_error("a dual interface has no interface form");
    return vtableInfo;
}

// The 1-based place of the interface iid (or of one derived from it, iid2) among the type
// descriptions an object's dispatch answers, in the order its Invoke searches them; 0 when
// absent. n receives how many there are.
UINT DispatchPlace(IDispatch* object, REFIID iid, REFIID iid2, UINT& n)
{
    // Set to 0 first, so that a count call that fails without writing leaves the loop nothing to
    // do.
    n = 0;
    object->GetTypeInfoCount(&n);
    for (UINT i = 0; i < n; ++i) {
        ComPtr<ITypeInfo> info;
        TYPEATTR* attributes = nullptr;
        // A description that cannot be read is passed over but keeps its place in the numbering.
        if (FAILED(object->GetTypeInfo(i, LOCALE_USER_DEFAULT, info.Put())) || FAILED(info->GetTypeAttr(&attributes)))
            continue;
        const bool found = IsEqualGUID(attributes->guid, iid) || IsEqualGUID(attributes->guid, iid2);
        info->ReleaseTypeAttr(attributes);
        // The index starts at 0 and the result at 1, which leaves 0 free for absent: a match at
        // index 2 gives place 3.
        if (found) return i + 1;
    }
    return 0;
}

// The first script call on each item of a fresh listing from this (engine) thread, which
// registers the item's element on its GUI thread, against the same call once it is registered.
void FirstScriptCalls(const Engine& engine, IDispatch* listItem, size_t count, const Settings& settings, Report& report)
{
    std::vector<ComPtr<IzpObjectControl>> controls;
    // Calls get_Visible on whatever controls holds and returns the mean time per call. Both runs
    // below share this vector, so what differs between them is only whether the items have been
    // called before.
    const auto visibleOfAll = [&] {
        const double start = Now();
        for (const auto& control : controls) {
            VARIANT_BOOL visible = VARIANT_FALSE;
            // Unlike in the Exists workload, one bad item ends the measurement here, as its time
            // would not be that of a successful call.
            if (!control || control->get_Visible(&visible) != S_OK || visible != VARIANT_TRUE)
                throw std::runtime_error("a listed item does not say that it is visible");
        }
        return (Now() - start) / static_cast<double>(controls.size());
    };
    const Run first = [&] {
        // Lets go of the previous listing's controls before listing again. The new listing is
        // complete before visibleOfAll reads the clock, so only the calls are timed.
        controls.clear();
        for (const auto& item : ListAll(engine, listItem, count)) controls.push_back(item.As<IzpObjectControl>());
        return visibleOfAll();
    };
    // Has to follow a first run: it repeats the calls on the controls left there, and with none it
    // would divide by zero.
    const Run registered = visibleOfAll;
    const auto s = MeasureInTurn(settings.listingRuns, {first, registered});
    controls.clear();
    const double ratio = Ratio(s[0], s[1]);
    report.Add({"4c", "first script call (Visible) on a listed full object from an engine thread", Figures(s[0]),
                "the same call, element registered " + Figures(s[1]), ratio, Times(ratio), "", true});
    report.Note("First script call: the element of a listed item is registered in the global interface table when " +
                std::string("an engine thread first needs it, through one window-thread call to its GUI thread; ") +
                "the call on an item whose element is registered already (as every item's was at listing time " +
                "before) fetches it from the table and reads its state.");
}

}  // namespace

// Reads two properties by three routes each: the item's own IDispatch::Invoke, the direct vtable
// call, and ITypeInfo::Invoke on the same object. The targets compare the first route with the
// third; the vtable figures appear only in the closing note.
void DispatchWorkload(const Engine& engine, const Settings& settings, Report& report)
{
    ListWindow window(settings.small, ChildKind::FullObjects);
    const HopCounter hops(window.ThreadId());
    ComPtr<IDispatch> listItem = ListItemOf(engine, window);
    const CookiesRevokedBeforeTheWindowGoes settle(hops, listItem);
    const Items items = ListAll(engine, listItem.Get(), window.Count());
    // Borrowed from the first item and valid only while items lives. The list must have at least
    // one child, as front needs an element.
    IDispatch* item = items.front().Get();
    const auto object = items.front().As<IzpObject>();
    const auto identifier = items.front().As<IzpMSAATreeItemIdentifier>();
    if (!object || !identifier) throw std::runtime_error("a tree item answers neither IzpObject nor its identifier");

    // The ids are looked up once, before any timing, so the Invoke figures contain no search by
    // name. GetIDsOfNames declares its names as non-const, hence the cast.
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
    // Both descriptions are loaded ahead of the runs, so the platform's figures contain the
    // invocation alone. LoadTypeLibEx accepts a library file as well as a DLL that carries the
    // library as a resource.
    const ComPtr<ITypeInfo> objectInfo =
        InterfaceTypeInfo(settings.productDirectory + L"\\Extensions\\zpOpenAppServices.tlb", __uuidof(IzpObject));
    const ComPtr<ITypeInfo> identifierInfo = InterfaceTypeInfo(
        settings.productDirectory + L"\\Extensions\\zpMSAAAppHook.dll", __uuidof(IzpMSAATreeItemIdentifier));
    // The untyped pointer must be of the very interface that the description names, because the
    // call goes through its vtable: object belongs with objectInfo, identifier with
    // identifierInfo.
    const auto typeInfoInvoke = [&](ITypeInfo* info, void* face, DISPID id) {
        DISPPARAMS none = {};
        ScopedVariant value;
        info->Invoke(face, id, DISPATCH_PROPERTYGET, &none, value.Ptr(), nullptr, nullptr);
    };
    const int batch = settings.callBatch * 4;
    const Run invokeMoniker = [&] { return TimePerCall(batch, [&] { invoke(monikerId); }); };
    const Run vtableMoniker = [&] {
        return TimePerCall(batch, [&] {
            BSTR moniker = nullptr;
            object->get_Moniker(&moniker);
            // The caller owns the returned BSTR, so freeing it is part of each timed call.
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
    // The platform's own dispatch of the same accessor, for what no dispatch layer can undercut.
    const Run platformMoniker = [&] {
        return TimePerCall(batch, [&] { typeInfoInvoke(objectInfo.Get(), object.Get(), monikerId); });
    };
    const Run platformIdentifier = [&] {
        return TimePerCall(batch, [&] { typeInfoInvoke(identifierInfo.Get(), identifier.Get(), identifierId); });
    };
    // The order fixes the indices below: 0 to 2 are Moniker by Invoke, vtable and platform, 3 to 5
    // the same for ObjectIdentifier.
    const auto s = MeasureInTurn(settings.callRuns, {invokeMoniker, vtableMoniker, platformMoniker, invokeIdentifier,
                                                     vtableIdentifier, platformIdentifier});
    // The item's Invoke over the platform's: 5.5 us against 5 us gives 1.1 and passes the limit of
    // 1.2.
    const double moniker = Ratio(s[0], s[2]);
    report.Add({"4a", "Moniker by IDispatch::Invoke from an engine thread", Figures(s[0]),
                "ITypeInfo::Invoke " + Figures(s[2]), moniker, Times(moniker), "<= 1.2x", moniker <= 1.2});
    const double ident = Ratio(s[3], s[5]);
    report.Add({"4b", "ObjectIdentifier by IDispatch::Invoke from an engine thread", Figures(s[3]),
                "ITypeInfo::Invoke " + Figures(s[5]), ident, Times(ident), "<= 1.2x", ident <= 1.2});
    FirstScriptCalls(engine, listItem.Get(), window.Count(), settings, report);

    UINT interfaces = 0;
    // Looks for either of two interfaces, while the next call has only one to look for and passes
    // it twice. Both calls write interfaces, with the count of the same item.
    const UINT monikerPlace = DispatchPlace(item, __uuidof(IzpObject), __uuidof(IzpObject2), interfaces);
    const UINT identifierPlace =
        DispatchPlace(item, __uuidof(IzpMSAATreeItemIdentifier), __uuidof(IzpMSAATreeItemIdentifier), interfaces);
    report.Note("Dispatch: the item offers " + std::to_string(interfaces) + " interfaces in search order; Moniker is " +
                "served by the interface at place " + std::to_string(monikerPlace) + ", ObjectIdentifier at place " +
                std::to_string(identifierPlace) + ". Its Invoke keeps, per member id, the first interface that " +
                "declares the member and invokes it through the interface form that declares it.");
    report.Note("Dispatch: measured against ITypeInfo::Invoke of the same accessor's interface form on the same " +
                std::string("object, the platform's dispatch without the plug-in's; the vtable call: Moniker ") +
                Figures(s[1]) + " (the plug-in's Invoke " + Times(Ratio(s[0], s[1])) + " of it, the platform's " +
                Times(Ratio(s[2], s[1])) + "), ObjectIdentifier " + Figures(s[4]) + " (" + Times(Ratio(s[3], s[4])) +
                ", " + Times(Ratio(s[5], s[4])) + ").");
}

// ---- Workload 6 ----------------------------------------------------------------------------------

namespace {

// The process's private bytes. GetProcessMemoryInfo's PrivateUsage where the system fills it
// in; Wine reports only swapped memory there (0 on a machine without swap), so the committed
// private regions of the address space are summed instead, which is what PrivateUsage counts.
struct PrivateBytesSource {
    // Decided once per workload and then kept, because readings from the two sources cannot be
    // subtracted from each other.
    bool processCounters = false;
    const char* Name() const { return processCounters ? "PrivateUsage" : "committed private regions (VirtualQuery)"; }
};

double ProcessPrivateUsage()
{
    // Zeroed first, so a failed call yields 0, which MemoryWorkload takes as a counter that is not
    // filled in. The size in cb tells the system that the extended structure is meant, which the
    // cast hides from the parameter's type.
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return static_cast<double>(counters.PrivateUsage);
}

double PrivateBytes(const PrivateBytesSource& source)
{
    return source.processCounters ? ProcessPrivateUsage() : zpFixtures::CommittedPrivateBytes();
}

// Three readings of one quantity in bytes: before a listing, with its items held, and after their
// release. Readings of 100, 300 and 120 give a growth of 200, of which 180 came back, so Returned
// is 0.9. Without growth it is 0, which also avoids a division by zero.
struct MemoryFigures {
    double start = 0, listed = 0, released = 0;

    double PerItem(size_t n) const { return (listed - start) / static_cast<double>(n); }
    double Returned() const { return listed > start ? (listed - released) / (listed - start) : 0; }
};

// One listing cycle, read by both measures at the same three moments.
struct MemoryRound {
    MemoryFigures privateBytes, heapBytes;
};

}  // namespace

// Lists the same list twice. The first round gives the rows; the second, whose children are known
// by then, only feeds the last note. The heap is read once more after the window is closed, for
// row 6c.
void MemoryWorkload(const Engine& engine, const Settings& settings, Report& report)
{
    ListWindow window(settings.large, ChildKind::FullObjects);
    PrivateBytesSource source;
    // A process in use has private bytes, so a 0 here means that the counter cannot be used and
    // the address space is summed instead.
    source.processCounters = ProcessPrivateUsage() > 0;
    MemoryRound first, second;
    double heapAfterWindow = 0;
    {
        HopCounter hops(window.ThreadId());
        ComPtr<IDispatch> listItem = ListItemOf(engine, window);
        {
            // This block ends before CloseWindow, so settle releases the list item and waits while
            // the GUI thread can still take the revoking calls.
            const CookiesRevokedBeforeTheWindowGoes settle(hops, listItem);
            window.FloorListing();  // the kit makes its objects on first request
            const auto round = [&] {
                MemoryRound r;
                // Memory held by unfinished work would blur the figures, so a wait precedes each
                // of the three pairs of readings.
                hops.WaitUntilQuiet();
                r.privateBytes.start = PrivateBytes(source);
                r.heapBytes.start = HeapBytesInUse();
                {
                    // The items are held until this block ends; the readings inside it include
                    // them, those below it see what their release gave back.
                    const Items items = ListAll(engine, listItem.Get(), window.Count());
                    hops.WaitUntilQuiet();
                    r.privateBytes.listed = PrivateBytes(source);
                    r.heapBytes.listed = HeapBytesInUse();
                }
                hops.WaitUntilQuiet();
                r.privateBytes.released = PrivateBytes(source);
                r.heapBytes.released = HeapBytesInUse();
                return r;
            };
            // The order matters: only this first round finds children that have not been listed
            // before.
            first = round();
            second = round();
        }
        window.CloseWindow();
        heapAfterWindow = HeapBytesInUse();
    }
    const size_t n = settings.large;
    const MemoryFigures& p = first.privateBytes;
    const MemoryFigures& h = first.heapBytes;
    const auto mib = [](double bytes) { return Fixed(bytes / 1048576, 1) + " MiB"; };
    // Converts to KiB: a growth of 12 MiB over 10,000 items is 1,258 bytes or 1.23 KiB per item,
    // within the limit of 1.5.
    const double perItem = p.PerItem(n) / 1024;
    report.Add({"6a", "private bytes per listed item, " + Count(n) + " items", mib(p.listed - p.start) + " in all",
                "heap bytes in use " + Fixed(h.PerItem(n) / 1024, 2) + " KiB per item", perItem,
                Fixed(perItem, 2) + " KiB", "<= 1.5 KiB", perItem <= 1.5});
    const double returned = p.Returned() * 100;
    report.Add({"6b", "private bytes returned after all items are released",
                mib(p.listed - p.released) + " of " + mib(p.listed - p.start), "-", returned,
                Fixed(returned, 1) + " %", ">= 95 %", returned >= 95});
    // Both listings' items are gone and so is the window; what stays is what the plug-in keeps
    // beyond them.
    const double heapReturned = h.listed > h.start ? (h.listed - heapAfterWindow) / (h.listed - h.start) * 100 : 0;
    // Works like Returned, but ends with the reading after the window was closed. It can pass 100
    // %, as closing may also free what was in use before the listing: 50 MiB at the start, 90
    // listed and 48 at the end give 42 of 40, or 105 %.
    report.Add({"6c", "heap bytes in use returned after all items are released and their window destroyed",
                mib(h.listed - heapAfterWindow) + " of " + mib(h.listed - h.start), "-", heapReturned,
                Fixed(heapReturned, 1) + " %", ">= 95 %", heapReturned >= 95});
    report.Note(std::string("Memory: private bytes are ") + source.Name() +
                "; heap bytes in use are the busy blocks of every heap of the process (HeapWalk).");
    // Sets the release of the items alone beside row 6c; the difference shows what went only
    // later, with the list item and the window.
    report.Note("Memory: heap bytes in use returned after the first listing's items alone were released: " +
                Fixed(h.Returned() * 100, 1) + " % (" + mib(h.listed - h.released) + ").");
    // The closing figures run from the start of the first round to the end of the second, so they
    // show what both listings together left in use.
    report.Note("Memory, a second listing of the same list (known children): private bytes " +
                Fixed(second.privateBytes.PerItem(n) / 1024, 2) + " KiB per item, " +
                Fixed(second.privateBytes.Returned() * 100, 1) + " % returned; heap bytes in use " +
                Fixed(second.heapBytes.PerItem(n) / 1024, 2) + " KiB per item, " +
                Fixed(second.heapBytes.Returned() * 100, 1) + " % returned. From the first start to the last " +
                "release: private bytes +" + mib(second.privateBytes.released - p.start) + ", heap bytes in use +" +
                mib(second.heapBytes.released - h.start) + ".");
}

}  // namespace zpBench
