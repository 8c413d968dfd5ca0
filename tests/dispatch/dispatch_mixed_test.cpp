// The mixed dispatch object over scripted sources: one name per call, the case-insensitive
// name cache, the first source's answer, DISPID routes and their removal, DISPID 0 as a
// property get, the answers that pass a call on to the next source, faults, type information
// collected once, borrowed interfaces, and a source in another apartment reached through the
// global interface table. Also the bogus instance and its role table. Not tested here: the
// global interface table refusing a registration (it cannot be made to refuse).

#include <gtest/gtest.h>
#include <oleacc.h>

#include <map>
#include <string>

#include "base/automation.h"
#include "dispatch/bogus_instance.h"
#include "dispatch/dispatch_mixed.h"
#include "fixtures/gui_thread.h"
#include "tests/dispatch/dispatch_test_support.h"
#include "zpOpenAppServices.h"

using namespace zpTest;

using namespace BaseKF;
using namespace zpOpenAppHook;

namespace {

// Knows the names it is given (exact spelling) and answers each DISPID as it is told; a
// successful call yields its tag (or its thread's id) and records the flags it was called with.
class Scripted : public ObjectRoot, public IDispatch, public IPersist {
public:
    explicit Scripted(LONG tag) : tag_(tag) {}

    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return InitOut(count); }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Only the first name is read, and the call is counted before the lookup, so a name this
    // source does not know still raises nameCalls. The tests use that count to tell a cache hit
    // from a question to the source.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override
    {
        ++nameCalls;
        ids[0] = 999;  // garbage that a failure must not leave behind
        const auto known = names_.find(names[0]);
        if (known == names_.end()) return DISP_E_UNKNOWNNAME;
        ids[0] = known->second;
        return S_OK;
    }
    // The count and the flags are stored before the answer is chosen, so a declined call is seen
    // by the tests too. A DISPID without a scripted answer gives DISP_E_MEMBERNOTFOUND, and the
    // result is written only for S_OK, which leaves the caller's variant untouched after a
    // failure.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        ++calls;
        lastFlags = flags;
        // The write through a null pointer raises a real access violation; volatile keeps the
        // compiler from dropping it. It comes after ++calls, so a faulting call is counted as
        // well.
        if (faults) *static_cast<volatile int*>(nullptr) = 1;
        const auto answer = answers_.find(id);
        const HRESULT hr = answer == answers_.end() ? DISP_E_MEMBERNOTFOUND : answer->second;
        if (hr == S_OK && result) {
            result->vt = VT_I4;
            // The thread id is taken while the call runs, so it names the thread that executes the
            // member, not the one that created or called the object.
            result->lVal = reportThread ? static_cast<LONG>(GetCurrentThreadId()) : tag_;
        }
        return hr;
    }
    STDMETHODIMP GetClassID(CLSID* id) override { return InitOut(id); }

    void Knows(const wchar_t* name, DISPID id) { names_[name] = id; }
    // A second Answers for the same DISPID replaces the first, which lets a test change a source's
    // mind between two calls.
    void Answers(DISPID id, HRESULT hr) { answers_[id] = hr; }

    int nameCalls = 0;
    int calls = 0;
    WORD lastFlags = 0;
    bool faults = false;
    bool reportThread = false;
    bool persist = false;

    // IPersist is granted by a flag of the object, not by its class, so of two Scripted sources in
    // one mixed object one can refuse it and the other supply it.
    HRESULT AnswerPersist(REFIID iid, void** out)
    {
        if (iid == IID_IPersist && persist) return Expose<IPersist>::Find(this, iid, out);
        return E_NOINTERFACE;
    }
    using InterfaceEntries = InterfaceMap<Expose<IDispatch>, Answer<&Scripted::AnswerPersist>>;

private:
    LONG tag_;
    std::map<std::wstring, DISPID> names_;
    std::map<DISPID, HRESULT> answers_;
};

using Typed = TestFirstObject;

class DispatchMixed : public LeakCheckedTest {
protected:
    // Adds the sources in argument order: the elements of a braced list are evaluated left to
    // right, so the first argument is asked first. The array needs at least one element, so a
    // mixed object without sources is made with MakeObject instead.
    template <class... Sources>
    ComPtr<ComObject<CDispatchMixed>> Mix(Sources&... sources)
    {
        auto mixed = MakeObject<CDispatchMixed>();
        const HRESULT added[] = {mixed->AddSource(ComPtr<IUnknown>(sources->Identity()).template As<IDispatch>().Get())...};
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // has a return value.
        for (HRESULT hr : added) EXPECT_EQ(hr, S_OK);
        return mixed;
    }
};

