// The legacy model against a provider that misbehaves: for every provider member the legacy
// module calls and every path of the model that calls it, the member fails (E_FAIL), faults (a
// real access violation), answers a null out value, or answers a VARIANT of a type it never
// answers; and the provider's children or parents lead back to the object itself. The engine
// keeps getting answers, a fault and an odd answer give exactly what the plain failure gives,
// nothing is left behind (the plug-in's accounting is back where it was once the run's module
// is disposed of and released), and once the provider behaves again the next call gives what
// it gives on a provider that never failed.
//
// Every run has a fresh kit window, served from one GUI thread, and a fresh legacy module;
// the test thread is an engine thread. Every element of the served tree takes the fault.

#include <gtest/gtest.h>

#include <objbase.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/automation.h"
#include "fixtures/fixture_window.h"
#include "legacy/msaa_module.h"
#include "plugin/accounting.h"
#include "plugin/frame/settings.h"
#include "tests/legacy/legacy_test_support.h"
#include "tests/support/fault_table.h"
#include "tests/support/story.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Member;
using zpTest::KindName;
using zpTest::Story;
using zpTest::kBoth;
using zpTest::kNoOddAnswer;
using zpTest::kNullOut;

namespace {

constexpr wchar_t kClassName[] = L"ZpLegacyFaultTableWindow";

// The served application: a window object (which knows its window) around a client area
// holding a button with a provider identity and every text a provider can give, an edit with
// a value and the focus, and a list with two selected simple items. The client hands its
// children out by child id through an enumerator, so that both the enumeration and
// get_accChild are used.
struct Application : zpTest::ServedElements {
    ElementPtr window;
    ElementPtr client;
    Element* button = nullptr;
    Element* list = nullptr;
    std::unique_ptr<zpFixtures::FixtureWindow> host;

    explicit Application(zpFixtures::GuiThread& thread)
    {
        client = Element::Object(ROLE_SYSTEM_CLIENT, L"Faults");
        client->location = zpFixtures::Location{100, 100, 400, 300};
        client->childrenVia = zpFixtures::ChildrenVia::Enumerator;
        client->enumeratesIds = true;
        button = client->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
        button->location = zpFixtures::Location{110, 110, 80, 20};
        button->identity = std::vector<BYTE>{0x01, 0xAB};
        button->state = STATE_SYSTEM_FOCUSABLE;
        button->description = L"Confirms";
        button->help = L"Closes the form";
        button->keyboardShortcut = L"Alt+O";
        button->defaultAction = L"Press";
        Element* edit = client->Add(Element::Object(ROLE_SYSTEM_TEXT, L"Customer"));
        edit->location = zpFixtures::Location{110, 140, 120, 20};
        edit->value = L"Bob";
        edit->state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED;
        list = client->Add(Element::Object(ROLE_SYSTEM_LIST, L"Fruit"));
        list->location = zpFixtures::Location{110, 170, 120, 60};
        for (int i = 0; i < 2; ++i) {
            Element* item = list->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, i ? L"Pear" : L"Apple"));
            item->location = zpFixtures::Location{110, 170 + 20 * i, 120, 20};
            item->state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED;
        }
        window = zpFixtures::MakeWindowObject(L"Faults", zpFixtures::FrameParts{}, client);

        zpFixtures::WindowLayout layout;
        layout.className = kClassName;
        layout.title = L"Faults";
        layout.bounds = {100, 100, 400, 300};
        layout.client = client;
        layout.window = window;
        host = std::make_unique<zpFixtures::FixtureWindow>(layout, thread);
        Serve(window, client);
        host->Run([&] { window->oleWindow = host->Hwnd(); });
    }

    // Children that lead back to their parent: the client and the list each list themselves
    // first. Parents that lead back: the window object is its own parent, and the client's
    // parent is its own child, the button. Changed on the window's thread.
    void LeadBack(bool children, bool on) const
    {
        host->Run([&] {
            if (children) {
                client->listsItself = on;
                list->listsItself = on;
            } else {
                window->ownParent = on;
                client->reportedParent = on ? button : nullptr;
            }
        });
    }
};

using Objects = std::vector<ComPtr<IDispatch>>;

