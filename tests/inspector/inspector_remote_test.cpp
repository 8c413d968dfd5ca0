// msaa-inspect on other programs, as the engine meets them: Wine's own notepad.exe and
// regedit.exe started with --launch, inspected again twice with --pid, each time through the
// plug-in loaded inside the program by the inspector's agent, and closed normally afterwards;
// --list finds them; and the refusals of a program that cannot be started, a process that
// cannot be opened, a program that ends during the inspection, a plug-in that does not load
// inside the program, and a GUI thread that does not answer (zp_test_target.exe).

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/unique_any.h"
#include "inspector_run.h"
#include "json_value.h"

namespace {

namespace fs = std::filesystem;
using zpTest::Json;
using zpTest::Narrow;
using zpTest::ParseJson;
using zpTest::RunInspector;
using zpTest::RunResult;
using zpTest::WindowsPath;

constexpr DWORD kCloseTimeoutMs = 20000;

// The process id from "... runs on as process N (--pid N inspects it again)".
unsigned long LaunchedProcess(const RunResult& run)
{
    const std::string marker = " runs on as process ";
    const size_t at = run.err.find(marker);
    if (at == std::string::npos) return 0;
    return std::stoul(run.err.substr(at + marker.size()));
}

struct TopWindowSearch {
    DWORD processId;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK FindTopWindow(HWND window, LPARAM param)
{
    auto* s = reinterpret_cast<TopWindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    if (owner != s->processId || std::wstring(name) != s->className) return TRUE;
    s->found = window;
    return FALSE;
}

// A program the test started through the inspector (0: none); closed as a user closes it, and
// ended by force when it is still there at the end.
class LaunchedProgram {
public:
    explicit LaunchedProgram(unsigned long processId)
        : id_(processId),
          process_(processId ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, processId) : nullptr)
    {
    }
    ~LaunchedProgram()
    {
        if (process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.Get(), 99);
            WaitForSingleObject(process_.Get(), 5000);
        }
    }
    bool Running() const { return process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }
    // Sends WM_CLOSE to its window of this class; whether it then ended with exit code 0.
    bool CloseNormally(const wchar_t* className) const
    {
        TopWindowSearch search{id_, className, nullptr};
        EnumWindows(FindTopWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found) return false;
        PostMessageW(search.found, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.Get(), kCloseTimeoutMs) != WAIT_OBJECT_0) return false;
        DWORD code = 1;
        GetExitCodeProcess(process_.Get(), &code);
        return code == 0;
    }
    unsigned long Id() const { return id_; }

private:
    unsigned long id_;
    BaseKF::UniqueHandle process_;
};

// What the engine identifies an element by, and its moniker, in document order.
std::vector<std::string> Identification(const Json& doc)
{
    std::vector<std::string> out;
    std::function<void(const Json&, const std::string&)> add = [&](const Json& e, const std::string& indent) {
        std::string line = indent + Narrow(e["typeName"].string) + " ";
        const Json& id = e["objectIdentifier"];
        line += id.type == Json::Type::String ? "\"" + Narrow(id.string) + "\""
                : id.type == Json::Type::Number ? std::to_string(static_cast<long>(id.number))
                                                : std::string("null");
        line += " [" + std::to_string(static_cast<long>(e["objectGroupIndex"].number)) + "] " +
                Narrow(e["details"]["moniker"].string);
        out.push_back(line);
        for (const Json& c : e["children"].array) add(c, indent + "  ");
    };
    for (const Json& w : doc["windows"].array) {
        out.push_back("window " + Narrow(w["handle"].string) + " " + Narrow(w["className"].string));
        add(w["root"], "  ");
    }
    return out;
}

const Json* WindowOfClass(const Json& doc, const wchar_t* className)
{
    for (const Json& w : doc["windows"].array)
        if (w["className"].string == className) return &w;
    return nullptr;
}

