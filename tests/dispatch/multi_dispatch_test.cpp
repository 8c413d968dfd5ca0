// Multi-interface dispatch through real type information and DispGetIDsOfNames/DispInvoke:
// the search order (last-declared interface base first), the error stops, a node for an
// interface that is not an IDispatch, an interface whose type information is missing, and an
// object without any node; repeated and concurrent calls, which the object answers from the
// member ids it keeps, answer as the first call did. Not tested here: calls after the type information was released
// (detach_test.cpp).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/automation.h"
#include "tests/dispatch/dispatch_test_support.h"

using namespace zpTest;

using namespace BaseKF;
using namespace zpOpenAppHook;

namespace {

// The initializer runs before main, which is early enough for the framework to call SetUp ahead of
// the first test. That loads the type libraries; without them the objects below would find no type
// information. The framework owns and deletes the environment, so nothing here may delete it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DispatchEnvironment);

// Declared first ITestFirst, then ITestPlain, then ITestSecond: searched ITestSecond first.
class Multi : public CFreemarshaledObject,
              public CMultiDispatchRoot,
              public IDispatchMultiImpl<Multi, ITestFirst>,
              public IDispatchMultiImpl<Multi, ITestPlain>,
              public IDispatchMultiImpl<Multi, ITestSecond> {
public:
    STDMETHODIMP FirstOnly(LONG* v) override { return AnswerValue(v, 11); }
    // One override serves the Shared of both ITestFirst and ITestSecond, so 0x01000002 and
    // 0x02000002 both yield 12. Which interface won is visible from the DISPID of a name lookup,
    // not from the value.
    STDMETHODIMP Shared(LONG* v) override { return AnswerValue(v, 12); }
    STDMETHODIMP Clash(LONG* v) override { return AnswerValue(v, 13); }
    STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override { return AnswerValue(sum, a + b); }
    STDMETHODIMP PlainOnly(LONG* v) override { return AnswerValue(v, 41); }
    STDMETHODIMP SecondOnly(LONG* v) override { return AnswerValue(v, 21); }
    // Has the same DISPID as ITestFirst's Clash, 0x01000003, but fails, which makes it possible to
    // see whether a member's own error lets the search go on to Clash and its 13.
    STDMETHODIMP SecondClash(LONG*) override { return E_INVALIDARG; }
    STDMETHODIMP get_Value(LONG* v) override { return AnswerValue(v, 20); }

    using InterfaceEntries = ExtendMap<CFreemarshaledObject::InterfaceEntries, Expose<ITestSecond>,
                                       Expose<ITestFirst>, Expose<ITestPlain>, ExposeVia<ITestSecond, IDispatch>>;
};

using Single = TestFirstObject;

// Multi whose QueryInterface refuses ITestFirst: the calls of ITestFirst's members fail with
// the refusal.
class RefusesFirst : public Multi {
public:
    using InterfaceEntries = ExtendMap<CFreemarshaledObject::InterfaceEntries, Expose<ITestSecond>, Refuse<ITestFirst>,
                                       Expose<ITestPlain>, ExposeVia<ITestSecond, IDispatch>>;
};

// Its only interface has no type information: the node list stays empty.
class Missing : public CFreemarshaledObject, public CMultiDispatchRoot, public IDispatchMultiImpl<Missing, ITestMissing> {
public:
    // Would succeed if called directly; through IDispatch it cannot be reached, since there is no
    // type information to find it by.
    STDMETHODIMP Nothing() override { return S_OK; }
    using InterfaceEntries = ExtendMap<CFreemarshaledObject::InterfaceEntries, Expose<ITestMissing, IDispatch>>;
};

class MultiDispatch : public LeakCheckedTest {
};

// Asks the object through its IUnknown, so the answer comes from its interface map, as for an
// outside client. A cast to IDispatch would not compile for Multi, which inherits IDispatch
// through more than one base.
template <class Itf, class T>
ComPtr<Itf> FaceOf(T& object)
{
    return ComPtr<IUnknown>(object->Identity()).template As<Itf>();
}

HRESULT IdOf(IDispatch* dispatch, const wchar_t* name, DISPID* id)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, id);
}

// The exception record is optional. A caller that passes one owns the strings the call puts into
// it and has to free them.
HRESULT Call(IDispatch* dispatch, DISPID id, WORD flags, ScopedVariant* result, EXCEPINFO* exception = nullptr)
{
    DISPPARAMS none{};
    return dispatch->Invoke(id, IID_NULL, 0, flags, &none, result->Receive(), exception, nullptr);
}

}  // namespace