// A value as the story tells it: its type and what it holds.
void Tell(Story& story, const ScopedVariant& value)
{
    story << L"vt=" << static_cast<long>(value.Type()) << L":";
    switch (value.Type()) {
    case VT_BSTR:
        story << std::wstring(value.Get().bstrVal ? value.Get().bstrVal : L"", SysStringLen(value.Get().bstrVal));
        break;
    case VT_I4:
        story << static_cast<long>(value.Get().lVal);
        break;
    case VT_BOOL:
        story << static_cast<long>(value.Get().boolVal);
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        story << (value.Get().punkVal ? L"object" : L"null");
        break;
    default:
        break;
    }
    story << L" ";
}

// A script's call by name, told with its result.
ScopedVariant Script(Story& story, IDispatch* object, const wchar_t* member, WORD flags = DISPATCH_PROPERTYGET,
                     const std::vector<ScopedVariant>& arguments = {})
{
    HRESULT hr = E_FAIL;
    ScopedVariant value = zpTest::Call(object, member, flags, arguments, hr);
    story << member << L" ";
    story.Result(hr);
    Tell(story, value);
    return value;
}

ComPtr<IDispatch> ObjectIn(const ScopedVariant& value)
{
    return value.Type() == VT_DISPATCH ? ComPtr<IDispatch>(value.Get().pdispVal) : nullptr;
}

void Describe(IDispatch* object, Story& story)
{
    const auto engineObject = BaseKF::QueryAs<IzpObject>(object);
    UniqueBstr text;
    story.Result(engineObject->get_Name(text.Put())) << text.Str() << L" ";
    LONG id = -1;
    story.Result(engineObject->get_Id(&id)) << static_cast<long>(id) << L" ";
    story.Result(engineObject->get_TypeName(text.Put())) << text.Str() << L" ";
    story.Result(engineObject->get_Moniker(text.Put())) << text.Str() << L" ";
}

// One run of a path: the module and the application it serves.
struct PathRun {
    ComPtr<IzpModule> module;
    HWND window;

    ComPtr<IDispatch> WindowObject() const
    {
        ComPtr<IUnknown> object;
        module.As<IzpModuleWindows>()->GetWindowObject(reinterpret_cast<LONG_PTR>(window), object.Put());
        return BaseKF::QueryAs<IDispatch>(object.Get());
    }
};

// The objects under object, depth first, two levels down, each described.
void Walk(const PathRun& run, IDispatch* object, Story& story, Objects& seen, int depth = 2)
{
    seen.emplace_back(object);
    story << L"[";
    Describe(object, story);
    if (depth > 0) {
        ScopedVariant children;
        story << static_cast<long>(run.module.As<IzpModuleObjects>()->GetChildren(object, children.Ptr())) << L" ";
        if (children.Type() == (VT_ARRAY | VT_VARIANT)) {
            SAFEARRAY* array = children.Get().parray;
            LONG upper = -1;
            SafeArrayGetUBound(array, 1, &upper);
            for (LONG i = 0; i <= upper; ++i) {
                ScopedVariant entry;
                SafeArrayGetElement(array, &i, entry.Ptr());
                if (const auto child = ObjectIn(entry)) Walk(run, child.Get(), story, seen, depth - 1);
            }
        }
    }
    story << L"]";
}

void ListAll(PathRun& run, Story&, Objects& held)
{
    Story ignored(run.window);
    if (const auto window = run.WindowObject()) Walk(run, window.Get(), ignored, held);
}

// The script instance of each object, for the paths that call the accessible wrapper.
Objects Instances(Story& story, const Objects& held)
{
    Objects instances;
    for (const auto& object : held) {
        ComPtr<IDispatch> instance;
        story.Result(BaseKF::QueryAs<IzpObject>(object.Get())->get_Instance(instance.Put()));
        if (instance) instances.push_back(instance);
    }
    story << static_cast<long>(instances.size()) << L" instances ";
    return instances;
}

// A path of the legacy model: Prepare runs before the fault (with the provider healthy); Act
// is the call that meets the fault and then, healed, the same call again; both write what the
// engine sees into the story.
struct Path {
    const char* name;
    std::function<void(PathRun&, Story&, Objects& held)> prepare;
    std::function<void(PathRun&, Story&, Objects& held)> act;
    // False where the healed call rightly tells of the failure before it (an object found
    // gone stays gone).
    bool healsAsIfNeverFailed = true;
};

