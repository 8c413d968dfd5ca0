#pragma once
// Test support for the dispatch framework: the test type library loaded into the type-library
// registry, and objects that implement the test interfaces through IDispatchMultiImpl.

#include <string>

#include "base/objects/freemarshaled_object.h"
#include "dispatch/multi_dispatch.h"
#include "dispatch_test.h"
#include "tests/base/com_environment.h"
#include "tests/support/query_cases.h"

namespace zpTest {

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

// ITestFirst alone: FirstOnly 11, Shared 12 (0x01000002), Clash 13 (0x01000003), Add the sum.
class TestFirstObject;
using TestFirstInterfaces =
    BaseKF::Implements<BaseKF::AlsoAnswers<zpOpenAppHook::IDispatchMultiImpl<TestFirstObject, ITestFirst>, IDispatch>>;

class TestFirstObject : public zpOpenAppHook::CFreemarshaledObject,
                        public zpOpenAppHook::CMultiDispatchRoot,
                        public TestFirstInterfaces {
public:
    STDMETHODIMP FirstOnly(LONG* v) override { return AnswerValue(v, 11); }
    STDMETHODIMP Shared(LONG* v) override { return AnswerValue(v, 12); }
    STDMETHODIMP Clash(LONG* v) override { return AnswerValue(v, 13); }
    STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override { return AnswerValue(sum, a + b); }
    using InterfaceEntries = TestFirstInterfaces::ExtendedMap<zpOpenAppHook::CFreemarshaledObject::InterfaceEntries>;
};

inline std::wstring Lower(std::wstring text)
{
    for (auto& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

}  // namespace zpTest
