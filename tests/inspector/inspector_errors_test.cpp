// msaa-inspect's refusals, run as its own program: every bad input ends the program, with its
// own exit code, one clear message on standard error and nothing on standard output. A
// plug-in that does not load is explained (wrong file name, missing type library). Each run
// must end by itself: nothing of it (demo windows, GUI threads, the plug-in) stays running.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "inspector_run.h"

namespace {

namespace fs = std::filesystem;
using zpTest::RunInspector;
using zpTest::WindowsPath;

// Product directories laid out wrongly, as a user's installation might be.
class BrokenProducts {
public:
    // Builds two product directories with one fault each. "renamed" has the type library but the
    // plug-in under another file name; "no-typelib" has the plug-in under its right name but no
    // type library. With both faults in one directory, a message could not be tied to its cause.
    BrokenProducts() : root_(fs::path(WindowsPath(ZP_TEST_SCRATCH_DIR)) / L"products")
    {
        const fs::path extensions = WindowsPath(ZP_EXTENSIONS_DIR);
        // A run that ended early may have left its directories behind, and copy_file without
        // options fails when the target exists.
        fs::remove_all(root_);
        const fs::path renamed = root_ / L"renamed" / L"Extensions";
        fs::create_directories(renamed);
        fs::copy_file(extensions / L"zpMSAAAppHook.dll", renamed / L"zpMSAAHook.dll");
        fs::copy_file(extensions / L"zpOpenAppServices.tlb", renamed / L"zpOpenAppServices.tlb");
        const fs::path noTypeLibrary = root_ / L"no-typelib" / L"Extensions";
        fs::create_directories(noTypeLibrary);
        fs::copy_file(extensions / L"zpMSAAAppHook.dll", noTypeLibrary / L"zpMSAAAppHook.dll");
    }
    ~BrokenProducts()
    {
        // The overload with an error code does not throw for file system errors. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Only joins the name to the root and does not look at the disk. The case "no product" relies
    // on this: it asks for "missing", a directory the constructor never creates.
    std::wstring Path(const wchar_t* name) const { return (root_ / name).wstring(); }

private:
    fs::path root_;
};

TEST(InspectorErrors, EveryBadInputEndsWithItsCodeAndOneMessage)
{
    // Must live until the last run is over, because the table holds only path strings and the
    // destructor deletes the directories they point to.
    const BrokenProducts products;
    struct Case {
        const char* label;
        std::vector<std::wstring> arguments;
        unsigned long exitCode;
        std::vector<std::string> message;  // parts the message must contain
    };
    // The exit code tells the kind of refusal: 2 for the command line, 3 for a window selection
    // that matches nothing, 4 for the product directory or its plug-in, 5 for a report that cannot
    // be written.
    const Case cases[] = {
        {"unknown option", {L"--bogus"}, 2, {"unknown option '--bogus'", "--help"}},
        {"missing value", {L"--depth"}, 2, {"--depth needs a value"}},
        {"bad depth", {L"--depth", L"deep"}, 2, {"--depth takes a whole number", "'deep'"}},
        {"negative depth", {L"--depth", L"-1"}, 2, {"--depth takes a whole number"}},
        {"bad process id", {L"--pid", L"notepad"}, 2, {"--pid takes a whole number", "'notepad'"}},
        {"time-out too short", {L"--timeout", L"10"}, 2, {"--timeout takes a whole number from 100"}},
        {"value for a flag", {L"--json=yes"}, 2, {"--json takes no value"}},
        {"empty pattern", {L"--class", L""}, 2, {"--class needs a pattern"}},
        {"no such window", {L"--window", L"Nowhere"}, 3,
         {"no window has the title, class name or handle 'Nowhere'",
          "windows here: zpDemoDialog \"Order options\", zpDemoDropDown (no title)"}},
        {"no window of the pattern", {L"--class", L"NoSuchClass"}, 3,
         {"serves none of the 2 windows", "'NoSuchClass'", "zpDemoDialog, zpDemoDropDown"}},
        {"no product", {L"--product", products.Path(L"missing")}, 4, {"product directory", "does not exist"}},
        {"product path in the platform's form", {L"--product", L"Z:/no/such/product"}, 4,
         {"the product directory Z:\\no\\such\\product does not exist"}},
        {"wrong file name", {L"--product", products.Path(L"renamed")}, 4,
         {"no plug-in at", "zpMSAAAppHook.dll", "found zpMSAAHook.dll", "only under the name zpMSAAAppHook.dll"}},
        {"missing type library", {L"--product", products.Path(L"no-typelib")}, 4,
         {"refused to load", "zpOpenAppServices.tlb is missing"}},
        {"unwritable report", {L"--html", L"Z:\\no\\such\\directory\\report.html"}, 5,
         {"cannot write Z:\\no\\such\\directory\\report.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto run = RunInspector(c.arguments);
        // Stops the test at once, since the output and exit code of a run that has not ended say
        // nothing.
        ASSERT_TRUE(run.finished) << "still running after the error";
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, "");
        // rfind with position 0 can match only at the very start, so this is a "starts with"
        // check. The same form is used for the usage line.
        EXPECT_EQ(run.err.rfind("msaa-inspect: ", 0), 0u) << run.err;
        // Exactly one line break means one line of message, so a second error or a usage text
        // printed after it would fail here.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        for (const std::string& part : c.message) EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    }
}

TEST(InspectorErrors, HelpListsEveryOptionAndSucceeds)
{
    const auto run = RunInspector({L"--help"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out.rfind("usage: msaa-inspect ", 0), 0u) << run.out;
    // Options that take a value are looked for together with their placeholder, so the help must
    // also show what to pass.
    for (const char* option : {"--details", "--json", "--depth N", "--class PATTERN", "--window WINDOW", "--unfold",
                               "--html FILE", "--product DIR", "--launch PROGRAM [ARGS...]", "--pid N", "--list",
                               "--timeout MS"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// A script that runs the inspector names itself, so that hints name what the user typed.
TEST(InspectorErrors, MessagesNameTheCommandTheUserTyped)
{
    // The inspector inherits this process's environment, so the variable has to be set before both
    // runs start.
    SetEnvironmentVariableW(L"ZP_INSPECT_COMMAND", L"scripts/demo");
    const auto help = RunInspector({L"--help"});
    const auto bad = RunInspector({L"--bogus"});
    // Passing null removes the variable. It is done before the checks, so that later tests in this
    // process see the default command name again, whatever the checks give.
    SetEnvironmentVariableW(L"ZP_INSPECT_COMMAND", nullptr);
    EXPECT_EQ(help.out.rfind("usage: scripts/demo [options]", 0), 0u) << help.out;
    EXPECT_NE(bad.err.find("(scripts/demo --help lists the options)"), std::string::npos) << bad.err;
    // The hint must use the given name in place of the default one, not beside it.
    EXPECT_EQ(bad.err.find("msaa-inspect --help"), std::string::npos) << bad.err;
}

}  // namespace
