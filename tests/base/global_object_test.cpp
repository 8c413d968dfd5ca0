// Global objects: what MakeGlobalObject makes, the zero key, the interfaces that are never
// borrowed, borrowing and IDispatch forwarding across apartments through the global interface
// table, and a faulting wrapped object. Not tested here: the global interface table itself.

#include <gtest/gtest.h>

#include "base/objects/global_object.h"
#include "fixtures/gui_thread.h"
#include "tests/base/com_environment.h"

using namespace zpTest;

using namespace BaseKF;

namespace {

// Wraps small test objects with MakeGlobalObject and checks which queries the wrapper answers
// itself and which reach the object behind it. Plain has no IDispatch; ThreadDispatch reports the
// thread its calls run on and can be told to fault; Wrap hands each test an owning pointer to the
// wrapper. The environment registered here puts the main thread into the multithreaded apartment,
// and one test adds a single-threaded apartment on another thread to show that calls travel there.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// Implements IStdMarshalInfo so that the wrapper's refusal of that interface cannot be put down to
// the object lacking it.
class Plain : public ObjectRoot, public Implements<IPersist, IStdMarshalInfo> {
public:
    STDMETHODIMP GetClassID(CLSID* id) override { return InitOut(id); }
    STDMETHODIMP GetClassForHandler(DWORD, void*, CLSID* id) override { return InitOut(id); }
    using InterfaceEntries = Implements::Map;
};

// Answers each call with the id of the thread that runs it; GetTypeInfoCount fails. `fault` makes
// Invoke fault, `faultEverywhere` every member.
class ThreadDispatch : public ObjectRoot, public Implements<IDispatch> {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (faultEverywhere) *static_cast<volatile int*>(nullptr) = 1;
        *count = 5;
        // The count of 5 has been written before the failure is returned, so a caller that reads 0
        // knows that the wrapper dropped the value.
        return E_NOTIMPL;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override
    {
        *out = reinterpret_cast<ITypeInfo*>(this);
        // The fault comes after a non-null pointer was stored, so a null at the caller shows that
        // the wrapper did not pass on what was written.
        if (faultEverywhere) *static_cast<volatile int*>(nullptr) = 1;
        *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override
    {
        if (faultEverywhere) *static_cast<volatile int*>(nullptr) = 1;
        // Fills the first slot only, which is enough because the tests ask for one name at a time.
        ids[0] = 7;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // Both flags are looked at before the result is touched, so a faulting call leaves the
        // caller's VARIANT as it was. Otherwise the result is written unconditionally, and callers
        // have to pass one.
        if (fault || faultEverywhere) *static_cast<volatile int*>(nullptr) = 1;
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(GetCurrentThreadId());
        return S_OK;
    }
    // The tests set the flags on the object directly, behind the wrapper's back.
    bool fault = false;
    bool faultEverywhere = false;
    using InterfaceEntries = Implements::Map;
};

class GlobalObjects : public LeakCheckedTest {
};

ComPtr<IUnknown> Wrap(IUnknown* object)
{
    // Stays empty if wrapping fails. The check is an EXPECT because an ASSERT returns without a
    // value, which this function's return type does not allow.
    ComPtr<IUnknown> wrapper;
    EXPECT_EQ(MakeGlobalObject(object, wrapper.Put()), S_OK);
    return wrapper;
}

}  // namespace

TEST_F(GlobalObjects, MakeGlobalObjectArguments)
{
    auto plain = MakeObject<Plain>();
    EXPECT_EQ(MakeGlobalObject(plain->Identity(), nullptr), E_INVALIDARG);
    IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
    // A null object is no error: the call succeeds and replaces the 0x1 with null. Only the
    // missing out pointer above is refused.
    EXPECT_EQ(MakeGlobalObject(nullptr, &out), S_OK);
    EXPECT_EQ(out, nullptr);
}

TEST_F(GlobalObjects, NeverWrapsTwice)
{
    auto plain = MakeObject<Plain>();
    auto wrapper = Wrap(plain->Identity());
    // Read while the first wrapper exists, so a second one would show up as a higher count.
    const LONG locks = ModuleLockCount();
    auto again = Wrap(wrapper.Get());
    EXPECT_EQ(again.Get(), wrapper.Get());
    EXPECT_EQ(ModuleLockCount(), locks) << "no second wrapper";
}

TEST_F(GlobalObjects, WrapperOfAnObjectWithoutDispatch)
{
    auto plain = MakeObject<Plain>();
    auto wrapper = Wrap(plain->Identity());
    struct Case {
        const char* label;
        const IID& iid;
        HRESULT expected;
        // Says whose identity a successful answer must have: the wrapped object's if true, the
        // wrapper's if false.
        bool wrapped;
    };
    const Case cases[] = {
        {"borrowed", IID_IPersist, S_OK, true},
        {"dispatch is borrowed too and missing", IID_IDispatch, E_NOINTERFACE, false},
        {"marshaling interface never borrowed", IID_IStdMarshalInfo, E_NOINTERFACE, false},
        {"the wrapper's own marshaler", IID_IMarshal, S_OK, false},
        {"the wrapper's own connections", IID_IExternalConnection, S_OK, false},
        {"global object: the wrapper itself", IID_IkfGlobalObject, S_OK, false},
        {"key item: the wrapper itself", IID_IkfKeyItem, S_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IUnknown> out;
        EXPECT_EQ(wrapper->QueryInterface(c.iid, out.PutVoid()), c.expected);
        if (c.expected != S_OK) continue;
        ASSERT_TRUE(out);
        if (c.wrapped) {
            // A borrowed interface belongs to the wrapped object, so querying it further does not
            // lead back to the wrapper.
            EXPECT_TRUE(SameObject(out.Get(), plain->Identity()));
        } else if (c.iid != IID_IMarshal) {
            // IMarshal is left out of this comparison; for it the table asks only that the query
            // succeeds.
            EXPECT_TRUE(SameObject(out.Get(), wrapper.Get()));
        }
    }
}

TEST_F(GlobalObjects, KeyIsSixteenZeroBytes)
{
    auto plain = MakeObject<Plain>();
    auto key = Wrap(plain->Identity()).As<IkfKeyItem>();
    ASSERT_TRUE(key);
    GUID value;
    // Filled with a non-zero pattern, so a byte that GetKey failed to write would show in the
    // comparison.
    memset(&value, 0xAB, sizeof value);
    key->GetKey(&value);
    EXPECT_EQ(value, GUID{});
    // There is no result to look at: the call just has to return when given null.
    key->GetKey(nullptr);
}

TEST_F(GlobalObjects, DispatchIsForwardedToTheObjectsApartment)
{
    zpFixtures::GuiThread sta;
    ComPtr<IUnknown> wrapper;
    // The object is made and wrapped on the other thread, which makes that thread's apartment its
    // home. The wrapper is then used from the main thread.
    sta.RunQueued([&] {
        auto object = MakeObject<ThreadDispatch>();
        wrapper = Wrap(object->Identity());
    });
    auto dispatch = wrapper.As<IDispatch>();
    ASSERT_TRUE(dispatch);
    EXPECT_TRUE(SameObject(dispatch.Get(), wrapper.Get())) << "the wrapper's own IDispatch";

    UINT count = 99;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u) << "the object's failure becomes a count of 0";
    EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_POINTER);

    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    // ThreadDispatch puts the id of the thread it runs on into lVal, so a direct call from here
    // would have given the main thread's id.
    EXPECT_EQ(static_cast<DWORD>(result.lVal), sta.Id()) << "the call ran in the object's apartment";