const std::vector<Path>& Paths()
{
    static const std::vector<Path> paths = {
        {"window object", nullptr,
         [](PathRun& run, Story& story, Objects& held) {
             const auto window = run.WindowObject();
             story << (window ? L"object " : L"none ");
             if (!window) return;
             held.push_back(window);
             Describe(window.Get(), story);
         }},
        {"listing", nullptr,
         [](PathRun& run, Story& story, Objects& held) {
             if (const auto window = run.WindowObject()) Walk(run, window.Get(), story, held);
         }},
        {"existence", ListAll,
         [](PathRun& run, Story& story, Objects& held) {
             for (const auto& object : held) {
                 VARIANT_BOOL exists = 7;
                 story.Result(BaseKF::QueryAs<IzpObject>(object.Get())->get_Exists(&exists)) << static_cast<long>(exists) << L" ";
             }
             Objects fresh;
             ListAll(run, story, fresh);
             story << static_cast<long>(fresh.size()) << L" listed ";
         },
         false},
        {"geometry", ListAll,
         [](PathRun&, Story& story, Objects& held) {
             for (const auto& object : held) {
                 const auto control = BaseKF::QueryAs<IzpObjectControl>(object.Get());
                 if (!control) continue;
                 zpTest::ReadGeometry(control.Get(), story);
             }
         }},
        {"script texts", ListAll,
         [](PathRun&, Story& story, Objects& held) {
             for (const auto& instance : Instances(story, held)) {
                 for (const wchar_t* member : {L"AName", L"Value", L"Description", L"Role", L"State", L"Help",
                                               L"DefaultAction", L"KeyboardShortcut", L"HelpFile", L"HelpTopic",
                                               L"AChildCount"}) {
                     Script(story, instance.Get(), member);
                 }
             }
         }},
        {"script structure", ListAll,
         [](PathRun&, Story& story, Objects& held) {
             for (const auto& instance : Instances(story, held)) {
                 const ScopedVariant parent = Script(story, instance.Get(), L"Parent");
                 if (const auto object = ObjectIn(parent)) Script(story, object.Get(), L"AName");
                 const ScopedVariant child = Script(story, instance.Get(), L"AChild", DISPATCH_PROPERTYGET,
                                                    {ScopedVariant::OfI4(0)});
                 if (const auto object = ObjectIn(child)) Script(story, object.Get(), L"AName");
                 const ScopedVariant focus = Script(story, instance.Get(), L"Focus");
                 if (const auto object = ObjectIn(focus)) Script(story, object.Get(), L"AName");
                 const ScopedVariant selection = Script(story, instance.Get(), L"Selection");
                 if (const auto object = ObjectIn(selection)) Script(story, object.Get(), L"Count");
                 Script(story, instance.Get(), L"Navigate", DISPATCH_METHOD,
                        {ScopedVariant::OfI4(NAVDIR_FIRSTCHILD), ScopedVariant::OfI4(CHILDID_SELF)});
                 Script(story, instance.Get(), L"HitTest", DISPATCH_METHOD,
                        {ScopedVariant::OfI4(115), ScopedVariant::OfI4(115)});
                 const ScopedVariant location = Script(story, instance.Get(), L"Location");
                 if (const auto object = ObjectIn(location)) {
                     for (const wchar_t* member : {L"SLeft", L"STop", L"Width", L"Height"}) {
                         Script(story, object.Get(), member);
                     }
                 }
             }
         }},
        {"script actions", ListAll,
         [](PathRun&, Story& story, Objects& held) {
             for (const auto& instance : Instances(story, held)) {
                 Script(story, instance.Get(), L"Select", DISPATCH_METHOD, {ScopedVariant::OfI4(SELFLAG_TAKEFOCUS)});
                 Script(story, instance.Get(), L"DoDefaultAction", DISPATCH_METHOD);
                 Script(story, instance.Get(), L"Value", DISPATCH_PROPERTYPUT, {ScopedVariant::OfString(L"Ann")});
             }
         }},
        {"window views", ListAll,
         [](PathRun&, Story& story, Objects& held) {
             if (held.empty()) return;
             const auto instances = Instances(story, Objects{held.front()});
             if (instances.empty()) return;
             const auto views = ObjectIn(Script(story, instances.front().Get(), L"MSAA"));
             if (!views) return;
             for (const wchar_t* view : {L"AsWindow", L"AsClient"}) {
                 if (const auto wrapper = ObjectIn(Script(story, views.Get(), view))) {
                     Script(story, wrapper.Get(), L"AName");
                 }
             }
         }},
        {"point search", ListAll,
         [](PathRun& run, Story& story, Objects&) {
             LONG_PTR window = 0;
             ComPtr<IDispatch> found;
             const VARIANT_BOOL result = run.module.As<IzpModuleControls>()->GetObjectFromPoint(
                 run.WindowObject().Get(), 120, 115, &window, found.Put());
             story << static_cast<long>(result) << L" ";
             if (found) Describe(found.Get(), story);
         }},
    };
    return paths;
}