TEST_F(MultiDispatch, TypeInformationInSearchOrder)
{
    auto object = MakeObject<Multi>();
    auto dispatch = FaceOf<ITestFirst>(object);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_INVALIDARG);

    // The reverse of the order in which Multi declares its bases. The same order decides which
    // interface wins a name or a DISPID, so moving a base changes what callers get.
    const IID* expected[] = {&IID_ITestSecond, &IID_ITestPlain, &IID_ITestFirst};
    for (UINT i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(dispatch->GetTypeInfo(i, 0, info.Put()), S_OK);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
        EXPECT_EQ(attributes->guid, *expected[i]);
        info->ReleaseTypeAttr(attributes);
    }
    // The invalid start value shows that a failing call clears the output. An index equal to the
    // count is the first one refused: 3 for Multi, 1 for the object with a single interface.
    ITypeInfo* out = reinterpret_cast<ITypeInfo*>(0x1);
    EXPECT_EQ(dispatch->GetTypeInfo(3, 0, &out), DISP_E_BADINDEX);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, nullptr), E_INVALIDARG);

    auto single = MakeObject<Single>();
    EXPECT_EQ(FaceOf<IDispatch>(single)->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(FaceOf<IDispatch>(single)->GetTypeInfo(1, 0, &out), DISP_E_BADINDEX);
}

TEST_F(MultiDispatch, NamesResolveInSearchOrder)
{
    auto object = MakeObject<Multi>();
    struct Case {
        const char* label;
        const wchar_t* name;
        HRESULT expected;
        DISPID id;
    };
    // Shared is 0x01000002 in ITestFirst and 0x02000002 in ITestSecond; the expected id is the
    // latter because the search meets ITestSecond first. FirstOnly is found only after the two
    // other interfaces have declined.
    const Case cases[] = {
        {"known to two interfaces: the last-declared wins", L"Shared", S_OK, 0x02000002},
        {"only the first-declared knows it", L"FirstOnly", S_OK, 0x01000001},
        {"a member of the interface that is no IDispatch", L"PlainOnly", S_OK, 0x04000001},
        {"case does not matter to the type information", L"secondonly", S_OK, 0x02000001},
        {"nobody knows it", L"Nowhere", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Any IDispatch face answers the same.
        for (auto face : {FaceOf<ITestFirst>(object).As<IDispatch>(), FaceOf<ITestSecond>(object).As<IDispatch>()}) {
            // Preset so that the unknown name has to overwrite it with DISPID_UNKNOWN instead of
            // leaving the output alone.
            DISPID id = 12345;
            EXPECT_EQ(IdOf(face.Get(), c.name, &id), c.expected);
            EXPECT_EQ(id, c.id);
        }
    }
}

// A parameter id is a position within one member, so all names must be resolved by the interface
// that knows the member. Add(a, b) belongs to ITestFirst although the call enters through
// ITestSecond. The names are asked as b, a, and the ids come back as 1, 0: they follow the
// declaration, not the order of the question.
TEST_F(MultiDispatch, NameAndParameterNamesComeFromOneInterface)
{
    auto object = MakeObject<Multi>();
    auto dispatch = FaceOf<ITestSecond>(object);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Add"), const_cast<LPOLESTR>(L"b"), const_cast<LPOLESTR>(L"a")};
    DISPID ids[3] = {};
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 3, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 0x01000004);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
}

// Each call enters through ITestFirst, yet reaches members of all three interfaces. For 0x01000001
// the search passes ITestSecond and ITestPlain, which do not have it, and ends at ITestFirst with
// 11.
TEST_F(MultiDispatch, CallsReachTheDeclaringInterface)
{
    auto object = MakeObject<Multi>();
    struct Case {
        const char* label;
        DISPID id;
        WORD flags;
        HRESULT expected;
        LONG value;
    };
    const Case cases[] = {
        {"searched first", 0x02000001, DISPATCH_METHOD, S_OK, 21},
        {"searched last: every earlier interface declines", 0x01000001, DISPATCH_METHOD, S_OK, 11},
        {"interface that is no IDispatch", 0x04000001, DISPATCH_METHOD, S_OK, 41},
        {"property get of DISPID 0", DISPID_VALUE, DISPATCH_PROPERTYGET, S_OK, 20},
        {"nobody has it", 0x05000001, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND, 0},
    };
    // The second round repeats every call: the member ids the object kept change no answer.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            SCOPED_TRACE(round);
            ScopedVariant result;
            EXPECT_EQ(Call(FaceOf<ITestFirst>(object).Get(), c.id, c.flags, &result), c.expected);
            if (c.expected == S_OK) {
                EXPECT_EQ(result.Type(), VT_I4);
                EXPECT_EQ(result.Get().lVal, c.value);
            }
        }
    }
}

