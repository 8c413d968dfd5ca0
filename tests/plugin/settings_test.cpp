// The settings as a process sees them: each case starts the settings probe as a real child
// process with the case's command line and environment, and reads back what the probe found
// (the product variable name, the switch lookups, the maximum child count) and, when the
// probe loads a plug-in file laid out in a scratch product directory, the product variable and
// PATH that the plug-in's attach left. The quirk applications are not loaded here.

#include <gtest/gtest.h>
#include <windows.h>
#include <cwctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugin/frame/settings.h"
#include "test_paths.h"

namespace {

using Report = std::map<std::string, std::string>;
// A variable to set, or to remove (nullopt).
using Environment = std::map<std::wstring, std::optional<std::wstring>>;

// The product variable's two names; the first test below spells them again as narrow strings, so a
// rename has to reach both places.
constexpr wchar_t kProduct[] = L"Vorrel10_Product_Path";
constexpr wchar_t kProductAlternative[] = L"Vorrel10_Product_PathAlternative";

// Keeps only the low byte of each character, so the result is faithful for ASCII text only. It
// turns expected paths into the narrow form in which the probe's output is compared.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c);
    return out;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The parent's environment with the case's changes, as a block for CreateProcessW.
std::wstring EnvironmentBlock(const Environment& changes)
{
    std::map<std::wstring, std::wstring> variables;
    wchar_t* current = GetEnvironmentStringsW();
    // The system's block is a run of null-terminated strings ended by an empty one, so each step
    // skips the text and its terminator.
    for (const wchar_t* entry = current; *entry; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        // The search starts at index 1 because Windows keeps per-drive directories in entries
        // whose name itself begins with an equals sign: "=C:=C:\work" splits into "=C:" and
        // "C:\work". From index 0 the name would come out empty.
        const size_t equals = text.find(L'=', 1);
        if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(current);
    for (const auto& change : changes) {
        // Windows ignores case in variable names but this map does not. Every spelling is removed
        // first, so that a parent's "Path" cannot survive next to a case's "PATH". The loop has no
        // increment of its own because erase already returns the next position.
        for (auto it = variables.begin(); it != variables.end();) {
            it = _wcsicmp(it->first.c_str(), change.first.c_str()) == 0 ? variables.erase(it) : std::next(it);
        }
        // For nullopt the erasure above is the whole change, which leaves the variable unset
        // rather than empty.
        if (change.second) variables[change.first] = *change.second;
    }
    std::wstring block;
    // The terminator is appended as a character; as a string literal it would count as empty text
    // and add nothing, and the entries would run together.
    for (const auto& variable : variables) block += variable.first + L"=" + variable.second + L'\0';
    // A second null after the last entry marks the end of the block.
    block += L'\0';
    return block;
}

// Runs the probe with exactly this command line (its first token is what the probe sees as
// its program path) and returns its "key=value" lines.
Report RunProbe(const std::wstring& commandLine, const Environment& changes)
{
    // Held in a named string because the child's start takes a writable pointer into it, which has
    // to stay valid for the whole call.
    std::wstring environment = EnvironmentBlock(changes);
    const zpTest::ChildRun run = zpTest::RunChild(zpTest::SettingsProbe(), commandLine, environment.data());
    // A fatal assertion cannot be used in a function that returns a value, so a failing probe is
    // recorded here and its output is still parsed.
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    const std::string& output = run.output;
    Report report;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A last line without a newline runs to the end of the output; start then becomes size + 1
        // and the loop ends.
        if (end == std::string::npos) end = output.size();
        std::string entry = output.substr(start, end - start);
        if (!entry.empty() && entry.back() == '\r') entry.pop_back();
        // Splits at the first equals sign, so a value may contain more of them. Lines without one
        // are skipped, and a repeated key keeps its last value.
        const size_t equals = entry.find('=');
        if (equals != std::string::npos) report[entry.substr(0, equals)] = entry.substr(equals + 1);
        start = end + 1;
    }
    return report;
}

const std::wstring kProgram = L"probe.exe";

TEST(Settings, ProductVariableNameFollowsTheAlternativeSwitchAnywhereOnTheCommandLine)
{
    // The cases pin down a case-sensitive substring search over the raw command line, program path
    // included, for the name with a slash or dash directly before it. Argument borders and quotes
    // play no part: "a-UseAlternativeProductPathb" counts, while the bare name does not.
    const struct {
        const char* label;
        std::wstring commandLine;
        const char* variable;
    } cases[] = {
        {"no switch", kProgram + L" /other", "Vorrel10_Product_Path"},
        {"slash switch", kProgram + L" /UseAlternativeProductPath", "Vorrel10_Product_PathAlternative"},
        {"dash switch", kProgram + L" -UseAlternativeProductPath", "Vorrel10_Product_PathAlternative"},
        {"inside a quoted argument", kProgram + L" \"x /UseAlternativeProductPath y\"", "Vorrel10_Product_PathAlternative"},
        {"inside another argument", kProgram + L" a-UseAlternativeProductPathb", "Vorrel10_Product_PathAlternative"},
        {"in the program path", L"C:\\-UseAlternativeProductPath\\probe.exe", "Vorrel10_Product_PathAlternative"},
        {"other case", kProgram + L" /usealternativeproductpath", "Vorrel10_Product_Path"},
        {"without prefix", kProgram + L" UseAlternativeProductPath", "Vorrel10_Product_Path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A key that the probe did not print reads as an empty string, which equals none of the
        // expected names, so a missing line fails the case too.
        EXPECT_EQ(RunProbe(c.commandLine, {})["variable"], c.variable);
    }
}

TEST(Settings, CommandLineSubstringSwitchesOfTheReleaseWorker)
{
    const struct {
        const char* label;
        std::wstring commandLine;
        const char* syncRelease;
        const char* altRelease;
    } cases[] = {
        {"neither", kProgram, "0", "0"},
        {"sync, slash", kProgram + L" /zpUseSyncMSAAFree", "1", "0"},
        {"sync, dash, inside an argument", kProgram + L" x-zpUseSyncMSAAFreey", "1", "0"},
        {"sync, other case", kProgram + L" /zpusesyncmsaafree", "0", "0"},
        {"alt, slash", kProgram + L" /zpUseAltMSAAFree", "0", "1"},
        {"alt, dash", kProgram + L" -zpUseAltMSAAFree", "0", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Kept in a variable so that both switches are read from one run of the probe; each case
        // thereby also checks that one switch does not turn on the other.
        auto report = RunProbe(c.commandLine, {});
        EXPECT_EQ(report["syncrelease"], c.syncRelease);
        EXPECT_EQ(report["altrelease"], c.altRelease);
    }
}

TEST(Settings, SwitchLookupMatchesWholeArgumentsAfterTheProgramPath)
{
    // The opposite rules to the substring switches: case is ignored, but the whole argument must
    // equal the bare name, so a prefix or "=1" spoils it. Quotes are taken off before the
    // comparison, yet "x usenativesync" in quotes stays one argument and does not match. A command
    // line that is only the name holds it as program path, which is not searched.
    const struct {
        const char* label;
        std::wstring commandLine;
        const char* found;
    } cases[] = {
        {"lower case", kProgram + L" usenativesync", "1"},
        {"mixed case", kProgram + L" UseNativeSync", "1"},
        {"among others", kProgram + L" /a usenativesync b", "1"},
        {"quoted", kProgram + L" \"usenativesync\"", "1"},
        {"slash prefix", kProgram + L" /usenativesync", "0"},
        {"dash prefix", kProgram + L" -usenativesync", "0"},
        {"with a value", kProgram + L" usenativesync=1", "0"},
        {"inside a quoted argument", kProgram + L" \"x usenativesync\"", "0"},
        {"program path only", L"usenativesync", "0"},
        {"absent", kProgram, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RunProbe(c.commandLine, {})["usenativesync"], c.found);
    }
}

TEST(Settings, MaximumChildCountForms)
{
    // The digits must follow the colon directly and end at a space or the end of the line: ":7 /x"
    // gives 7, ":25x" and ": 5" give -1. Only 1 to 2147483647 is accepted, and a refused value
    // reads the same as an absent switch. 4294967301 is 2^32 + 5, so a parser that cut it to 32
    // bits would wrongly report 5; the twenty-digit number overflows 64 bits as well.
    const struct {
        const char* label;
        std::wstring arguments;
        const char* count;
    } cases[] = {
        {"slash, upper case", L" /MSAAMAXCHILDCOUNT:25", "25"},
        {"dash, mixed case, more after", L" -msaaMAXchildcount:7 /x", "7"},
        {"backslash", L" \\msaamaxchildcount:3", "3"},
        {"inside another argument", L" x/msaamaxchildcount:12", "12"},
        {"doubled prefix", L" //msaamaxchildcount:4", "4"},
        {"trailing letter", L" /msaamaxchildcount:25x", "-1"},
        {"equals sign", L" /msaamaxchildcount=25", "-1"},
        {"longer name", L" /msaamaxchildcountx:5", "-1"},
        {"empty number", L" /msaamaxchildcount: 5", "-1"},
        {"zero", L" /msaamaxchildcount:0", "-1"},
        {"largest 32-bit number", L" /msaamaxchildcount:2147483647", "2147483647"},
        {"one above it", L" /msaamaxchildcount:2147483648", "-1"},
        {"wraps to 5 in 32 bits", L" /msaamaxchildcount:4294967301", "-1"},
        {"far too large", L" /msaamaxchildcount:99999999999999999999 /x", "-1"},
        {"no prefix", L" msaamaxchildcount:5", "-1"},
        {"absent", L"", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RunProbe(kProgram + c.arguments, {})["maxchildcount"], c.count);
    }
}

// The plug-in laid out under Apps\Engine\Bin\Extensions, with the engine's type library beside it.
class ProductDerivation : public testing::Test {
protected:
    ProductDerivation() : scratch_(L"Derivation")
    {
        plugin_ = scratch_.Place(zpTest::PluginFile(), L"Apps\\Engine\\Bin\\Extensions", L"zpMSAAAppHook.dll");
        scratch_.Place(zpTest::EngineTypeLibraryFile(), L"Apps\\Engine\\Bin\\Extensions", L"zpOpenAppServices.tlb");
        // The expected result: the parent of Extensions, in lower case and without a trailing
        // backslash.
        derived_ = Lower((scratch_.Path() / L"Apps\\Engine\\Bin").wstring());
    }

    // Takes the environment by value, so the added entry stays out of the caller's map. That entry
    // names the plug-in file that the probe is to load.
    Report Load(const std::wstring& commandLine, Environment environment)
    {
        environment[L"ZP_PROBE_LOAD"] = plugin_;
        return RunProbe(commandLine, environment);
    }

    zpTest::ScratchDirectory scratch_;
    std::wstring plugin_;
    std::wstring derived_;
};

TEST_F(ProductDerivation, AnUnsetVariableIsDerivedFromThePluginsLocationAndPutInFrontOfPath)
{
    // Checks the fixture's own expectation before it is used: "\apps\engine\bin" has 16
    // characters.
    ASSERT_EQ(derived_.substr(derived_.size() - 16), L"\\apps\\engine\\bin");
    auto report = Load(kProgram, {{kProduct, std::nullopt}, {L"PATH", L"C:\\windows"}});
    EXPECT_EQ(report["loaded"], "1");
    EXPECT_EQ(report["product"], Narrow(derived_));
    EXPECT_EQ(report["path"], Narrow(derived_ + L";C:\\windows"));
}

TEST_F(ProductDerivation, PathIsChangedUnlessItHoldsTheExactLowerCaseDirectory)
{
    // The same directory with its capitals kept, so it differs from derived_ in case alone.
    const std::wstring upper = (scratch_.Path() / L"Apps\\Engine\\Bin").wstring();
    // The directory is looked for in PATH as a case-sensitive substring, not entry by entry. An
    // entry for its "\tools" subdirectory is therefore enough to leave PATH as it is, while the
    // same directory with capitals is not, and PATH then holds both spellings.
    const struct {
        const char* label;
        std::wstring path;
        std::wstring expected;
    } cases[] = {
        {"holds it", L"C:\\a;" + derived_ + L";C:\\b", L"C:\\a;" + derived_ + L";C:\\b"},
        {"holds it inside a longer entry", derived_ + L"\\tools", derived_ + L"\\tools"},
        {"holds it in another case", upper, derived_ + L";" + upper},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto report = Load(kProgram, {{kProduct, std::nullopt}, {L"PATH", c.path}});
        EXPECT_EQ(report["product"], Narrow(derived_));
        EXPECT_EQ(report["path"], Narrow(c.expected));
    }
}

TEST_F(ProductDerivation, AnUnsetPathStaysUnset)
{
    // The variable is still derived, but the plug-in does not create a PATH that was missing.
    // "<unset>" is how the probe reports a variable that does not exist.
    auto report = Load(kProgram, {{kProduct, std::nullopt}, {L"PATH", std::nullopt}});
    EXPECT_EQ(report["loaded"], "1");
    EXPECT_EQ(report["product"], Narrow(derived_));
    EXPECT_EQ(report["path"], "<unset>");
}

TEST_F(ProductDerivation, ASetVariableLeavesTheVariableAndPathAlone)
{
    const std::wstring product = zpTest::ProductDirectory();
    // This PATH lacks the product directory, so its unchanged value shows that PATH is extended
    // only along with a derivation.
    auto report = Load(kProgram, {{kProduct, product}, {L"PATH", L"C:\\windows"}});
    EXPECT_EQ(report["loaded"], "1");
    EXPECT_EQ(report["product"], Narrow(product));
    EXPECT_EQ(report["path"], "C:\\windows");
}

TEST_F(ProductDerivation, TheAlternativeSwitchDerivesTheAlternativeVariable)
{
    const std::wstring product = zpTest::ProductDirectory();
    // The ordinary variable is set and the alternative is not. If the switch were ignored, the set
    // variable would stop the derivation and PATH would stay as given.
    auto report = Load(kProgram + L" /UseAlternativeProductPath",
                       {{kProduct, product}, {kProductAlternative, std::nullopt}, {L"PATH", L"C:\\windows"}});
    EXPECT_EQ(report["loaded"], "1");
    EXPECT_EQ(report["product"], Narrow(product));
    EXPECT_EQ(report["productAlternative"], Narrow(derived_));
    EXPECT_EQ(report["path"], Narrow(derived_ + L";C:\\windows"));
}

TEST(ProductDirectory, TheDirectoryPartEndsAtTheLastBackslashOrColon)
{
    // Called directly in this process, without the probe. The path is cut at its last backslash or
    // colon, put in lower case, and loses a final component that is exactly Extensions;
    // "MyExtensions" stays. "C:zpMSAAAppHook.dll" is cut at the colon, which leaves "c", and a
    // bare file name leaves nothing.
    const struct {
        const char* label;
        const wchar_t* modulePath;
        const wchar_t* directory;
    } cases[] = {
        {"installed", L"C:\\Apps\\Engine\\Bin\\Extensions\\zpMSAAAppHook.dll", L"c:\\apps\\engine\\bin"},
        {"not in Extensions", L"C:\\Apps\\Plugins\\zpMSAAAppHook.dll", L"c:\\apps\\plugins"},
        {"Extensions as part of a name", L"C:\\MyExtensions\\zpMSAAAppHook.dll", L"c:\\myextensions"},
        {"drive only", L"C:zpMSAAAppHook.dll", L"c"},
        {"no directory", L"zpMSAAAppHook.dll", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(zpOpenAppHook::ProductDirectoryFromModulePath(c.modulePath), c.directory);
    }
}

TEST(ProductDirectory, IsReadWholeAtAnyLength)
{
    // This test changes the variable in the test process itself, where later tests and the
    // children's environment blocks would pick it up, so the earlier value is saved here and put
    // back at the end.
    wchar_t previous[MAX_PATH * 4] = {};
    const bool wasSet = GetEnvironmentVariableW(kProduct, previous, MAX_PATH * 4) != 0;
    // 259 characters and the terminator just fill a MAX_PATH buffer of 260, and 260 characters no
    // longer fit. Length 3 is the bare "C:\" and the smallest possible here, since length - 3 is
    // unsigned.
    for (const size_t length : {size_t(3), size_t(259), size_t(260), size_t(1000)}) {
        SCOPED_TRACE(length);
        const std::wstring value = L"C:\\" + std::wstring(length - 3, L'p');
        ASSERT_TRUE(SetEnvironmentVariableW(kProduct, value.c_str()));
        EXPECT_EQ(zpOpenAppHook::GetProductDirectory(), value);
    }
    // A null value removes the variable; the getter then returns an empty string.
    SetEnvironmentVariableW(kProduct, nullptr);
    EXPECT_EQ(zpOpenAppHook::GetProductDirectory(), L"");
    SetEnvironmentVariableW(kProduct, wasSet ? previous : nullptr);
}

}  // namespace