const Path& PathNamed(const std::string& name) { return zpTest::PathNamed(Paths(), name); }

struct Row {
    Member member;
    const char* memberName;
    int odd;
    std::vector<const char*> paths;
    // The path on which the member's odd answers reach the engine as the provider gave them
    // (the script wrapper hands them back unchanged); there only the healing and the
    // accounting are checked.
    const char* handsOddAnswersBack = nullptr;
};

// The provider's structures that lead back to an object: what each member answers is sound
// on its own, so there only the end of every call, the healing and the accounting are
// checked. The members are those through which a path meets the structure.
struct ShapeRow {
    const char* shapeName;
    bool children;  // else parents
    std::vector<Member> members;
    std::vector<const char*> paths;
};

const std::vector<ShapeRow>& ShapeRows()
{
    static const std::vector<ShapeRow> rows = {
        {"children that lead back to their parent", true, {Member::EnumNext, Member::ChildCount, Member::Child},
         {"listing", "existence", "script texts", "script structure", "point search"}},
        {"parents that lead back to their child", false, {Member::Parent},
         {"listing", "existence", "script structure", "point search"}},
    };
    return rows;
}

// Every provider member the legacy module calls, with every path that calls it.
const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        {Member::ChildCount, "get_accChildCount", kNoOddAnswer,
         {"window object", "listing", "existence", "script texts", "script structure", "point search"}},
        {Member::EnumNext, "AccessibleChildren's enumeration", kBoth, {"listing", "existence", "script structure"}},
        {Member::Child, "get_accChild", kNullOut, {"listing", "existence", "script texts", "script structure"}},
        {Member::Query, "QueryInterface", kNullOut,
         {"listing", "existence", "script texts", "script structure", "script actions", "point search"}},
        {Member::Role, "get_accRole", kBoth, {"window object", "listing", "existence", "script texts", "point search"}},
        {Member::Name, "get_accName", kNullOut,
         {"window object", "listing", "existence", "script texts", "window views", "point search"}},
        {Member::State, "get_accState", kBoth, {"existence", "geometry", "script texts", "point search"}},
        {Member::Location, "accLocation", kNoOddAnswer, {"listing", "geometry", "script structure", "point search"}},
        {Member::Parent, "get_accParent", kNullOut, {"listing", "script structure"}},
        {Member::Value, "get_accValue", kNullOut, {"script texts"}},
        {Member::Description, "get_accDescription", kNullOut, {"script texts"}},
        {Member::Help, "get_accHelp", kNullOut, {"script texts"}},
        {Member::KeyboardShortcut, "get_accKeyboardShortcut", kNullOut, {"script texts"}},
        {Member::DefaultAction, "get_accDefaultAction", kNullOut, {"script texts"}},
        {Member::HelpTopic, "get_accHelpTopic", kNoOddAnswer, {"script texts"}},
        {Member::Focus, "get_accFocus", kBoth, {"script structure"}},
        {Member::Selection, "get_accSelection", kBoth, {"script structure"}, "script structure"},
        {Member::Navigate, "accNavigate", kBoth, {"script structure"}, "script structure"},
        {Member::HitTest, "accHitTest", kBoth, {"script structure", "point search"}, "script structure"},
        {Member::Select, "accSelect", kNoOddAnswer, {"script actions"}},
        {Member::DoDefaultAction, "accDoDefaultAction", kNoOddAnswer, {"script actions"}},
        {Member::PutValue, "put_accValue", kNoOddAnswer, {"script actions"}},
        {Member::IdentityString, "the identity", kNullOut, {"listing", "existence"}},
        {Member::OleWindow, "IOleWindow::GetWindow", kNullOut, {"listing", "point search"}},
    };
    return rows;
}

