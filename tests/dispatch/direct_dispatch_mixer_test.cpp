// The direct dispatch mixer over objects with real type information: names and DISPIDs across
// objects (first DISPID wins a name, the suffixed name of a collision, last object wins a
// DISPID), base interfaces followed, the second pass through the objects' own GetIDsOfNames,
// argument checks, borrowed interfaces, Dispose (also while other threads call) and the order in
// which a name is looked up. It lives here, beside the dispatch tests,
// for their test type library. Not tested here: restricted implemented interfaces (the test
// library has none).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/automation.h"
#include "base/objects/direct_dispatch_mixer.h"
#include "tests/dispatch/dispatch_test_support.h"
#include "tests/support/inert_dispatch.h"

using namespace zpTest;

using namespace BaseKF;
using namespace zpOpenAppHook;

namespace {

// FirstOnly 11, Shared 12 (0x01000002), Clash 13 (0x01000003).
using SourceA = TestFirstObject;

// SecondOnly 21, Shared 22 (0x02000002), SecondClash 23 (0x01000003, as A's Clash).
class SourceB;
using SourceBInterfaces = Implements<AlsoAnswers<IDispatchMultiImpl<SourceB, ITestSecond>, IDispatch>>;

// Its members answer 20 to 23, so a returned value tells both the object and the member that was
// reached. SecondClash shares its DISPID with SourceA's Clash, which makes the order of adding
// visible.
class SourceB : public CkfFreeMarshaledWaitableObject, public CMultiDispatchRoot, public SourceBInterfaces {
public:
    STDMETHODIMP SecondOnly(LONG* v) override { return AnswerValue(v, 21); }
    STDMETHODIMP Shared(LONG* v) override { return AnswerValue(v, 22); }
    STDMETHODIMP SecondClash(LONG* v) override { return AnswerValue(v, 23); }
    STDMETHODIMP get_Value(LONG* v) override { return AnswerValue(v, 20); }
    STDMETHODIMP Dispose() override
    {
        ++disposals;
        return S_OK;
    }
    // Shared by all instances and kept from one test to the next, so the fixture's SetUp sets it
    // back to 0.
    static inline int disposals = 0;
    using InterfaceEntries = SourceBInterfaces::ExtendedMap<CkfFreeMarshaledWaitableObject::InterfaceEntries>;
};

// ITestDerived on ITestFirst: DerivedOnly 31, FirstOnly 111.
class SourceDerived;
using SourceDerivedInterfaces =
    Implements<AlsoAnswers<IDispatchMultiImpl<SourceDerived, ITestDerived>, ITestFirst, IDispatch>>;

// The members taken over from ITestFirst answer 111 to 113, 100 more than SourceA's, so a call
// that ends here cannot be mistaken for one that reached a SourceA.
class SourceDerived : public CFreemarshaledObject, public CMultiDispatchRoot, public SourceDerivedInterfaces {
public:
    STDMETHODIMP FirstOnly(LONG* v) override { return AnswerValue(v, 111); }
    STDMETHODIMP Shared(LONG* v) override { return AnswerValue(v, 112); }
    STDMETHODIMP Clash(LONG* v) override { return AnswerValue(v, 113); }
    STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override { return AnswerValue(sum, a + b); }
    STDMETHODIMP DerivedOnly(LONG* v) override { return AnswerValue(v, 31); }
    using InterfaceEntries = SourceDerivedInterfaces::ExtendedMap<CFreemarshaledObject::InterfaceEntries>;
};

// No type information; knows "Hidden" (0x07000001) through its own GetIDsOfNames.
class Untyped : public ObjectRoot, public Implements<InertDispatchFace> {
public:
    // Looks at the first name only and compares it with case. An unknown name leaves ids
    // untouched, so the DISPID that a test expects for such a name does not come from here.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override
    {
        if (wcscmp(names[0], L"Hidden") != 0) return DISP_E_UNKNOWNNAME;
        ids[0] = 0x07000001;
        return S_OK;
    }
    // Answers 71 to every DISPID. A mixer that wrongly routed a call to this object would
    // therefore succeed, where the tests expect DISP_E_MEMBERNOTFOUND.
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        result->vt = VT_I4;
        result->lVal = 71;
        return S_OK;
    }
    using InterfaceEntries = Implements::Map;
};

// Offers IPersist but no IDispatch, for the cases in which the mixer has to skip or refuse an
// object.
class NoDispatch : public ObjectRoot, public Implements<IPersist> {
public:
    STDMETHODIMP GetClassID(CLSID* id) override { return InitOut(id); }
    using InterfaceEntries = Implements::Map;
};

