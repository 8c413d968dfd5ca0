// Loading the DLL: its one export, and the loads it refuses (another file name, the engine's
// type library missing from the product directory). Each case loads a copy laid out in a
// scratch product directory; the copy under the right name with everything in place loads.

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "host/plugin_loader.h"
#include "test_paths.h"
#include "tests/support/leak_checked_test.h"

using namespace zpTest;

namespace {

using zpTest::ScratchDirectory;

// Checks the DLL from the loader's side: the names it exports, read from the headers of the mapped
// image, and the product layouts under which it loads. ExportedNames needs a module loaded as an
// image, because it adds the headers' relative addresses directly to the handle, which is the
// image's base. The fixture has no SetUp of its own; each test loads what it needs, and TearDown
// unloads it.
std::set<std::string> ExportedNames(HMODULE module)
{
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    // Without an export directory its address would not lead to an export table, so the empty set
    // is returned first.
    if (directory.Size == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* nameTable = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.insert(reinterpret_cast<const char*>(base + nameTable[i]));
    // An export without a name would make the function count larger than the name count and would
    // be missing from the set.
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "exports by ordinal only";
    return names;
}

class PluginLoad : public LeakCheckedTest {
protected:
    void TearDown() override
    {
        loader_.Unload();
        SetEnvironmentVariableW(zpHost::PluginLoader::kProductVariable, nullptr);
        EXPECT_TRUE(zpTest::WaitUntilUnloaded());
        LeakCheckedTest::TearDown();
    }

    zpHost::PluginLoader loader_;
};

TEST_F(PluginLoad, ExportsGetModuleIntfAndNothingElse)
{
    ASSERT_EQ(loader_.Load(zpTest::ProductDirectory()), S_OK);
    // Comparing whole sets catches a missing export as well as an extra one.
    EXPECT_EQ(ExportedNames(loader_.Handle()), (std::set<std::string>{"GetModuleIntf"}));
}

TEST_F(PluginLoad, LoadsOnlyUnderItsOwnNameAndWithTheEngineTypeLibrary)
{
    const struct {
        const char* label;
        const wchar_t* fileName;
        bool withEngineTypeLibrary;
        bool loads;
    } cases[] = {
        {"laid out as installed", L"zpMSAAAppHook.dll", true, true},
        {"another file name", L"zpOtherHook.dll", true, false},
        {"engine type library missing", L"zpMSAAAppHook.dll", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each case, so no file from an earlier layout can satisfy a later
        // one.
        ScratchDirectory product(L"load-product");
        const std::wstring plugin = product.Place(zpTest::PluginFile(), L"Extensions", c.fileName);
        if (c.withEngineTypeLibrary) product.Place(zpTest::EngineTypeLibraryFile(), L"Extensions", L"zpOpenAppServices.tlb");
        // Set before the load, which looks for the type library in the product directory.
        ASSERT_TRUE(SetEnvironmentVariableW(zpHost::PluginLoader::kProductVariable, product.Path().wstring().c_str()));
        const HRESULT hr = loader_.LoadFile(plugin);
        EXPECT_EQ(SUCCEEDED(hr), c.loads) << std::hex << hr;
        EXPECT_EQ(loader_.IsLoaded(), c.loads);
        // Runs before the scratch directory goes out of scope, as Windows does not delete the file
        // of a loaded DLL.
        loader_.Unload();
    }
}

}  // namespace