bool SameHoldings(const ZpAccounting& a, const ZpAccounting& b)
{
    return a.liveObjects == b.liveObjects && a.gitCookies == b.gitCookies && a.frameworkObjects == b.frameworkObjects &&
           a.hooks == b.hooks && a.windowProcedureHooks == b.windowProcedureHooks;
}

std::string Holdings(const ZpAccounting& a)
{
    return "objects " + std::to_string(a.liveObjects) + ", cookies " + std::to_string(a.gitCookies) + ", registry " +
           std::to_string(a.frameworkObjects) + ", call hooks " + std::to_string(a.hooks) + ", legacy hooks " +
           std::to_string(a.windowProcedureHooks);
}

// Nothing queued for the release worker stays (none runs here: releases are revoked at once).
ZpAccounting Accounting()
{
    ZpAccounting accounting = {};
    EXPECT_EQ(zpMSAAHook::ReadAccounting(&accounting), S_OK);
    return accounting;
}

class LegacyProviderFaultTable : public zpTest::EngineTest {
protected:
    void SetUp() override
    {
        zpTest::EngineTest::SetUp();
        ComPtr<IzpModule> module;
        ASSERT_EQ(zpMSAAHook::CreateLegacyModule(module.Put()), S_OK);
        const auto options = module.As<IzpModuleOptions>();
        options->SetOption(&zpOpenAppHook::kEnableOption, ScopedVariant::OfBool(true).Get());
        options->SetOption(&zpOpenAppHook::kClassPatternOption, ScopedVariant::OfString(kClassName).Get());
        module.As<IkfDisposable>()->Dispose();
    }
    void TearDown() override
    {
        ComPtr<IzpModule> module;
        if (SUCCEEDED(zpMSAAHook::CreateLegacyModule(module.Put()))) {
            const auto options = module.As<IzpModuleOptions>();
            options->SetOption(&zpOpenAppHook::kClassPatternOption, ScopedVariant().Get());
            options->SetOption(&zpOpenAppHook::kEnableOption, ScopedVariant::OfBool(false).Get());
            module.As<IkfDisposable>()->Dispose();
        }
        module = nullptr;
        zpTest::EngineTest::TearDown();
    }

    struct Outcome {
        std::wstring faulty;
        std::wstring healed;
        long calls = 0;
    };

    // One path on a fresh application and module, with the member misbehaving as told.
    Outcome RunPath(const Path& path, Member member, Fault kind)
    {
        return RunPath(
            path, {member}, KindName(kind), [&](const Application& app) { app.Inject(member, kind); },
            [](const Application& app) { app.Heal(); });
    }

    // One path on a fresh application and module: misbehave before the call, heal after it.
    // Calls counts the members' calls in between.
    Outcome RunPath(const Path& path, const std::vector<Member>& members, const char* label,
                    const std::function<void(const Application&)>& misbehave,
                    const std::function<void(const Application&)>& heal)
    {
        Outcome outcome;
        const ZpAccounting before = Accounting();
        {
            Application app(thread_);
            PathRun run{nullptr, app.host->Hwnd()};
            EXPECT_EQ(zpMSAAHook::CreateLegacyModule(run.module.Put()), S_OK);
            Objects held;
            Story prepared(run.window);
            if (path.prepare) path.prepare(run, prepared, held);
            const auto callsOf = [&] {
                long calls = 0;
                for (const Member member : members) calls += app.Calls(member);
                return calls;
            };
            const long calls = callsOf();
            misbehave(app);
            Story faulty(run.window);
            path.act(run, faulty, held);
            heal(app);
            outcome.calls = callsOf() - calls;
            Story healed(run.window);
            path.act(run, healed, held);
            outcome.faulty = faulty.Text();
            outcome.healed = healed.Text();
            held.clear();
            run.module.As<IkfDisposable>()->Dispose();
        }
        const ZpAccounting after = Accounting();
        EXPECT_TRUE(SameHoldings(after, before)) << "the run left something behind (" << label
                                                 << " provider): " << Holdings(after) << " after, " << Holdings(before)
                                                 << " before";
        return outcome;
    }

