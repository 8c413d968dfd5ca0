// The COM plumbing: interface maps, identity, two-step creation and the module lock count.
// Not tested here: the object bases built on it (their own tests).

#include <gtest/gtest.h>
#include <ocidl.h>
#include <servprov.h>

#include "base/com_object.h"
#include "base/hresult.h"
#include "tests/support/leak_checked_test.h"

using namespace zpTest;

using namespace BaseKF;

namespace {

// Drives the object plumbing through small stub classes and looks at what a caller gets back:
// result codes, out values, interface pointers and counts. Sample puts exposed, refused, delegated
// and class-answered entries into one map, and its static counters record final construction and
// final release, so PlumbingTest zeroes them before each test. Later groups derive from Sample or
// build maps of their own. The method opening tests at the end create no COM object: they pass
// lambdas through the openings and compare the answers.
class Inner : public ObjectRoot, public Implements<IServiceProvider> {
public:
    using InterfaceEntries = Implements::Map;
    STDMETHODIMP QueryService(REFGUID, REFIID, void**) override { return E_NOTIMPL; }
};

// Implementation bases of two interfaces, which name the interface they implement.
class PersistStreamStub : public IPersistStream {
public:
    using ExposedInterface = IPersistStream;

    STDMETHODIMP GetClassID(CLSID* id) override { return InitOut(id); }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
};
class OleWindowStub : public IOleWindow {
public:
    using ExposedInterface = IOleWindow;

    STDMETHODIMP GetWindow(HWND* window) override { return InitOut(window); }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
};

// The counters are static because the tests read them after the instance is gone.
class Sample : public ObjectRoot, public PersistStreamStub, public OleWindowStub {
public:
    // The argument becomes the result of FinalConstruct, so a test can make the second creation
    // step fail after the constructor itself has succeeded.
    explicit Sample(HRESULT construct = S_OK) : construct_(construct) {}

    HRESULT FinalConstruct()
    {
        // If the base fails, the method returns here, and neither the counter nor construct_ plays
        // a part.
        ZP_RETURN_IF_FAILED(ObjectRoot::FinalConstruct());
        ++constructions;
        return construct_;
    }
    void FinalRelease() { ++releases; }

    // Detach gives up the holder's reference without releasing it and Attach takes it over without
    // adding one, so inner_ ends up owning exactly that one reference.
    void AttachInner() { inner_ = ComPtr<IUnknown>::Attach(MakeObject<Inner>().Detach()->Identity()); }

    // Stands last in the map, so it is asked only about what the earlier entries leave open.
    // E_ACCESSDENIED for IPersistFile differs from the usual E_NOINTERFACE, which lets a test see
    // that the class's own code reaches the caller.
    HRESULT AnswerRest(REFIID iid, void** out)
    {
        if (iid == IID_IPersistFile) return E_ACCESSDENIED;
        (void)out;
        return E_NOINTERFACE;
    }

    static inline int constructions = 0;
    static inline int releases = 0;

private:
    HRESULT construct_;
    // Empty until AttachInner runs; while it is empty, a query for IServiceProvider ends in
    // E_NOINTERFACE.
    ComPtr<IUnknown> inner_;

public:
    using InterfaceEntries = InterfaceMap<Expose<IPersistStream, IPersist>, Expose<IOleWindow>,
                                          Refuse<IMarshal>, Delegate<IServiceProvider, &Sample::inner_>,
                                          Answer<&Sample::AnswerRest>>;
};

class PlumbingTest : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        // The tests compare with absolute numbers such as 1, so counts left by an earlier test
        // would break them.
        Sample::constructions = Sample::releases = 0;
        LeakCheckedTest::SetUp();
    }
};

}  // namespace

TEST_F(PlumbingTest, CreationReturnsCountZeroAfterFinalConstruction)
{
    ComObject<Sample>* raw = nullptr;
    ASSERT_EQ(CreateInstance<Sample>(&raw), S_OK);
    EXPECT_EQ(Sample::constructions, 1);
    // The count goes from 0 to 1 here: nobody owns the object until the caller takes this
    // reference, and the Release that follows is therefore the last one and runs FinalRelease.
    EXPECT_EQ(raw->AddRef(), 1u);
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(Sample::releases, 1);
}

TEST_F(PlumbingTest, FailedFinalConstructionDestroysTheObject)
{
    ComObject<Sample>* raw = nullptr;
    // FinalConstruct counts itself and then returns the code passed in. The release count of 1
    // below shows that a half-made object also goes through FinalRelease.
    EXPECT_EQ(CreateInstance<Sample>(&raw, E_ACCESSDENIED), E_ACCESSDENIED);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(Sample::releases, 1);
}

