// A provider that faults or answers oddly leaves nothing behind: for every provider member the
// plug-in calls and every path of the tree model that calls it, a real access violation inside
// the member, a null out value and a VARIANT of a type the member never answers (where the
// member has such outputs) give exactly what the member's plain failure gives, and once the
// provider behaves again the next call gives exactly what it gives after a plain failure (no
// claim, lock or cache left in a broken state), with no object of the plug-in leaked.
//
// Each row runs on a fresh kit window with the member failing (E_FAIL), healthy, and then
// faulting and answering oddly; each misbehaving run must tell the failing run's story, the
// member must really have been called, and the healed call must work. Release cannot fail: a
// faulting Release must tell a healthy run's story. Every element of the served tree takes
// the fault.

#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/automation.h"
#include "base/module_lock.h"
#include "fixtures/fixture_window.h"
#include "tests/support/fault_table.h"
#include "tests/support/story.h"
#include "tree/class_patterns.h"
#include "tree/tree_module.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Member;
using zpTest::kBoth;
using zpTest::kNoOddAnswer;
using zpTest::kNullOut;

namespace {

constexpr wchar_t kClassName[] = L"ZpFaultTableWindow";

// The served application: a window object with a title bar around a client area holding a
// button with a provider identity, an edit with a value and the focus, a list with simple
// items, and a tab list; the client hands its children out by child id through an enumerator,
// so that both the enumeration and get_accChild are used.
struct Application : zpTest::ServedElements {
    ElementPtr window;
    ElementPtr client;
    std::unique_ptr<zpFixtures::FixtureWindow> host;

    explicit Application(zpFixtures::GuiThread& thread)
    {
        client = Element::Object(ROLE_SYSTEM_CLIENT, L"Faults");
        client->location = zpFixtures::Location{100, 100, 400, 300};
        client->childrenVia = zpFixtures::ChildrenVia::Enumerator;
        client->enumeratesIds = true;
        Element* button = client->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
        button->location = zpFixtures::Location{110, 110, 80, 20};
        button->identity = std::vector<BYTE>{0x01, 0xAB};
        button->state = STATE_SYSTEM_FOCUSABLE;
        Element* edit = client->Add(Element::Object(ROLE_SYSTEM_TEXT, L"Customer"));
        edit->location = zpFixtures::Location{110, 140, 120, 20};
        edit->value = L"Bob";
        edit->state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED;
        Element* list = client->Add(Element::Object(ROLE_SYSTEM_LIST, L"Fruit"));
        list->location = zpFixtures::Location{110, 170, 120, 60};
        for (int i = 0; i < 2; ++i) {
            Element* item = list->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, i ? L"Pear" : L"Apple"));
            item->location = zpFixtures::Location{110, 170 + 20 * i, 120, 20};
        }
        Element* tabs = client->Add(Element::Object(ROLE_SYSTEM_PAGETABLIST, L"Sections"));
        tabs->location = zpFixtures::Location{250, 110, 200, 24};
        Element* tab = tabs->Add(Element::Object(ROLE_SYSTEM_PAGETAB, L"General"));
        tab->location = zpFixtures::Location{250, 110, 80, 24};
        window = zpFixtures::MakeWindowObject(L"Faults", zpFixtures::FrameParts{}, client);

        zpFixtures::WindowLayout layout;
        layout.className = kClassName;
        layout.title = L"Faults";
        // The point searches ask the desktop, which other test programs share.
        layout.exStyle = WS_EX_TOPMOST;
        layout.client = client;
        layout.window = window;
        host = std::make_unique<zpFixtures::FixtureWindow>(layout, thread);
        Serve(window, client);
    }

};

using zpTest::Story;

using Items = std::vector<ComPtr<IDispatch>>;

Items ChildrenOf(IDispatch* item, Story& story)
{
    Items result;
    ScopedVariant children;
    const HRESULT hr = ComPtr<IDispatch>(item).As<IzpMSAATreeItem>()->GetChildren(children.Receive());
    story.Result(hr);
    if (hr != S_OK || children.Type() != (VT_ARRAY | VT_DISPATCH)) return result;
    SAFEARRAY* array = children.Get().parray;
    LONG upper = -1;
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
        IDispatch* child = nullptr;
        SafeArrayGetElement(array, &i, &child);
        result.push_back(ComPtr<IDispatch>::Attach(child));
    }
    return result;
}

std::wstring MonikerOf(IDispatch* item)
{
    UniqueBstr moniker;
    ComPtr<IDispatch>(item).As<IzpObject>()->get_Moniker(moniker.Put());
    return moniker.Str();
}