    // The last references go while the object's own thread is still there.
    wrapper.Reset();
    dispatch.Reset();
}

TEST_F(GlobalObjects, FaultInTheWrappedObjectGivesFail)
{
    auto object = MakeObject<ThreadDispatch>();
    object->fault = true;
    auto dispatch = Wrap(object->Identity()).As<IDispatch>();
    ASSERT_TRUE(dispatch);
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    // The access violation is turned into a result code inside the wrapper; if it got through, it
    // would end the test program.
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), E_FAIL);
    LPOLESTR name = const_cast<LPOLESTR>(L"Any");
    DISPID id = 0;
    // This member does not look at the fault flag, so its success shows that the wrapper still
    // forwards after a fault.
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 7);
}

TEST_F(GlobalObjects, FaultInAnyMemberOfTheWrappedObjectGivesFailAndLeavesNoOutValue)
{
    auto object = MakeObject<ThreadDispatch>();
    auto dispatch = Wrap(object->Identity()).As<IDispatch>();
    ASSERT_TRUE(dispatch);
    // Set only after the wrapper and its IDispatch have been obtained, so the faults meet the
    // forwarded calls and not the setup.
    object->faultEverywhere = true;
    UINT count = 9;
    // The count differs from the other members: a fault gives S_OK with 0 here, but E_FAIL from
    // the three calls below.
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u) << "a faulting count reads as none";
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, &info), E_FAIL);
    EXPECT_EQ(info, nullptr) << "what the faulting object wrote is dropped";
    LPOLESTR name = const_cast<LPOLESTR>(L"Any");
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), E_FAIL);
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), E_FAIL);

    object->faultEverywhere = false;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 7) << "the wrapper works again once the object behaves";
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
}