// The cast is needed because GetIDsOfNames takes non-const strings, although the name is only read
// by the sources here.
HRESULT IdOf(IDispatch* dispatch, const wchar_t* name, DISPID* id)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, id);
}

// Calls without arguments and passes no EXCEPINFO, so a failing member is visible to these tests
// by its HRESULT alone.
HRESULT Call(IDispatch* dispatch, DISPID id, ScopedVariant* result, WORD flags = DISPATCH_METHOD)
{
    DISPPARAMS none{};
    return dispatch->Invoke(id, IID_NULL, 0, flags, &none, result->Receive(), nullptr, nullptr);
}

// A plain upcast that takes no reference: the pointer is good only as long as the caller's ComPtr
// holds the object.
IDispatch* AsDispatch(ComObject<CDispatchMixed>* mixed) { return static_cast<IDispatch*>(mixed); }

}  // namespace

// The mixed object has no source here, so E_INVALIDARG instead of DISP_E_UNKNOWNNAME shows that
// the arguments are checked before any search. With two names the second would be a parameter
// name, and that form is refused as a whole.
TEST_F(DispatchMixed, ArgumentsOfNameLookup)
{
    auto mixed = MakeObject<CDispatchMixed>();
    EXPECT_EQ(mixed->AddSource(nullptr), E_INVALIDARG);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Click"), const_cast<LPOLESTR>(L"button")};
    DISPID ids[2] = {};
    EXPECT_EQ(AsDispatch(mixed.Get())->GetIDsOfNames(IID_NULL, names, 2, 0, ids), E_INVALIDARG) << "one name per call";
    EXPECT_EQ(AsDispatch(mixed.Get())->GetIDsOfNames(IID_NULL, nullptr, 1, 0, ids), E_INVALIDARG);
    EXPECT_EQ(AsDispatch(mixed.Get())->GetIDsOfNames(IID_NULL, names, 1, 0, nullptr), E_INVALIDARG);
}

TEST_F(DispatchMixed, NamesGoToTheFirstSourceAndAreCachedCaseInsensitively)
{
    auto first = MakeObject<Scripted>(1);
    auto second = MakeObject<Scripted>(2);
    first->Knows(L"Caption", 10);
    second->Knows(L"Caption", 20);
    second->Knows(L"Value", 21);
    auto mixed = Mix(first, second);
    IDispatch* dispatch = AsDispatch(mixed.Get());

    struct Case {
        const char* label;
        const wchar_t* name;
        HRESULT expected;
        DISPID id;
        int firstNameCalls;
        int secondNameCalls;
    };
    // One mixed object serves all rows and the counters add up, so the order of the rows matters.
    // "Value" asks both sources (2 and 1), "value" then leaves the counts alone because the cache
    // has it, and "Nowhere" asks both again (3 and 2).
    const Case cases[] = {
        {"known to both: the first added answers", L"Caption", S_OK, 10, 1, 0},
        {"another spelling comes from the cache", L"CAPTION", S_OK, 10, 1, 0},
        {"only the second knows it", L"Value", S_OK, 21, 2, 1},
        {"cached: no source asked", L"value", S_OK, 21, 2, 1},
        {"a spelling no source knows, before the cache has it", L"Nowhere", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The start value differs from every expected id, so an output left unwritten would show.
        // For "Nowhere" both sources write 999 and fail, yet the caller must get DISPID_UNKNOWN.
        DISPID id = 12345;
        EXPECT_EQ(IdOf(dispatch, c.name, &id), c.expected);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(first->nameCalls, c.firstNameCalls);
        EXPECT_EQ(second->nameCalls, c.secondNameCalls);
    }
}

// A successful name lookup also remembers who answered. Without that, the Invoke would start with
// the first source and raise its call count to 1 before reaching the second.
TEST_F(DispatchMixed, NameLookupSetsTheRoute)
{
    auto first = MakeObject<Scripted>(1);
    auto second = MakeObject<Scripted>(2);
    second->Knows(L"Value", 21);
    second->Answers(21, S_OK);
    auto mixed = Mix(first, second);
    DISPID id = 0;
    ASSERT_EQ(IdOf(AsDispatch(mixed.Get()), L"Value", &id), S_OK);
    ScopedVariant result;
    EXPECT_EQ(Call(AsDispatch(mixed.Get()), id, &result), S_OK);
    EXPECT_EQ(result.Get().lVal, 2);
    EXPECT_EQ(first->calls, 0) << "routed straight to the source that named it";
}

// A route is a shortcut, not a promise. If the routed source answers that it has no such member,
// the route is given up and the search runs over the sources from the start.
TEST_F(DispatchMixed, RouteIsDroppedWhenItsSourceNoLongerKnowsTheMember)
{
    auto first = MakeObject<Scripted>(1);
    auto second = MakeObject<Scripted>(2);
    second->Answers(5, S_OK);
    auto mixed = Mix(first, second);
    IDispatch* dispatch = AsDispatch(mixed.Get());
    ScopedVariant result;

    // No name was looked up, so there is no route yet: the first source declines DISPID 5, the
    // second answers with its tag 2, and the route now leads to the second.
    EXPECT_EQ(Call(dispatch, 5, &result), S_OK);
    EXPECT_EQ(result.Get().lVal, 2);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);

    // The two sources swap roles while the route still leads to the second, which now has to
    // decline before the first is asked.
    second->Answers(5, DISP_E_MEMBERNOTFOUND);
    first->Answers(5, S_OK);
    EXPECT_EQ(Call(dispatch, 5, &result), S_OK);
    EXPECT_EQ(result.Get().lVal, 1);
    EXPECT_EQ(second->calls, 2) << "the route was tried";
    EXPECT_EQ(first->calls, 2) << "then the search started again from the first source";

    EXPECT_EQ(Call(dispatch, 5, &result), S_OK);
    EXPECT_EQ(first->calls, 3);
    EXPECT_EQ(second->calls, 2) << "the new route leads to the first source";
}