// The items under item, depth first, two levels down, each with its moniker and Id.
void Walk(IDispatch* item, Story& story, Items& seen, int depth = 2)
{
    seen.emplace_back(item);
    LONG id = -1;
    ComPtr<IDispatch>(item).As<IzpObject>()->get_Id(&id);
    story << L"[" << MonikerOf(item) << L" id=" << static_cast<long>(id) << L" ";
    if (depth > 0) {
        for (const auto& child : ChildrenOf(item, story)) Walk(child.Get(), story, seen, depth - 1);
    }
    story << L"]";
}

ComPtr<IDispatch> ItemNamed(const Items& items, const wchar_t* part)
{
    for (const auto& item : items) {
        if (MonikerOf(item.Get()).find(part) != std::wstring::npos) return item;
    }
    return nullptr;
}

// One run of a path: the faulty call (inside Act), then, once healed, the call again.
struct PathRun {
    ComPtr<IzpModule> module;
    Application* app;
    HWND window;

    ComPtr<IDispatch> WindowItem() const
    {
        ComPtr<IUnknown> object;
        module.As<IzpModuleWindows>()->GetWindowObject(reinterpret_cast<LONG_PTR>(window), object.Put());
        return object.As<IDispatch>();
    }
};

// A path of the tree model: Prepare runs before the fault (with the provider healthy); Act is
// the call that meets the fault and then, healed, the same call again; both write what the
// engine sees into the story.
struct Path {
    const char* name;
    std::function<void(PathRun&, Story&, Items& held)> prepare;
    std::function<void(PathRun&, Story&, Items& held)> act;
    // False where the healed call rightly tells of the failure before it (a change check
    // reports the children that came back as a change).
    bool healsAsIfNeverFailed = true;
};

void ReadIdentification(IDispatch* item, Story& story)
{
    ScopedVariant identifier;
    story.Result(ComPtr<IDispatch>(item).As<IzpMSAATreeItemIdentifier>()->get_ObjectIdentifier(identifier.Receive()));
    if (identifier.Type() == VT_BSTR) story << identifier.Get().bstrVal << L" ";
    if (identifier.Type() == VT_I4) story << identifier.Get().lVal << L" ";
    auto custom = ComPtr<IDispatch>(item).As<IzpCustomControl>();
    UniqueBstr key;
    story.Result(custom->GetGenericKey(key.Put())) << key.Str() << L" ";
    ScopedVariant value;
    story.Result(custom->GetGenericValue(value.Receive()));
    if (value.Type() == VT_BSTR) story << value.Get().bstrVal << L" ";
}

void ListAll(PathRun& run, Story&, Items& held)
{
    Story ignored(run.window);
    Walk(run.WindowItem().Get(), ignored, held);
}