class DirectDispatchMixer : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        SourceB::disposals = 0;
    }

    // The order of the arguments is the order in which the objects are added, and that decides who
    // wins a shared name or DISPID. The caller keeps its own references to the objects.
    template <class... Sources>
    ComPtr<ComObject<CkfDirectDispatchMixer>> Mix(Sources&... sources)
    {
        auto mixer = MakeObject<CkfDirectDispatchMixer>();
        EXPECT_EQ(mixer->SetObjects({sources->Identity()...}), S_OK);
        return mixer;
    }
};

// Asks for a single name. The cast is needed because the interface takes non-const strings; the
// name has to live only as long as the call.
HRESULT IdOf(IDispatch* dispatch, const std::wstring& name, DISPID* id)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    return dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, id);
}

// Passes no arguments and sets both the method and the property-get flag, so one helper serves
// either kind of member.
HRESULT Call(IDispatch* dispatch, DISPID id, ScopedVariant* result)
{
    DISPPARAMS none{};
    return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, result->Receive(), nullptr, nullptr);
}

// Adds no reference: the pointer is good only while the caller's ComPtr holds the mixer.
IDispatch* AsDispatch(ComObject<CkfDirectDispatchMixer>* mixer) { return static_cast<IDispatch*>(mixer); }

}  // namespace