    // Every run's window is served from this one thread.
    zpFixtures::GuiThread thread_;
};

// The legacy paths that read the members whose answers are numbers. The script wrapper's
// AChildCount hands a count of children back as it stands, and an object's existence compares a
// fingerprint that holds its child count (a count that changes is a change), so those paths run
// only the count that is no count; the paths that hit-test get the kit's answer from the same
// locations, so they are left out of the location's rows.
const std::vector<const char*>& PathsReadingNumbersOf(const zpTest::OddNumber& number)
{
    static const std::vector<const char*> location = {"listing", "geometry"};
    static const std::vector<const char*> noCount = {"window object", "listing", "existence",
                                                     "script texts", "script structure", "point search"};
    static const std::vector<const char*> claim = {"window object", "listing", "point search"};
    if (number.member == Member::Location) return location;
    return number.likeAFailure ? noCount : claim;
}

}  // namespace

TEST_F(LegacyProviderFaultTable, AFaultOrAnOddAnswerGivesWhatAFailureGivesAndLeavesNothingBehind)
{
    for (const Row& row : Rows()) {
        for (const char* pathName : row.paths) {
            const Path& path = PathNamed(pathName);
            const Outcome healthy = RunPath(path, row.member, Fault::None);
            const Outcome failed = RunPath(path, row.member, Fault::FailCode);
            for (const Fault kind : zpTest::MisbehavioursOf(row.odd)) {
                SCOPED_TRACE(std::string(row.memberName) + " " + KindName(kind) + " during " + pathName);
                const Outcome odd = RunPath(path, row.member, kind);
                EXPECT_GT(odd.calls, 0) << "the path never called the member";
                const bool handedBack = kind != Fault::AccessViolation && row.handsOddAnswersBack &&
                                        std::string(row.handsOddAnswersBack) == pathName;
                if (!handedBack) {
                    EXPECT_EQ(odd.faulty, failed.faulty) << "the misbehaving call";
                    EXPECT_EQ(odd.healed, failed.healed) << "the next call, once the provider behaves";
                }
                if (path.healsAsIfNeverFailed) {
                    EXPECT_EQ(odd.healed, healthy.healed) << "the next call must work as on a provider that never failed";
                }
            }
        }
    }
}

TEST_F(LegacyProviderFaultTable, StructuresThatLeadBackEndEveryCallAndLeaveNothingBehind)
{
    for (const ShapeRow& row : ShapeRows()) {
        for (const char* pathName : row.paths) {
            SCOPED_TRACE(std::string(row.shapeName) + " during " + pathName);
            const Path& path = PathNamed(pathName);
            const Outcome healthy = RunPath(path, row.members.front(), Fault::None);
            const Outcome shaped = RunPath(
                path, row.members, row.shapeName, [&](const Application& app) { app.LeadBack(row.children, true); },
                [&](const Application& app) { app.LeadBack(row.children, false); });
            EXPECT_GT(shaped.calls, 0) << "the path never met the structure";
            EXPECT_FALSE(shaped.faulty.empty()) << "the call told nothing";
            if (path.healsAsIfNeverFailed) {
                EXPECT_EQ(shaped.healed, healthy.healed) << "the next call must work as on a provider that never misbehaved";
            }
        }
    }
}

TEST_F(LegacyProviderFaultTable, AnOddNumberGivesWhatAFailureGivesOrWhatIsReallyThere)
{
    for (const zpTest::OddNumber& number : zpTest::OddNumbers()) {
        for (const char* pathName : PathsReadingNumbersOf(number)) {
            SCOPED_TRACE(std::string(number.name) + " during " + pathName);
            const Path& path = PathNamed(pathName);
            const Outcome failed = RunPath(path, number.member, Fault::FailCode);
            const Outcome healthy = RunPath(path, number.member, Fault::None);
            zpTest::OddNumberAnswers answers;
            const Outcome odd = RunPath(
                path, {number.member}, number.name,
                [&](const Application& app) { answers.Answer(app, *app.host, number); },
                [&](const Application& app) { answers.PutBack(*app.host); });
            zpTest::ExpectOddNumberStory(number, failed, healthy, odd, path.healsAsIfNeverFailed);
        }
    }
}