const std::vector<Path>& Paths()
{
    static const std::vector<Path> paths = {
        {"window item creation", nullptr,
         [](PathRun& run, Story& story, Items& held) {
             auto item = run.WindowItem();
             story << (item ? L"item " : L"none ");
             if (!item) return;
             held.push_back(item);
             story << MonikerOf(item.Get()) << L" ";
             ReadIdentification(item.Get(), story);
         }},
        // Known children keep their order: after a listing that missed some, the healed one
        // hands them out first.
        {"listing", nullptr,
         [](PathRun& run, Story& story, Items& held) {
             auto item = run.WindowItem();
             if (item) Walk(item.Get(), story, held);
         },
         false},
        // An item found dead stays dead.
        {"existence", ListAll,
         [](PathRun& run, Story& story, Items& held) {
             for (const auto& item : held) {
                 VARIANT_BOOL exists = 7;
                 story.Result(ComPtr<IDispatch>(item).As<IzpObject>()->get_Exists(&exists));
                 story << static_cast<long>(exists) << L" ";
             }
             Items fresh;
             ListAll(run, story, fresh);
             story << static_cast<long>(fresh.size()) << L" listed ";
         },
         false},
        {"children changed", ListAll,
         [](PathRun&, Story& story, Items& held) {
             for (const auto& item : held) {
                 VARIANT_BOOL changed = 7;
                 story.Result(ComPtr<IDispatch>(item).As<IzpObject2>()->ChildrenChanged(&changed));
                 story << static_cast<long>(changed) << L" ";
             }
         },
         false},
        {"identification", ListAll,
         [](PathRun&, Story& story, Items& held) {
             for (const auto& item : held) ReadIdentification(item.Get(), story);
         }},
        {"geometry", ListAll,
         [](PathRun&, Story& story, Items& held) {
             for (const auto& item : held) zpTest::ReadGeometry(BaseKF::QueryAs<IzpObjectControl>(item.Get()).Get(), story);
         }},
        {"focused put", ListAll,
         [](PathRun&, Story& story, Items& held) {
             for (const auto& item : held)
                 story.Result(ComPtr<IDispatch>(item).As<IzpObjectControl>()->put_Focused(VARIANT_TRUE));
         }},
        {"make visible", ListAll,
         [](PathRun&, Story& story, Items& held) {
             story.Result(ItemNamed(held, L"!Button,OK,").As<IzpObjectControl>()->MakeVisible(-1, -1));
         }},
        {"transparency walk", ListAll,
         [](PathRun&, Story& story, Items& held) {
             VARIANT_BOOL hit = 7;
             auto tab = ItemNamed(held, L"!PageTab,General,");
             story.Result(tab.As<IzpObjectControlTransparent>()->IsTransparent(5, 5, &hit));
             story << static_cast<long>(hit) << L" ";
         }},
        {"point search", ListAll,
         [](PathRun& run, Story& story, Items&) {
             LONG_PTR window = 0;
             ComPtr<IDispatch> found;
             const VARIANT_BOOL result = run.module.As<IzpModuleControls>()->GetObjectFromPoint(
                 run.WindowItem().Get(), 120, 115, &window, found.Put());
             story << static_cast<long>(result) << L" " << (found ? MonikerOf(found.Get()) : L"none") << L" ";
         }},
        {"focus search", ListAll,
         [](PathRun& run, Story& story, Items&) {
             LONG_PTR window = 0;
             ComPtr<IUnknown> found;
             const VARIANT_BOOL result =
                 run.module.As<IzpModuleControls>()->GetFocusedObject(run.WindowItem().Get(), &window, found.Put());
             story << static_cast<long>(result) << L" "
                   << (found ? MonikerOf(found.As<IDispatch>().Get()) : L"none") << L" ";
         }},
    };
    return paths;
}

const Path& PathNamed(const std::string& name) { return zpTest::PathNamed(Paths(), name); }

struct Row {
    Member member;
    const char* memberName;
    int odd;  // the odd answers the member can give (zpTest::Odd)
    std::vector<const char*> paths;
    bool canFail = true;
};

// Every provider member the plug-in calls, with every path that calls it.
const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        {Member::ChildCount, "get_accChildCount", kNoOddAnswer,
         {"window item creation", "listing", "children changed", "point search", "focus search"}},
        {Member::EnumNext, "AccessibleChildren's enumeration", kBoth,
         {"listing", "children changed", "point search", "focus search"}},
        {Member::Child, "get_accChild", kNullOut, {"listing", "children changed", "point search", "focus search"}},
        {Member::Query, "QueryInterface", kNullOut,
         {"window item creation", "listing", "existence", "children changed", "point search", "focus search"}},
        {Member::Role, "get_accRole", kBoth,
         {"window item creation", "listing", "existence", "children changed", "transparency walk", "point search",
          "focus search"}},
        {Member::Name, "get_accName", kNullOut,
         {"window item creation", "listing", "children changed", "identification", "transparency walk"}},
        {Member::State, "get_accState", kBoth,
         {"window item creation", "listing", "geometry", "make visible", "point search", "focus search"}},
        {Member::Location, "accLocation", kNoOddAnswer,
         {"window item creation", "listing", "children changed", "geometry", "make visible", "transparency walk",
          "point search", "focus search"}},
        {Member::Parent, "get_accParent", kNullOut,
         {"window item creation", "listing", "children changed", "transparency walk", "point search"}},
        {Member::Value, "get_accValue", kNullOut, {"identification"}},
        {Member::Select, "accSelect", kNoOddAnswer, {"focused put"}},
        {Member::IdentityString, "the identity", kNullOut, {"listing", "children changed"}},
        {Member::Release, "Release", kNoOddAnswer,
         {"window item creation", "listing", "existence", "children changed", "geometry", "make visible",
          "transparency walk", "point search", "focus search"},
         false},
    };
    return rows;
}

// The paths that call the members whose answers are numbers.
const std::vector<const char*>& PathsReadingNumbersOf(Member member)
{
    static const std::vector<const char*> location = {"window item creation", "listing", "children changed",
                                                      "geometry", "make visible", "transparency walk",
                                                      "point search", "focus search"};
    static const std::vector<const char*> count = {"window item creation", "listing", "children changed",
                                                   "point search", "focus search"};
    return member == Member::Location ? location : count;
}