// ITestFirst's type information still claims 0x01000001, but the call needs an interface pointer,
// and the object's own QueryInterface refuses it. That refusal is returned as it is, not as
// DISP_E_MEMBERNOTFOUND. The second round shows that a kept member id does not get around it.
TEST_F(MultiDispatch, RefusedQueryIsTheAnswerOfEveryCall)
{
    auto object = MakeObject<RefusesFirst>();
    auto dispatch = FaceOf<ITestSecond>(object);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ScopedVariant result;
        EXPECT_EQ(Call(dispatch.Get(), 0x01000001, DISPATCH_METHOD, &result), E_NOINTERFACE);
        EXPECT_EQ(Call(dispatch.Get(), 0x02000001, DISPATCH_METHOD, &result), S_OK) << "ITestSecond is not refused";
    }
}

TEST_F(MultiDispatch, ConcurrentCallsOfMoreMembersThanItKeeps)
{
    auto object = MakeObject<Multi>();
    auto dispatch = FaceOf<IDispatch>(object);
    struct Expected {
        DISPID id;
        WORD flags;
        HRESULT hr;
        LONG value;
    };
    // Besides plain successes the table holds a member that fails and a DISPID nobody has, so
    // threads that succeed and threads that fail use the kept ids at the same time.
    const Expected calls[] = {
        {0x02000001, DISPATCH_METHOD, S_OK, 21},       {0x01000001, DISPATCH_METHOD, S_OK, 11},
        {0x04000001, DISPATCH_METHOD, S_OK, 41},       {DISPID_VALUE, DISPATCH_PROPERTYGET, S_OK, 20},
        {0x01000002, DISPATCH_METHOD, S_OK, 12},       {0x02000002, DISPATCH_METHOD, S_OK, 12},
        {0x01000003, DISPATCH_METHOD, DISP_E_EXCEPTION, 0}, {0x05000001, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND, 0},
    };
    constexpr int kThreads = 6;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs; the
        // other locals are shared by reference.
        threads.emplace_back([&, t] {
            // Each thread reports in and then waits for the other five, so the calls overlap
            // instead of running one thread after another.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < 400; ++i) {
                // The offset t makes the threads start at different entries: thread 0 at entry 0,
                // thread 5 at entry 5. With 8 entries, 400 calls take each thread through the
                // table 50 times.
                const Expected& c = calls[(i + t) % (sizeof calls / sizeof calls[0])];
                ScopedVariant result;
                EXCEPINFO exception{};
                const HRESULT hr = Call(dispatch.Get(), c.id, c.flags, &result, &exception);
                // The strings of an exception record belong to the caller. SysFreeString accepts
                // null, so the calls that raised no exception need no check.
                SysFreeString(exception.bstrSource);
                SysFreeString(exception.bstrDescription);
                SysFreeString(exception.bstrHelpFile);
                // Counts a mismatch instead of asserting on the spot; the value is compared only
                // after S_OK, as a failed call yields none.
                if (hr != c.hr || (hr == S_OK && (result.Type() != VT_I4 || result.Get().lVal != c.value))) ++wrong;
            }
        });
    }
    // The threads use the locals of this test, so they must end before the count is read and
    // before the object goes away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(MultiDispatch, MembersOwnErrorStopsTheSearch)
{
    auto object = MakeObject<Multi>();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ScopedVariant result;
        EXCEPINFO exception{};
        // ITestSecond is searched first and fails; ITestFirst's member of the same DISPID is
        // not tried.
        EXPECT_EQ(Call(FaceOf<IDispatch>(object).Get(), 0x01000003, DISPATCH_METHOD, &result, &exception),
                  DISP_E_EXCEPTION);
        // The call itself reports only that the member failed; the HRESULT the member returned,
        // E_INVALIDARG from SecondClash, arrives in scode.
        EXPECT_EQ(exception.scode, E_INVALIDARG);
        EXPECT_FALSE(result.Type() == VT_I4 && result.Get().lVal == 13) << "the later interface was not called";
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
}

// An interface without type information is left out rather than treated as an error: the object
// can still be created and queried, and it answers like one with no members. The count must
// therefore go from 99 to 0 with S_OK, and both the name and the call are reported as unknown.
TEST_F(MultiDispatch, ObjectWithoutNodesServesNothing)
{
    auto object = MakeObject<Missing>();
    auto dispatch = FaceOf<IDispatch>(object);
    UINT count = 99;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    DISPID id = 0;
    EXPECT_EQ(IdOf(dispatch.Get(), L"Nothing", &id), DISP_E_UNKNOWNNAME);
    ScopedVariant result;
    EXPECT_EQ(Call(dispatch.Get(), 0x60020000, DISPATCH_METHOD, &result), DISP_E_MEMBERNOTFOUND);
}