TEST_F(DirectDispatchMixer, NamesAndCallsAcrossObjects)
{
    auto a = MakeObject<SourceA>();
    auto b = MakeObject<SourceB>();
    auto untyped = MakeObject<Untyped>();
    auto mixer = Mix(a, b, untyped);
    IDispatch* dispatch = AsDispatch(mixer.Get());
    struct Case {
        const char* label;
        std::wstring name;
        HRESULT resolved;
        DISPID id;
        HRESULT called;
        LONG value;
    };
    // Two rows follow from the DISPIDs. "Shared" is 0x01000002 in the first object and 0x02000002
    // in the second, so the second is reached as "Shared33554434", its DISPID in decimal. "Clash"
    // and "SecondClash" are both 0x01000003, so either name ends at the object added last and
    // gives 23.
    const Case cases[] = {
        {"only in the first object", L"FirstOnly", S_OK, 0x01000001, S_OK, 11},
        {"only in the second object", L"SecondOnly", S_OK, 0x02000001, S_OK, 21},
        {"a name of two DISPIDs: the first object's", L"Shared", S_OK, 0x01000002, S_OK, 12},
        {"the second object's under the suffixed name", L"Shared" + std::to_wstring(0x02000002), S_OK, 0x02000002, S_OK, 22},
        {"a DISPID of two objects: the last added answers", L"Clash", S_OK, 0x01000003, S_OK, 23},
        {"the other name of that DISPID", L"SecondClash", S_OK, 0x01000003, S_OK, 23},
        {"names are exact in the map, not in the type information", L"firstonly", S_OK, 0x01000001, S_OK, 11},
        {"known only to an object itself: no route", L"Hidden", S_OK, 0x07000001, DISP_E_MEMBERNOTFOUND, 0},
        {"nobody knows it", L"Nowhere", DISP_E_UNKNOWNNAME, static_cast<DISPID>(DISP_E_UNKNOWNNAME), DISP_E_MEMBERNOTFOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A start value that no row expects, so the check below proves that the DISPID was
        // written, on failure too.
        DISPID id = 12345;
        EXPECT_EQ(IdOf(dispatch, c.name, &id), c.resolved);
        EXPECT_EQ(id, c.id);
        ScopedVariant result;
        // The call is made even when the name was not resolved: the error code left as the DISPID
        // must not lead to any member.
        EXPECT_EQ(Call(dispatch, id, &result), c.called);
        if (c.called == S_OK) {
            EXPECT_EQ(result.Get().lVal, c.value);
        }
    }
}

TEST_F(DirectDispatchMixer, EveryNameIsAMemberNameOfItsOwn)
{
    auto a = MakeObject<SourceA>();
    auto mixer = Mix(a);
    // IDispatch normally takes the names after the first as parameter names of that member. The
    // mixer looks each one up as a member instead.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"FirstOnly"), const_cast<LPOLESTR>(L"Nowhere")};
    DISPID ids[2] = {1, 2};
    EXPECT_EQ(AsDispatch(mixer.Get())->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
    // One unknown name makes the whole request fail, but the names that were found still get their
    // DISPIDs. The unknown one gets DISP_E_UNKNOWNNAME as its DISPID.
    EXPECT_EQ(ids[0], 0x01000001);
    EXPECT_EQ(ids[1], static_cast<DISPID>(0x80020006));

    LPOLESTR both[] = {const_cast<LPOLESTR>(L"Clash"), const_cast<LPOLESTR>(L"FirstOnly")};
    // The array still holds the results of the first request, so both entries have to be written
    // anew to pass.
    EXPECT_EQ(AsDispatch(mixer.Get())->GetIDsOfNames(IID_NULL, both, 2, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 0x01000003);
    EXPECT_EQ(ids[1], 0x01000001) << "not taken as a parameter name of the first";
}

TEST_F(DirectDispatchMixer, BaseInterfacesAreFollowed)
{
    auto derived = MakeObject<SourceDerived>();
    auto mixer = Mix(derived);
    IDispatch* dispatch = AsDispatch(mixer.Get());
    // One name from each level: ITestDerived itself, ITestFirst below it, and IDispatch at the
    // bottom.
    for (const wchar_t* name : {L"DerivedOnly", L"FirstOnly", L"Invoke"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        DISPID id = 0;
        EXPECT_EQ(IdOf(dispatch, name, &id), S_OK);
    }
    DISPID id = 0;
    ASSERT_EQ(IdOf(dispatch, L"FirstOnly", &id), S_OK);
    ScopedVariant result;
    EXPECT_EQ(Call(dispatch, id, &result), S_OK);
    // A member found through the base interface is still called on the derived object, hence 111
    // and not SourceA's 11.
    EXPECT_EQ(result.Get().lVal, 111);
}

TEST_F(DirectDispatchMixer, TypeInformationAndArguments)
{
    auto a = MakeObject<SourceA>();
    auto plain = MakeObject<NoDispatch>();
    auto mixer = MakeObject<CkfDirectDispatchMixer>();
    IDispatch* dispatch = AsDispatch(mixer.Get());
    UINT count = 99;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // Only a non-null marker; it must not be dereferenced or released.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), E_INVALIDARG) << "none yet";

    // The object without IDispatch comes first on purpose. It must take up no index, so that index
    // 0 below is SourceA's interface.
    EXPECT_EQ(mixer->SetObjects({plain->Identity(), a->Identity()}), S_OK) << "objects without IDispatch are skipped";
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    ASSERT_GE(count, 2u) << "the interface and at least IDispatch below it";
    ComPtr<ITypeInfo> first;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, first.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(first->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, IID_ITestFirst);
    // The attributes belong to the type information and must go back to the same pointer that gave
    // them out.
    first->ReleaseTypeAttr(attributes);
    // Valid indexes run from 0 to count - 1, so count itself is the first one out of range.
    EXPECT_EQ(dispatch->GetTypeInfo(count, 0, &info), E_INVALIDARG);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_INVALIDARG);

    struct Case {
        const char* label;
        HRESULT result;
        HRESULT expected;
    };
    // The calls are made in this order while the array is filled, before the loop runs; the loop
    // only compares the stored results.
    const Case cases[] = {
        {"AddDispatch of null", mixer->AddDispatch(nullptr), E_INVALIDARG},
        {"AddDispatch without IDispatch", mixer->AddDispatch(plain->Identity()), E_INVALIDARG},
        {"AddTypeInfo without an object", mixer->AddTypeInfo(nullptr, first.Get()), E_INVALIDARG},
        {"AddTypeInfo without type information", mixer->AddTypeInfo(a->Identity(), nullptr), E_INVALIDARG},
        {"AddTypeInfo of something else", mixer->AddTypeInfo(a->Identity(), plain->Identity()), E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST_F(DirectDispatchMixer, BorrowsFromTheObjects)
{
    auto a = MakeObject<SourceA>();
    auto b = MakeObject<SourceB>();
    auto mixer = Mix(a, b);
    // Both sources answer IDispatch as well, so the third row shows that the mixer's own
    // interfaces go before borrowed ones. A borrowed interface leads to the identity of the object
    // that lent it, not to the mixer's.
    const QueryCase cases[] = {
        {"the first object's", IID_ITestFirst, S_OK, a->Identity()},
        {"the second object's", IID_ITestSecond, S_OK, b->Identity()},
        {"the mixer's own dispatch", IID_IDispatch, S_OK, mixer->Identity()},
        {"the mixer's own disposal", IID_IkfDisposable, S_OK, mixer->Identity()},
        {"global object never borrowed", IID_IkfGlobalObject, E_NOINTERFACE, nullptr},
        {"nobody has it", IID_IPersist, E_NOINTERFACE, nullptr},
    };
    ExpectQueries(mixer->Identity(), cases);
}

TEST_F(DirectDispatchMixer, DisposeForgetsRoutesAndDisposesObjects)
{
    auto a = MakeObject<SourceA>();
    auto b = MakeObject<SourceB>();
    auto mixer = Mix(a, b);
    IDispatch* dispatch = AsDispatch(mixer.Get());
    EXPECT_EQ(mixer->Dispose(), S_OK);
    EXPECT_EQ(SourceB::disposals, 1);
    UINT count = 99;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    ScopedVariant result;
    // The test still holds both objects, so the call fails because its route is gone, not because
    // the object is.
    EXPECT_EQ(Call(dispatch, 0x01000001, &result), DISP_E_MEMBERNOTFOUND);
    DISPID id = 0;
    // One name for each way of finding a member: the recorded spelling, the type information
    // without regard to case, and the suffixed name, where 33554434 is 0x02000002.
    for (const wchar_t* name : {L"FirstOnly", L"firstonly", L"Shared33554434"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        EXPECT_EQ(IdOf(dispatch, name, &id), DISP_E_UNKNOWNNAME) << "no member is reachable under a name any more";
    }
}

// A type description made at run time: the member name "firstonly" in another case than
// SourceA's "FirstOnly" (a type library keeps one spelling per name).
ComPtr<ITypeInfo> LowerCaseFirstOnly()
{
    // The DISPID differs from SourceA's 0x01000001, so the number returned for "firstonly" tells
    // which description decided.
    static METHODDATA method = {const_cast<OLECHAR*>(L"firstonly"), nullptr, 0x05000001, 7, CC_STDCALL, 0,
                                DISPATCH_METHOD, VT_I4};
    static INTERFACEDATA data = {&method, 1};
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(CreateDispTypeInfo(&data, LOCALE_SYSTEM_DEFAULT, info.Put()), S_OK);
    return info;
}

TEST_F(DirectDispatchMixer, TypeInformationDecidesANameBeforeTheRecordedSpellings)
{
    auto a = MakeObject<SourceA>();
    auto untyped = MakeObject<Untyped>();
    auto mixer = Mix(a);
    auto lower = LowerCaseFirstOnly();
    // The helper merely records a failure and then returns an empty pointer, so the test has to
    // stop here itself.
    ASSERT_TRUE(lower);
    // Untyped has no type information of its own and only serves as the object behind this
    // description. Now "firstonly" is an exact spelling with DISPID 0x05000001, while SourceA's
    // earlier type information matches it without regard to case; the earlier one must win.
    ASSERT_EQ(mixer->AddTypeInfo(untyped->Identity(), lower.Get()), S_OK);
    DISPID id = 0;
    EXPECT_EQ(IdOf(AsDispatch(mixer.Get()), L"firstonly", &id), S_OK);
    EXPECT_EQ(id, 0x01000001) << "the first object's member, found in its type information without regard to case";
}

TEST_F(DirectDispatchMixer, DisposeWhileOtherThreadsCall)
{
    // A disposed mixer has lost its routes, so each round builds new objects; many rounds give
    // Dispose many chances to meet a call at a different point.
    for (int round = 0; round < 50; ++round) {
        auto a = MakeObject<SourceA>();
        auto b = MakeObject<SourceB>();
        auto mixer = Mix(a, b);
        IDispatch* dispatch = AsDispatch(mixer.Get());
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < 3; ++t) {
            callers.emplace_back([&] {
                // COM is initialised per thread, so every caller does it for itself and undoes it
                // before it ends.
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                while (!stop) {
                    DISPID id = 0;
                    // Neither result is checked here: success and failure are both right,
                    // depending on whether Dispose has got there yet.
                    IdOf(dispatch, L"Shared", &id);
                    ScopedVariant result;
                    Call(dispatch, 0x02000001, &result);
                    ++calls;
                }
                CoUninitialize();
            });
        }
        while (calls < 20) std::this_thread::yield();
        // At least 20 passes have been made by now and the callers go on until stop is set, so
        // Dispose runs among live calls.
        EXPECT_EQ(mixer->Dispose(), S_OK);
        stop = true;
        // The callers use the locals by reference and the mixer through a plain pointer, so they
        // must end before the round does.
        for (auto& caller : callers) caller.join();
        ScopedVariant result;
        // Once the callers are gone the outcome is fixed: the route to SecondOnly must be missing.
        EXPECT_EQ(Call(dispatch, 0x02000001, &result), DISP_E_MEMBERNOTFOUND);
    }
}