TEST_F(DispatchMixed, WhichAnswersPassTheCallOn)
{
    struct Case {
        const char* label;
        HRESULT firstAnswer;
        HRESULT expected;
        int secondCalls;
    };
    const Case cases[] = {
        {"member not found", DISP_E_MEMBERNOTFOUND, S_OK, 1},
        {"access denied", E_ACCESSDENIED, S_OK, 1},
        {"not implemented", E_NOTIMPL, S_OK, 1},
        {"any other failure ends the search", E_INVALIDARG, E_INVALIDARG, 0},
        {"a member's exception ends it too", DISP_E_EXCEPTION, DISP_E_EXCEPTION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Fresh sources and a fresh mixed object for each row, so the counts start at 0 and no
        // route of an earlier row is left over.
        auto first = MakeObject<Scripted>(1);
        auto second = MakeObject<Scripted>(2);
        first->Answers(7, c.firstAnswer);
        second->Answers(7, S_OK);
        auto mixed = Mix(first, second);
        ScopedVariant result;
        EXPECT_EQ(Call(AsDispatch(mixed.Get()), 7, &result), c.expected);
        // The second source would answer S_OK in each row, so a count of 0 means that the first
        // source's failure ended the search, not that nobody else could have answered.
        EXPECT_EQ(second->calls, c.secondCalls);
        // The answer that ended the search set the route.
        EXPECT_EQ(Call(AsDispatch(mixed.Get()), 7, &result), c.expected);
        EXPECT_EQ(second->calls, 2 * c.secondCalls);
        // A failure that ends the search sets a route just as a success does. For E_INVALIDARG the
        // first source is called twice and the second never; for E_NOTIMPL the first is called
        // once, and the second takes the repeated call directly.
        EXPECT_EQ(first->calls, c.secondCalls ? 1 : 2) << "the second call goes straight to the answering source";
    }
}

// For DISPID 0 a request that includes DISPATCH_METHOD reaches the source as a pure property get:
// METHOD | PROPERTYGET is 1 | 2 = 3 and arrives as 2, and METHOD alone, 1, arrives as 2 too. A
// property put, 4, must pass unchanged, or an assignment would turn into a read.
TEST_F(DispatchMixed, DefaultMemberIsReadAsAProperty)
{
    struct Case {
        const char* label;
        DISPID id;
        WORD flags;
        WORD seen;
    };
    const Case cases[] = {
        {"DISPID 0 as method or property get", DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, DISPATCH_PROPERTYGET},
        {"DISPID 0 as method", DISPID_VALUE, DISPATCH_METHOD, DISPATCH_PROPERTYGET},
        {"DISPID 0 as property put stays", DISPID_VALUE, DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUT},
        {"another DISPID stays", 3, DISPATCH_METHOD | DISPATCH_PROPERTYGET, DISPATCH_METHOD | DISPATCH_PROPERTYGET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto source = MakeObject<Scripted>(1);
        source->Answers(c.id, S_OK);
        auto mixed = Mix(source);
        ScopedVariant result;
        EXPECT_EQ(Call(AsDispatch(mixed.Get()), c.id, &result, c.flags), S_OK);
        // The flags are compared as the source received them, since the mixed object's return
        // value would not show a change.
        EXPECT_EQ(source->lastFlags, c.seen);
    }
}

// The access violation must not leave the mixed object's Invoke: it becomes E_FAIL, which counts
// as a final answer. The second source would have answered DISPID 9, so its count of 0 shows that
// the search stopped, and the repeated call shows that the fault set the route.
TEST_F(DispatchMixed, FaultInASourceIsAnAnswer)
{
    auto first = MakeObject<Scripted>(1);
    auto second = MakeObject<Scripted>(2);
    first->faults = true;
    second->Answers(9, S_OK);
    auto mixed = Mix(first, second);
    ScopedVariant result;
    EXPECT_EQ(Call(AsDispatch(mixed.Get()), 9, &result), E_FAIL);
    EXPECT_EQ(second->calls, 0);
    EXPECT_EQ(Call(AsDispatch(mixed.Get()), 9, &result), E_FAIL) << "routed to the faulting source";
    EXPECT_EQ(first->calls, 2);
}

TEST_F(DispatchMixed, NobodyKnowsTheMember)
{
    auto first = MakeObject<Scripted>(1);
    auto mixed = Mix(first);
    ScopedVariant result;
    EXPECT_EQ(Call(AsDispatch(mixed.Get()), 4, &result), DISP_E_MEMBERNOTFOUND);
    // A mixed object without any source gives the same answer as one whose sources all decline, so
    // callers need not tell the two apart.
    auto empty = MakeObject<CDispatchMixed>();
    EXPECT_EQ(Call(AsDispatch(empty.Get()), 4, &result), DISP_E_MEMBERNOTFOUND);
}

// The list of type information is built from the sources at the first request and then kept. The
// scripted source has none to give, so index 0 belongs to the typed source although that was added
// second.
TEST_F(DispatchMixed, TypeInformationIsCollectedOnce)
{
    auto untyped = MakeObject<Scripted>(1);
    auto typed = MakeObject<Typed>();
    auto mixed = Mix(untyped, typed);
    IDispatch* dispatch = AsDispatch(mixed.Get());
    UINT count = 99;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, info.Put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, IID_ITestFirst);
    // The attributes belong to the type information that handed them out and must go back to the
    // same object, after the last read of the guid.
    info->ReleaseTypeAttr(attributes);
    // A pointer that is neither null nor valid: it is never followed, and only shows that a
    // failing call sets the output to null.
    ITypeInfo* out = reinterpret_cast<ITypeInfo*>(0x1);
    EXPECT_EQ(dispatch->GetTypeInfo(1, 0, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(dispatch->GetTypeInfo(0, 0, nullptr), E_POINTER);
    EXPECT_EQ(dispatch->GetTypeInfoCount(nullptr), E_POINTER);

    // The late source is accepted and has type information of its own, which would make the count
    // 2 if the list were built again.
    auto late = MakeObject<Typed>();
    ASSERT_EQ(mixed->AddSource(ComPtr<IUnknown>(late->Identity()).As<IDispatch>().Get()), S_OK);
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u) << "fixed from the first request on";
}

TEST_F(DispatchMixed, BorrowsInterfacesFromTheSources)
{
    auto first = MakeObject<Scripted>(1);
    auto second = MakeObject<Scripted>(2);
    second->persist = true;
    auto typed = MakeObject<Typed>();
    auto mixed = Mix(first, second, typed);
    // The expected identity of a borrowed interface is that of the source, so such a pointer leads
    // to the source and not back to the mixed object. IDispatch is the exception that matters: all
    // three sources have it too, but handing out one of theirs would bypass the routes and the
    // search.
    const QueryCase cases[] = {
        {"the first source that answers", IID_IPersist, S_OK, second->Identity()},
        {"the third source's interface", IID_ITestFirst, S_OK, typed->Identity()},
        {"its own dispatch", IID_IDispatch, S_OK, mixed->Identity()},
        {"its own marshaler, never a source's", IID_IMarshal, S_OK, nullptr},
        {"nobody has it", IID_IOleWindow, E_NOINTERFACE, nullptr},
    };
    ExpectQueries(mixed->Identity(), cases);
}

TEST_F(DispatchMixed, SourceInAnotherApartment)
{
    // Declared before the mixed object, so the apartment exists for as long as anything in the
    // test can refer to a source in it.
    zpFixtures::GuiThread sta;
    auto mixed = MakeObject<CDispatchMixed>();
    // The source is created and added on the GUI thread, which makes that thread's apartment its
    // home. Its local pointer ends with the lambda, so afterwards only what the mixed object
    // registered keeps the source reachable. The lambda uses the test's locals by reference and
    // must have finished before the call below.
    sta.RunQueued([&] {
        auto source = MakeObject<Scripted>(1);
        source->reportThread = true;
        source->Answers(3, S_OK);
        EXPECT_EQ(mixed->AddSource(source.Get()), S_OK);
    });
    ScopedVariant result;
    EXPECT_EQ(Call(AsDispatch(mixed.Get()), 3, &result), S_OK);
    EXPECT_EQ(static_cast<DWORD>(result.Get().lVal), sta.Id()) << "the call ran in the source's apartment";
    // Lets go of the source while its apartment is still there to receive the release.
    mixed.Reset();
}

namespace {

class BogusInstance : public LeakCheckedTest {
};

}  // namespace

// A role selects at most one interface description. A role without an entry is no error: the
// instance is still created, but reports no type information.
TEST_F(BogusInstance, RoleTable)
{
    struct Case {
        const char* label;
        LONG role;
        const IID* iid;
    };
    const Case cases[] = {
        {"menu item", ROLE_SYSTEM_MENUITEM, &IID_IzpGenericClickItem},
        {"radio button", ROLE_SYSTEM_RADIOBUTTON, &IID_IzpGenericClickItem},
        {"check button", ROLE_SYSTEM_CHECKBUTTON, &IID_IzpGenericCheckBox},
        {"list", ROLE_SYSTEM_LIST, &IID_IzpGenericList},
        {"combo box", ROLE_SYSTEM_COMBOBOX, &IID_IzpGenericCombobox},
        {"page tab list", ROLE_SYSTEM_PAGETABLIST, &IID_IzpGenericTabList},
        {"push button: none", ROLE_SYSTEM_PUSHBUTTON, nullptr},
        {"no role: none", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IDispatch> instance;
        ASSERT_EQ(CreateBogusInstance(c.role, instance.Put()), S_OK);
        UINT count = 99;
        EXPECT_EQ(instance->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, c.iid ? 1u : 0u);
        ITypeInfo* out = reinterpret_cast<ITypeInfo*>(0x1);
        // The count is itself the first invalid index: 1 for a role with an interface, 0 for a
        // role without one. The same line thus tests the end of both lists.
        EXPECT_EQ(instance->GetTypeInfo(count, 0, &out), E_INVALIDARG);
        EXPECT_EQ(out, nullptr);
        if (!c.iid) continue;
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(instance->GetTypeInfo(0, 0, info.Put()), S_OK);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
        EXPECT_EQ(attributes->guid, *c.iid);
        info->ReleaseTypeAttr(attributes);
    }
}

// The instance only describes an interface. Even for a role with type information, a name lookup
// and a call are answered with E_NOTIMPL, so a caller can read what the object would offer but
// cannot use it.
TEST_F(BogusInstance, CannotBeCalled)
{
    ComPtr<IDispatch> instance;
    ASSERT_EQ(CreateBogusInstance(ROLE_SYSTEM_LIST, instance.Put()), S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"ItemCount")};
    DISPID id = 0;
    EXPECT_EQ(instance->GetIDsOfNames(IID_NULL, names, 1, 0, &id), E_NOTIMPL);
    DISPPARAMS none{};
    EXPECT_EQ(instance->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(instance->GetTypeInfoCount(nullptr), E_POINTER);
    EXPECT_EQ(instance->GetTypeInfo(0, 0, nullptr), E_POINTER);
    // The factory checks its output pointer too, even for a role that has an entry.
    EXPECT_EQ(CreateBogusInstance(ROLE_SYSTEM_LIST, nullptr), E_POINTER);
}
