// Loads the plug-in's and the engine's type libraries (ZP_PLUGIN_TLB, ZP_ENGINE_TLB) into the
// type-library registry before a test program's tests run, as the plug-in does when it is
// attached, so that its objects dispatch by name.

#include <gtest/gtest.h>

#include <string>

#include "dispatch/type_library_registry.h"

namespace {

std::wstring WindowsPath(const char* unixPath)
{
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c; ++c) path.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
    return path;
}

class TypeLibraries : public testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(zpOpenAppHook::AddTypeLibrary(WindowsPath(ZP_PLUGIN_TLB).c_str()), S_OK);
        ASSERT_EQ(zpOpenAppHook::AddTypeLibrary(WindowsPath(ZP_ENGINE_TLB).c_str()), S_OK);
    }
    void TearDown() override { zpOpenAppHook::ReleaseAllTypeInfo(); }
};

const testing::Environment* const g_typeLibraries = testing::AddGlobalTestEnvironment(new TypeLibraries);

}  // namespace
