#pragma once
// Test support for the dispatch framework: the test type library loaded into the type-library
// registry, and objects that implement the test interfaces through IDispatchMultiImpl.

#include <string>

#include "base/freemarshaled_object.h"
#include "dispatch/multi_dispatch.h"
#include "dispatch_test.h"
#include "tests/base/com_environment.h"

class DispatchEnvironment : public ComEnvironment {
public:
    void SetUp() override
    {
        ComEnvironment::SetUp();
        ASSERT_EQ(zpOpenAppHook::AddTypeLibrary(WindowsPath(ZP_DISPATCH_TEST_TLB).c_str()), S_OK);
        ASSERT_EQ(zpOpenAppHook::AddTypeLibrary(WindowsPath(ZP_EXTENSIONS_DIR "/zpOpenAppServices.tlb").c_str()), S_OK);
    }

private:
    static std::wstring WindowsPath(const char* unixPath)
    {
        std::wstring path = L"Z:";
        for (const char* c = unixPath; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
        return path;
    }
};

// Answers a member's fixed value.
inline HRESULT AnswerValue(LONG* out, LONG value)
{
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

inline std::wstring Lower(std::wstring text)
{
    for (auto& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}