// Every element as the tree module hands it out: a type name, a moniker of the window.
void ExpectTreeModuleItems(const Json& element, const std::wstring& windowMoniker)
{
    EXPECT_FALSE(element["typeName"].string.empty());
    ASSERT_TRUE(element.Has("details"));
    EXPECT_EQ(element["details"]["moniker"].string.rfind(windowMoniker, 0), 0u) << Narrow(element["details"]["moniker"].string);
    for (const Json& c : element["children"].array) ExpectTreeModuleItems(c, windowMoniker);
}

struct WineProgram {
    const char* label;
    const wchar_t* program;
    const wchar_t* mainClass;
    const wchar_t* childClass;  // of a child window
};

class InspectorOnWinePrograms : public testing::TestWithParam<WineProgram> {};

TEST_P(InspectorOnWinePrograms, ListedThroughThePluginTwiceInARowAndClosedNormally)
{
    const WineProgram& p = GetParam();
    const RunResult first = RunInspector({L"--json", L"--details", L"--launch", p.program});
    ASSERT_TRUE(first.finished);
    ASSERT_EQ(first.exitCode, 0u) << first.err;
    LaunchedProgram launched(LaunchedProcess(first));
    ASSERT_NE(launched.Id(), 0u) << first.err;
    EXPECT_TRUE(launched.Running());
    EXPECT_EQ(first.err.find("warning"), std::string::npos) << first.err;

    const Json doc = ParseJson(first.out);
    EXPECT_EQ(doc["walker"].string, L"tree");
    const Json* main = WindowOfClass(doc, p.mainClass);
    ASSERT_NE(main, nullptr) << first.out;
    const Json& root = (*main)["root"];
    const std::wstring moniker = root["details"]["moniker"].string;
    EXPECT_EQ(moniker.rfind(L"MSAA", 0), 0u) << Narrow(moniker);
    EXPECT_EQ(moniker.substr(moniker.size() - 2), L"W,") << Narrow(moniker);
    ExpectTreeModuleItems(root, moniker);
    // Child windows are not elements of the window item (Wine's proxies list them as children
    // of the client object); the engine gets them as window items of their own.
    const Json* child = WindowOfClass(doc, p.childClass);
    ASSERT_NE(child, nullptr) << first.out;
    ExpectTreeModuleItems((*child)["root"], (*child)["root"]["details"]["moniker"].string);

    const std::wstring pid = std::to_wstring(launched.Id());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const RunResult again = RunInspector({L"--json", L"--details", L"--pid", pid});
        ASSERT_TRUE(again.finished);
        ASSERT_EQ(again.exitCode, 0u) << again.err;
        EXPECT_EQ(again.err.find("warning"), std::string::npos) << again.err;
        EXPECT_EQ(Identification(ParseJson(again.out)), Identification(doc));
        EXPECT_TRUE(launched.Running());
    }

    const RunResult list = RunInspector({L"--list"});
    ASSERT_EQ(list.exitCode, 0u) << list.err;
    EXPECT_NE(list.out.find(Narrow(pid) + " "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(Narrow(p.mainClass)), std::string::npos) << list.out;

    EXPECT_TRUE(launched.CloseNormally(p.mainClass));
}

INSTANTIATE_TEST_SUITE_P(Wine, InspectorOnWinePrograms,
                         testing::Values(WineProgram{"notepad", L"notepad.exe", L"Notepad", L"Edit"},
                                         WineProgram{"regedit", L"regedit.exe", L"RegEdit_RegEdit", L"SysTreeView32"}),
                         [](const testing::TestParamInfo<WineProgram>& info) { return std::string(info.param.label); });