// How many items a story walked through.
long ItemsTold(const std::wstring& story) { return static_cast<long>(std::count(story.begin(), story.end(), L'[')); }

class ProviderFaultTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        locksBefore_ = BaseKF::ModuleLockCount();
        zpMSAAHook::ReplaceTreeClassPatterns(ScopedVariant::OfString(kClassName).Get());
    }
    void TearDown() override
    {
        zpMSAAHook::ReplaceTreeClassPatterns(ScopedVariant().Get());
        EXPECT_EQ(BaseKF::ModuleLockCount(), locksBefore_) << "objects leaked";
        CoUninitialize();
    }

    struct Outcome {
        std::wstring faulty;
        std::wstring healed;
        long calls = 0;
    };

    // One path on a fresh application, with the member misbehaving as told.
    Outcome RunPath(const Path& path, Member member, Fault kind)
    {
        return RunPath(
            path, member, zpTest::KindName(kind), [&](const Application& app) { app.Inject(member, kind); },
            [](const Application& app) { app.Heal(); });
    }

    // One path on a fresh application: misbehave before the call, heal after it. Calls counts
    // the member's calls in between.
    Outcome RunPath(const Path& path, Member member, const char* label,
                    const std::function<void(const Application&)>& misbehave,
                    const std::function<void(const Application&)>& heal)
    {
        Outcome outcome;
        {
            Application app(thread_);
            PathRun run{nullptr, &app, app.host->Hwnd()};
            EXPECT_EQ(zpMSAAHook::CreateTreeModule(run.module.Put()), S_OK);
            Items held;
            Story prepared(run.window);
            if (path.prepare) path.prepare(run, prepared, held);
            const long before = app.Calls(member);
            misbehave(app);
            Story faulty(run.window);
            path.act(run, faulty, held);
            heal(app);
            outcome.calls = app.Calls(member) - before;
            Story healed(run.window);
            path.act(run, healed, held);
            outcome.faulty = faulty.Text();
            outcome.healed = healed.Text();
        }
        EXPECT_EQ(BaseKF::ModuleLockCount(), locksBefore_) << "objects of the run leaked (" << label << " provider)";
        return outcome;
    }

private:
    LONG locksBefore_ = 0;
    // Every run's window is served from this one thread.
    zpFixtures::GuiThread thread_;
};

}  // namespace

TEST_F(ProviderFaultTable, AFaultOrAnOddAnswerGivesWhatAFailureGivesAndLeavesNothingBehind)
{
    for (const Row& row : Rows()) {
        for (const char* pathName : row.paths) {
            const Path& path = PathNamed(pathName);
            const Outcome failed = row.canFail ? RunPath(path, row.member, Fault::FailCode) : Outcome{};
            const Outcome healthy = RunPath(path, row.member, Fault::None);
            const Outcome& plain = row.canFail ? failed : healthy;
            for (const Fault kind : zpTest::MisbehavioursOf(row.odd)) {
                SCOPED_TRACE(std::string(row.memberName) + " " + zpTest::KindName(kind) + " during " + pathName);
                const Outcome odd = RunPath(path, row.member, kind);
                EXPECT_GT(odd.calls, 0) << "the path never called the member";
                EXPECT_EQ(odd.faulty, plain.faulty) << "the misbehaving call";
                EXPECT_EQ(odd.healed, plain.healed) << "the next call, once the provider behaves";
                if (path.healsAsIfNeverFailed) {
                    EXPECT_EQ(odd.healed, healthy.healed) << "the next call must work as on a provider that never failed";
                }
                EXPECT_EQ(ItemsTold(odd.healed), ItemsTold(healthy.healed)) << "the next listing must list every item";
            }
        }
    }
}

TEST_F(ProviderFaultTable, AnOddNumberGivesWhatAFailureGivesOrWhatIsReallyThere)
{
    for (const zpTest::OddNumber& number : zpTest::OddNumbers()) {
        for (const char* pathName : PathsReadingNumbersOf(number.member)) {
            SCOPED_TRACE(std::string(number.name) + " during " + pathName);
            const Path& path = PathNamed(pathName);
            const Outcome failed = RunPath(path, number.member, Fault::FailCode);
            const Outcome healthy = RunPath(path, number.member, Fault::None);
            zpTest::OddNumberAnswers answers;
            const Outcome odd = RunPath(
                path, number.member, number.name,
                [&](const Application& app) { answers.Answer(app, *app.host, number); },
                [&](const Application& app) { answers.PutBack(*app.host); });
            zpTest::ExpectOddNumberStory(number, failed, healthy, odd, path.healsAsIfNeverFailed);
        }
    }
}