TEST_F(PlumbingTest, NullResultPointer)
{
    // The pointer is checked before final construction, which is why the counter stays at 0.
    EXPECT_EQ(CreateInstance<Sample>(nullptr), E_POINTER);
    EXPECT_EQ(Sample::constructions, 0);
}

TEST_F(PlumbingTest, InterfaceMapAnswersInOrder)
{
    ComPtr<IPersist> persist;
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    ASSERT_EQ((CreateAndQuery<Sample, IPersist>(persist.Put())), S_OK);
    struct Case {
        const char* label;
        const IID& iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"own face", IID_IPersistStream, S_OK},
        {"base of a face", IID_IPersist, S_OK},
        {"second face", IID_IOleWindow, S_OK},
        {"refused", IID_IMarshal, E_NOINTERFACE},
        {"delegate without inner object", IID_IServiceProvider, E_NOINTERFACE},
        {"answered by the class", IID_IPersistFile, E_ACCESSDENIED},
        {"unknown", IID_IDispatch, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts as a non-null value so that a failed query is seen to write null rather than to
        // leave the variable alone.
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(persist->QueryInterface(c.iid, &out), c.expected);
        if (SUCCEEDED(c.expected)) {
            ASSERT_NE(out, nullptr);
            // A successful query hands over a reference of its own, which has to go back or the
            // object would outlive the test.
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(persist->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(PlumbingTest, DelegateReachesTheInnerObject)
{
    auto sample = MakeObject<Sample>();
    sample->AttachInner();
    ComPtr<IServiceProvider> provider;
    EXPECT_EQ(sample->QueryInterface(IID_IServiceProvider, provider.PutVoid()), S_OK);
    // The answer is the inner object's interface with the inner object's identity, so a query for
    // IUnknown through it does not lead back to the sample.
    EXPECT_FALSE(SameObject(provider.Get(), sample->Identity()));
}

TEST_F(PlumbingTest, EveryFaceHasTheSameIdentity)
{
    auto sample = MakeObject<Sample>();
    // The two faces are separate base subobjects with different addresses. Only their answers to
    // IUnknown can be compared as pointers, since COM requires that answer to be the same for the
    // whole object.
    ComPtr<IOleWindow> window = sample.As<IOleWindow>();
    ComPtr<IPersist> persist = sample.As<IPersist>();
    ComPtr<IUnknown> a = window.As<IUnknown>();
    ComPtr<IUnknown> b = persist.As<IUnknown>();
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_TRUE(SameObject(window.Get(), persist.Get()));
}

TEST_F(PlumbingTest, ExtendMapPutsTheDerivedEntriesFirst)
{
    using Base = InterfaceMap<Expose<IPersist>, Refuse<IOleWindow>>;
    using Derived = ExtendMap<Base, Expose<IOleWindow>>;
    // Both lists have an entry for IOleWindow, so the order decides: with the base's Refuse in
    // front, the derived Expose would not be reached.
    static_assert(std::is_same_v<Derived, InterfaceMap<Expose<IOleWindow>, Expose<IPersist>, Refuse<IOleWindow>>>);
    SUCCEED();
}

namespace {
// A base whose own face (IUnknown) the derived faces inherit too, and a derived class that
// declares its faces once, in front of the base's entries.
class FacedBase : public ObjectRoot, public Implements<IUnknown> {
public:
    using InterfaceEntries = Implements::ExtendedMap<InterfaceMap<Refuse<IPersist, IOleWindow>>>;
};

using FacedInterfaces = Implements<AlsoAnswers<PersistStreamStub, IPersist>, OleWindowStub>;

// Its own faces go in front of the inherited entries, so IPersist and IOleWindow are answered
// before the base's Refuse for the same two interfaces is reached.
class Faced : public FacedBase, public FacedInterfaces {
public:
    using InterfaceEntries = FacedInterfaces::ExtendedMap<FacedBase::InterfaceEntries>;
};
}  // namespace

TEST_F(PlumbingTest, ImplementsAnswersItsFacesInOrderBeforeTheBaseEntries)
{
    auto faced = MakeObject<Faced>();
    IPersistStream* first = faced.Get();
    struct Case {
        const char* label;
        const IID& iid;
        IUnknown* face;
    };
    const Case cases[] = {
        {"the first face is the identity", IID_IUnknown, first},
        {"a face's also-answered interface, before the base's refusal", IID_IPersist, first},
        {"the second face (an implementation base), before the base's refusal", IID_IOleWindow,
         static_cast<IOleWindow*>(faced.Get())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IUnknown> answer;
        ASSERT_EQ(faced->QueryInterface(c.iid, answer.PutVoid()), S_OK);
        // Compares addresses instead of using SameObject, which would hold for either face and so
        // could not tell which one answered.
        EXPECT_EQ(answer.Get(), c.face);
    }
}

namespace {
// Its FinalRelease hides Sample's, then calls it, so the release is still counted.
struct Probe : Sample {
    void FinalRelease()
    {
        // The count has already reached 0 here. A success would hand out a reference to an object
        // that is being destroyed.
        duringRelease = TryAddRef();
        Sample::FinalRelease();
    }
    // Starts as true so that the test also fails if FinalRelease never runs.
    static inline bool duringRelease = true;
};
}  // namespace

TEST_F(PlumbingTest, TryAddRefOnlyWhileAlive)
{
    ComObject<Probe>* raw = nullptr;
    ASSERT_EQ(CreateInstance<Probe>(&raw), S_OK);
    EXPECT_FALSE(raw->TryAddRef()) << "count 0 after creation";
    // From here the count goes 1, then 2 through TryAddRef, back to 1, and to 0 with the last
    // Release.
    raw->AddRef();
    ASSERT_TRUE(raw->TryAddRef());
    EXPECT_EQ(raw->Release(), 1u);
    raw->Release();
    EXPECT_FALSE(Probe::duringRelease);
}

// Each opening: what a null out pointer answers (the body does not run), and whether the out
// value is cleared before the body runs.
TEST(MethodOpening, EachFormAnswersANullOutPointerAndClearsAsItSays)
{
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas in the table capture nothing and the body
        // reports what it saw through the second argument.
        HRESULT (*open)(LONG* out, LONG* seen);
        HRESULT whenNull;
        bool clears;
    };
    const Case cases[] = {
        {"ComMethod",
         [](LONG* out, LONG* seen) { return ComMethod(Out(out), [&] { *seen = *out; return S_FALSE; }); }, E_POINTER,
         true},
        {"ComMethodOr E_INVALIDARG",
         [](LONG* out, LONG* seen) {
             return ComMethodOr(E_INVALIDARG, Out(out), [&] { *seen = *out; return S_FALSE; });
         },
         E_INVALIDARG, true},
        {"ComMethodOr S_OK",
         [](LONG* out, LONG* seen) { return ComMethodOr(S_OK, Out(out), [&] { *seen = *out; return S_FALSE; }); },
         S_OK, true},
        {"ComMethodLeavingOut",
         [](LONG* out, LONG* seen) { return ComMethodLeavingOut(Out(out), [&] { *seen = *out; return S_FALSE; }); },
         E_POINTER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The value -1 differs from both possible results, 0 and 4711, so it can only mean that
        // the body has not run.
        LONG seen = -1;
        EXPECT_EQ(c.open(nullptr, &seen), c.whenNull);
        EXPECT_EQ(seen, -1) << "the body ran for a null out pointer";
        LONG value = 4711;
        EXPECT_EQ(c.open(&value, &seen), S_FALSE);
        // With 4711 passed in, a clearing form lets the body read 0, while ComMethodLeavingOut
        // lets it read 4711.
        EXPECT_EQ(seen, c.clears ? 0 : 4711);
    }
}

TEST(MethodOpening, ErrorsBecomeTheMethodsAnswer)
{
    LONG value = 0;
    // The lambda only throws, so its return type has to be spelled out; otherwise it would be
    // deduced as void.
    EXPECT_EQ(ComMethod(Out(&value), []() -> HRESULT { ThrowHResult(E_ACCESSDENIED); }), E_ACCESSDENIED);
    EXPECT_EQ(ComMethod(Out(&value), []() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);

    // The first argument of ValueMethod is the answer when the body cannot give one. The three
    // calls show the body's own answer, then that fallback for a null out pointer and for an
    // exception.
    IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(ValueMethod(VARIANT_FALSE, Out(&object), [&] { return object ? VARIANT_FALSE : VARIANT_TRUE; }),
              VARIANT_TRUE)
        << "the out value is cleared first";
    EXPECT_EQ(ValueMethod(VARIANT_FALSE, Out(static_cast<IUnknown**>(nullptr)), [] { return VARIANT_TRUE; }),
              VARIANT_FALSE);
    EXPECT_EQ(ValueMethod(VARIANT_FALSE, Out(&object), []() -> VARIANT_BOOL { throw std::bad_alloc(); }),
              VARIANT_FALSE);
}