// The document without what changes from one process to the next: window handles and the
// monikers that begin with them.
std::string Portable(const Json& v)
{
    switch (v.type) {
    case Json::Type::Null: return "null";
    case Json::Type::Bool: return v.boolean ? "true" : "false";
    case Json::Type::Number: return std::to_string(v.number);
    case Json::Type::String: return "\"" + Narrow(v.string) + "\"";
    case Json::Type::Array: {
        std::string out = "[";
        for (const Json& e : v.array) out += Portable(e) + ",";
        return out + "]";
    }
    case Json::Type::Object: {
        std::string out = "{";
        for (const auto& [key, value] : v.object)
            if (key != "handle" && key != "moniker") out += key + ":" + Portable(value) + ",";
        return out + "}";
    }
    }
    return "";
}

// The same application seen from inside its own process and from outside through the agent:
// everything the outputs show arrives whole (details, second appearances, the summary).
TEST(InspectorOnOtherPrograms, AgentAnswersWhatTheInProcessViewShows)
{
    const RunResult inside = RunInspector({L"--json", L"--details"});
    const RunResult outside =
        RunInspector({L"--json", L"--details", L"--class", L"zpDemo*", L"--launch", WindowsPath(ZP_TARGET_APP), L"--demo"});
    ASSERT_TRUE(inside.finished && outside.finished);
    ASSERT_EQ(inside.exitCode, 0u) << inside.err;
    LaunchedProgram demo(LaunchedProcess(outside));
    ASSERT_EQ(outside.exitCode, 0u) << outside.err;
    EXPECT_EQ(Portable(ParseJson(outside.out)), Portable(ParseJson(inside.out)));
    EXPECT_NE(outside.err.find("2 windows, " + std::to_string(static_cast<long>(ParseJson(inside.out)["elementCount"].number)) +
                               " elements"),
              std::string::npos)
        << outside.err;
}

Json& MemberOf(Json& object, const char* key)
{
    for (auto& [name, value] : object.object)
        if (name == key) return value;
    throw std::out_of_range(key);
}

// The legacy view's document with each window object's Id, which is its window's handle, set
// to 0 once it is checked to be that handle.
Json WithoutWindowIds(Json doc)
{
    for (Json& window : MemberOf(doc, "windows").array) {
        Json& id = MemberOf(MemberOf(window, "root"), "objectId");
        EXPECT_EQ(id.number, std::stoul(Narrow(window["handle"].string), nullptr, 16));
        id.number = 0;
    }
    return doc;
}

// --legacy through the agent: the request carries the view, and the legacy module's objects
// arrive whole, with their Ids, role and state texts and wrapper members.
TEST(InspectorOnOtherPrograms, AgentAnswersTheLegacyViewAsTheInProcessOne)
{
    const RunResult inside = RunInspector({L"--legacy", L"--json", L"--details"});
    const RunResult outside = RunInspector(
        {L"--legacy", L"--json", L"--details", L"--class", L"zpDemo*", L"--launch", WindowsPath(ZP_TARGET_APP), L"--demo"});
    ASSERT_TRUE(inside.finished && outside.finished);
    ASSERT_EQ(inside.exitCode, 0u) << inside.err;
    LaunchedProgram demo(LaunchedProcess(outside));
    ASSERT_EQ(outside.exitCode, 0u) << outside.err;
    const Json doc = WithoutWindowIds(ParseJson(outside.out));
    EXPECT_EQ(doc["walker"].string, L"legacy");
    EXPECT_EQ(Portable(doc), Portable(WithoutWindowIds(ParseJson(inside.out))));
    EXPECT_NE(outside.err.find("(legacy module, in "), std::string::npos) << outside.err;
}

// --html of another program: each window's picture is taken inside the program and arrives
// with the inspection.
TEST(InspectorOnOtherPrograms, ReportHoldsThePicturesTakenInsideTheProgram)
{
    const fs::path report = fs::path(WindowsPath(ZP_TEST_SCRATCH_DIR)) / L"remote-report.html";
    fs::create_directories(report.parent_path());
    fs::remove(report);
    const RunResult run = RunInspector(
        {L"--html", report.wstring(), L"--class", L"zpDemo*", L"--launch", WindowsPath(ZP_TARGET_APP), L"--demo"});
    const LaunchedProgram demo(LaunchedProcess(run));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    std::ifstream in(report, std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pictures = 0;
    for (size_t at = html.find("data:image/png;base64,"); at != std::string::npos; at = html.find("data:image/png;base64,", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 2u);
}

// A started program whose GUI thread stops taking messages, for --pid.
class HungProgram {
public:
    HungProgram()
    {
        std::wstring command = L"\"" + WindowsPath(ZP_TARGET_APP) + L"\" --hang";
        STARTUPINFOW startup = {sizeof startup};
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) return;
        process_ = BaseKF::UniqueHandle(started.hProcess);
        CloseHandle(started.hThread);
        id_ = started.dwProcessId;
        const std::wstring name = L"zpTestTargetHung." + std::to_wstring(id_);
        for (int i = 0; i < 200 && !hung_; ++i) {
            BaseKF::UniqueHandle event(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
            hung_ = event && WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0;
            if (!hung_) Sleep(50);
        }
    }
    ~HungProgram()
    {
        if (!process_) return;
        TerminateProcess(process_.Get(), 0);
        WaitForSingleObject(process_.Get(), 5000);
    }
    bool Hung() const { return hung_; }
    unsigned long Id() const { return id_; }

private:
    BaseKF::UniqueHandle process_;
    unsigned long id_ = 0;
    bool hung_ = false;
};

struct Refusal {
    const char* label;
    std::vector<std::wstring> arguments;
    unsigned long exitCode;
    std::vector<std::string> message;
};

void ExpectRefusal(const Refusal& c)
{
    SCOPED_TRACE(c.label);
    const RunResult run = RunInspector(c.arguments);
    const LaunchedProgram leftRunning(LaunchedProcess(run));
    ASSERT_TRUE(run.finished) << "the inspector hung";
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("msaa-inspect: ", 0), 0u) << run.err;
    for (const std::string& part : c.message) EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
}

TEST(InspectorOnOtherPrograms, EveryFailureEndsWithItsCodeAndSaysWhy)
{
    const std::wstring target = WindowsPath(ZP_TARGET_APP);
    const fs::path scratch = fs::path(WindowsPath(ZP_TEST_SCRATCH_DIR)) / L"remote-products";
    const fs::path noTypeLibrary = scratch / L"no-typelib" / L"Extensions";
    fs::remove_all(scratch);
    fs::create_directories(noTypeLibrary);
    fs::copy_file(fs::path(WindowsPath(ZP_EXTENSIONS_DIR)) / L"zpMSAAAppHook.dll", noTypeLibrary / L"zpMSAAAppHook.dll");

    const Refusal refusals[] = {
        {"program that cannot be started", {L"--launch", L"no-such-program.exe"}, 7, {"cannot start no-such-program.exe"}},
        {"process that cannot be opened", {L"--pid", L"4294967291"}, 8, {"no process has the id 4294967291"}},
        {"program that ends during the inspection", {L"--launch", target, L"--exit-on-getobject"}, 9,
         {"ended with exit code 7"}},
        {"plug-in that does not load inside the program", {L"--product", (scratch / L"no-typelib").wstring(), L"--launch", target},
         4, {"refused to load", "zpOpenAppServices.tlb is missing", "runs on as process"}},
        {"--launch without a program", {L"--launch"}, 2, {"--launch needs a value"}},
        {"two programs", {L"--pid", L"1", L"--launch", target}, 2, {"--launch and --pid"}},
    };
    for (const Refusal& c : refusals) ExpectRefusal(c);

    const HungProgram hung;
    ASSERT_TRUE(hung.Hung());
    ExpectRefusal({"GUI thread that does not answer", {L"--timeout", L"500", L"--pid", std::to_wstring(hung.Id())}, 10,
                   {"does not answer within 500 ms"}});
    fs::remove_all(scratch);
}

}  // namespace
