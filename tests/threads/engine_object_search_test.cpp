// The engine object search against engine-side objects of the host library: which child wins
// under a point (layer, area, order), transparency, leaves, window objects, the array forms of
// the children, the bounds sources and the instance handle. Not tested here: the callers that
// move the search to a window's thread (the tree and legacy modules).

#include <gtest/gtest.h>

#include <functional>

#include "base/com_object.h"
#include "host/engine_objects.h"
#include "plugin/services/engine_object_search.h"
#include "tests/support/leak_checked_test.h"

using namespace zpTest;

using namespace BaseKF;
using zpHost::CEngineModule;
using zpHost::CEngineObject;
using zpHost::EngineObjectTraits;
using zpOpenAppHook::FindEngineObjectAt;
using zpOpenAppHook::GetObjectLayer;
using zpOpenAppHook::GetVisibleBounds;

namespace {

using Object = ComPtr<ComObject<CEngineObject>>;

// The numbers are edges, not a size: At(10, 20, 110, 220) is 100 wide and 200 high. The other
// traits keep their defaults.
EngineObjectTraits At(LONG left, LONG top, LONG right, LONG bottom)
{
    EngineObjectTraits traits;
    traits.rect = RECT{left, top, right, bottom};
    return traits;
}

template <class F>
EngineObjectTraits With(EngineObjectTraits traits, F change)
{
    change(traits);
    return traits;
}

// Builds a tree under a root that covers 0 to 1000 both ways and turns a search result into a
// label that can be compared. A test adds objects, calls Label with those it cares about, then
// calls FoundAt; an object that was not labelled comes back as "foreign", so a wrong hit is told
// apart from no hit.
class EngineObjectSearchTest : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        module_ = MakeObject<CEngineModule>();
        root_ = module_->Add(L"root", At(0, 0, 1000, 1000));
    }
    void TearDown() override
    {
        // The members would otherwise hold the objects until the fixture is destroyed, which is
        // after the base class's TearDown has run.
        root_ = nullptr;
        module_ = nullptr;
        LeakCheckedTest::TearDown();
    }

    Object Add(const wchar_t* label, const EngineObjectTraits& traits, const Object& parent)
    {
        return module_->Add(label, traits, parent.Get());
    }
    // The label of what the search finds from the root at the point, or "null".
    std::wstring FoundAt(LONG x, LONG y, const Object& start)
    {
        // The start itself is not expected as a result: tests below want "null" where the point
        // lies in the start but in nothing under it.
        auto found = FindEngineObjectAt(start->Identity(), POINT{x, y});
        if (!found) return L"null";
        for (const auto& [label, object] : labelled_) {
            // Compares object identity, since two interface pointers of one COM object need not be
            // equal. The first match wins, which matters when two labels name one object.
            if (SameObject(found.Get(), object)) return label;
        }
        return L"foreign";
    }
    std::wstring FoundAt(LONG x, LONG y) { return FoundAt(x, y, root_); }
    // Replaces the earlier labels. The pointers are kept without a reference, so the labelled
    // objects must outlive the FoundAt calls that follow; the tests hold them in local variables.
    void Label(std::initializer_list<std::pair<std::wstring, IUnknown*>> objects) { labelled_.assign(objects); }

    ComPtr<ComObject<CEngineModule>> module_;
    Object root_;
    std::vector<std::pair<std::wstring, IUnknown*>> labelled_;
};

// An object whose module offers IzpModuleWindows only.
class HalfModule : public ObjectRoot, public Implements<IzpModuleWindows> {
public:
    VARIANT_BOOL STDMETHODCALLTYPE GetWindowObject(LONG_PTR, IUnknown**) override { return VARIANT_FALSE; }
    VARIANT_BOOL STDMETHODCALLTYPE IsWindowObject(IUnknown*, LONG_PTR*) override { return VARIANT_FALSE; }
    using InterfaceEntries = Implements::Map;
};

class OrphanObject : public ObjectRoot, public Implements<IzpObjectInternal> {
public:
    STDMETHODIMP GetInternalObject(IUnknown** internal) override
    {
        ZP_RETURN_IF_FAILED(InitOut(internal));
        auto module = MakeObject<HalfModule>();
        *internal = static_cast<IzpModuleWindows*>(module.Detach());
        return S_OK;
    }
    using InterfaceEntries = Implements::Map;
};

}  // namespace

TEST_F(EngineObjectSearchTest, StartWithoutModuleInterfacesGivesNull)
{
    auto orphan = MakeObject<OrphanObject>();
    EXPECT_FALSE(FindEngineObjectAt(orphan->Identity(), POINT{1, 1}));
    EXPECT_FALSE(FindEngineObjectAt(nullptr, POINT{1, 1}));
    // The child added next covers the point, so the null result shows the refusal and not an empty
    // place.
    auto refusing = module_->Add(L"refusing", With(At(0, 0, 10, 10), [](auto& t) { t.refuseChildren = true; }));
    Add(L"child", At(0, 0, 10, 10), refusing);
    EXPECT_FALSE(FindEngineObjectAt(refusing->Identity(), POINT{1, 1}));
}

TEST_F(EngineObjectSearchTest, SmallerAreaWinsAtTheSameLayer)
{
    struct Case {
        const char* label;
        bool smallFirst;
    };
    // Both orders of insertion run, so the result can't come from taking the first or the last
    // child. At (150, 150) small has 100 x 100 = 10,000 against 250,000 for large; (300, 300) lies
    // in large alone, and (700, 700) in the parent but in no child.
    for (const Case c : {Case{"small first", true}, Case{"large first", false}}) {
        SCOPED_TRACE(c.label);
        auto parent = module_->Add(L"case", At(0, 0, 1000, 1000));
        Object small, large;
        if (c.smallFirst) small = Add(L"small", At(100, 100, 200, 200), parent);
        large = Add(L"large", At(0, 0, 500, 500), parent);
        if (!c.smallFirst) small = Add(L"small", At(100, 100, 200, 200), parent);
        Label({{L"small", small->Identity()}, {L"large", large->Identity()}});
        EXPECT_EQ(FoundAt(150, 150, parent), L"small");
        EXPECT_EQ(FoundAt(300, 300, parent), L"large");
        EXPECT_EQ(FoundAt(700, 700, parent), L"null");
    }
}

TEST_F(EngineObjectSearchTest, EqualAreasKeepTheEarlierChildAndSearchTheLaterInside)
{
    auto first = Add(L"first", At(0, 0, 100, 100), root_);
    auto second = Add(L"second", At(0, 0, 100, 100), root_);
    Label({{L"first", first->Identity()}, {L"second", second->Identity()}});
    EXPECT_EQ(FoundAt(50, 50), L"first");
    // The tie does not cut the second child off: it loses as a candidate but is still asked for
    // its children, which the next step builds on.
    EXPECT_EQ(second->ChildRequests(), 1) << "searched inside";

    // 80 x 80 = 6,400 is less than the 10,000 of first, so an object inside the losing child beats
    // the winner of the tie.
    auto inner = Add(L"inner", At(10, 10, 90, 90), second);
    Label({{L"first", first->Identity()}, {L"inner", inner->Identity()}});
    EXPECT_EQ(FoundAt(50, 50), L"inner") << "what lies inside competes";
}

TEST_F(EngineObjectSearchTest, HigherLayerWinsWhateverTheAreas)
{
    auto small = Add(L"small", With(At(100, 100, 200, 200), [](auto& t) { t.layer = 2; }), root_);
    // Added between the two others on purpose of the comparison: it has to displace small, added
    // before it, and hold against lower, added after it, although its area of 810,000 is far above
    // their 10,000 and 400.
    auto large = Add(L"large", With(At(0, 0, 900, 900), [](auto& t) { t.layer = 3; }), root_);
    auto lower = Add(L"lower", With(At(140, 140, 160, 160), [](auto& t) { t.layer = 1; }), root_);
    Label({{L"small", small->Identity()}, {L"large", large->Identity()}, {L"lower", lower->Identity()}});
    EXPECT_EQ(FoundAt(150, 150), L"large");
    EXPECT_EQ(GetObjectLayer(large->Identity()), 3);
    EXPECT_EQ(GetObjectLayer(root_->Identity()), 0) << "no floating interface";
}

TEST_F(EngineObjectSearchTest, TransparentChildIsSearchedInside)
{
    struct Case {
        const char* label;
        bool transparent;
        bool coveringSibling;
        const wchar_t* expected;
    };
    // The point (150, 150) lies outside the 50 x 50 frame but in its content. A transparent frame
    // is entered all the same, and content with 10,000 beats cover with 810,000; an opaque frame
    // is passed over with what it holds, so cover wins or nothing is found.
    const Case cases[] = {
        {"transparent, alone", true, false, L"content"},
        {"transparent, beside a larger candidate", true, true, L"content"},
        {"opaque", false, false, L"null"},
        {"opaque, beside a larger candidate", false, true, L"cover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto parent = module_->Add(L"case", At(0, 0, 1000, 1000));
        Object cover;
        if (c.coveringSibling) cover = Add(L"cover", At(0, 0, 900, 900), parent);
        auto frame = Add(L"frame", With(At(0, 0, 50, 50), [&](auto& t) { t.transparent = c.transparent; }), parent);
        auto content = Add(L"content", At(100, 100, 200, 200), frame);
        Label({{L"content", content->Identity()}, {L"cover", cover ? cover->Identity() : nullptr}});
        EXPECT_EQ(FoundAt(150, 150, parent), c.expected);
        EXPECT_EQ(frame->ChildRequests(), c.transparent ? 1 : 0);
    }
}

TEST_F(EngineObjectSearchTest, WindowObjectsAreNeverReturned)
{
    // Window and child both cover the point, so null together with no child request shows that the
    // whole branch is cut off, not just the window object itself.
    auto window = Add(L"window", With(At(0, 0, 500, 500), [](auto& t) { t.window = true; }), root_);
    auto inside = Add(L"inside", At(10, 10, 20, 20), window);
    Label({{L"inside", inside->Identity()}});
    EXPECT_EQ(FoundAt(15, 15), L"null");
    EXPECT_EQ(window->ChildRequests(), 0);
}

TEST_F(EngineObjectSearchTest, LeafIsAResultButNeverSearchedInside)
{
    auto leaf = Add(L"leaf", With(At(0, 0, 500, 500), [](auto& t) { t.leaf = true; }), root_);
    auto below = Add(L"below", At(10, 10, 20, 20), leaf);
    Label({{L"leaf", leaf->Identity()}, {L"below", below->Identity()}});
    EXPECT_EQ(FoundAt(15, 15), L"leaf");
    EXPECT_EQ(leaf->ChildRequests(), 0);
    EXPECT_EQ(FoundAt(15, 15, leaf), L"null") << "a leaf as the start";
}

TEST_F(EngineObjectSearchTest, DescendsToTheDeepestObjectUnderThePoint)
{
    // The areas shrink with depth: 250,000, then 90,000, then 10,000. Moving the point from 150 to
    // 250 to 400 leaves one object at a time, innermost first.
    auto outer = Add(L"outer", At(0, 0, 500, 500), root_);
    auto middle = Add(L"middle", At(0, 0, 300, 300), outer);
    auto deepest = Add(L"deepest", At(100, 100, 200, 200), middle);
    Label({{L"outer", outer->Identity()}, {L"middle", middle->Identity()}, {L"deepest", deepest->Identity()}});
    EXPECT_EQ(FoundAt(150, 150), L"deepest");
    EXPECT_EQ(FoundAt(250, 250), L"middle");
    EXPECT_EQ(FoundAt(400, 400), L"outer");
}

TEST_F(EngineObjectSearchTest, ChildArraysOfEveryElementType)
{
    struct Case {
        const char* label;
        VARTYPE type;
        // Puts an empty or null element before the child; the search has to step over it and go
        // on, not stop there.
        bool emptyFirst;
    };
    const Case cases[] = {
        {"VT_DISPATCH", VT_DISPATCH, false},
        {"VT_UNKNOWN", VT_UNKNOWN, false},
        {"VT_VARIANT", VT_VARIANT, false},
        {"VT_VARIANT with an empty element", VT_VARIANT, true},
        {"VT_DISPATCH with a null element", VT_DISPATCH, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto parent = module_->Add(L"parent", With(At(0, 0, 100, 100), [&](auto& t) {
                                       t.childArrayType = c.type;
                                       t.emptyElementFirst = c.emptyFirst;
                                   }));
        auto child = Add(L"child", At(10, 10, 20, 20), parent);
        Label({{L"child", child->Identity()}});
        EXPECT_EQ(FoundAt(15, 15, parent), L"child");
    }
}

TEST_F(EngineObjectSearchTest, BoundsSourcesAndVisibility)
{
    using Bounds = EngineObjectTraits::Bounds;
    struct Case {
        const char* label;
        Bounds bounds;
        bool visible;
        bool found;
    };
    const Case cases[] = {
        {"control, visible", Bounds::Control, true, true},
        {"control, hidden", Bounds::Control, false, false},
        {"bounds interface first", Bounds::Interface, true, true},
        {"bounds interface, hidden", Bounds::Interface, false, false},
        {"no bounds", Bounds::None, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto object = module_->Add(L"object", With(At(10, 20, 110, 220), [&](auto& t) {
                                       t.bounds = c.bounds;
                                       t.visible = c.visible;
                                   }));
        // None of the expected edges is -1, so bounds left unwritten can't pass for a correct
        // answer.
        RECT bounds{-1, -1, -1, -1};
        EXPECT_EQ(GetVisibleBounds(object->Identity(), &bounds), c.found);
        if (c.found) {
            EXPECT_EQ(bounds.left, 10);
            EXPECT_EQ(bounds.top, 20);
            EXPECT_EQ(bounds.right, 110);
            EXPECT_EQ(bounds.bottom, 220);
        }
        // The object was made without a parent for the direct query. It is attached here so that
        // the same traits are also checked through the search, where a child without visible
        // bounds is no candidate.
        auto parent = module_->Add(L"parent", At(0, 0, 1000, 1000));
        parent->AddChild(object.Get());
        Label({{L"object", object->Identity()}});
        EXPECT_EQ(FoundAt(50, 50, parent), c.found ? L"object" : L"null");
    }
}

TEST_F(EngineObjectSearchTest, InstanceHandleOfTheFoundObject)
{
    auto withHandle = Add(L"with", With(At(0, 0, 100, 100), [](auto& t) { t.instanceHandle = 77; }), root_);
    Add(L"without", At(200, 200, 300, 300), root_);
    struct Case {
        const char* label;
        POINT point;
        LONG expected;
    };
    const Case cases[] = {
        {"answers a handle", {50, 50}, 77},
        {"answers none", {250, 250}, 0},
        {"nothing found", {900, 900}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A value that no case expects: the 0 for no handle, or for nothing found, must have been
        // written by the search.
        LONG handle = 0x5A5A;
        FindEngineObjectAt(root_->Identity(), c.point, &handle);
        EXPECT_EQ(handle, c.expected);
    }
}

TEST_F(EngineObjectSearchTest, ObjectsThatListTheirAncestorsAreSearchedOnce)
{
    struct Case {
        const char* label;
        bool selfListed;
    };
    for (const Case c : {Case{"two groupings of one place, each the other's child", false},
                         Case{"an object that lists itself", true}}) {
        SCOPED_TRACE(c.label);
        auto outer = Add(L"outer", At(0, 0, 100, 100), root_);
        // When the object lists itself, both names stand for one object, so both request counts
        // read the same counter and a single search must leave it at 1.
        auto inner = c.selfListed ? outer : Add(L"inner", At(0, 0, 100, 100), outer);
        // Closes the ring: outer now lies below itself, directly or through inner. A search that
        // followed the lists blindly would not come to an end.
        inner->AddChild(static_cast<IDispatch*>(outer.Get()));
        Label({{L"outer", outer->Identity()}, {L"inner", inner->Identity()}});
        EXPECT_EQ(FoundAt(50, 50), c.selfListed ? L"outer" : L"inner") << "the ancestor listed below is passed over";
        EXPECT_EQ(outer->ChildRequests(), 1);
        EXPECT_EQ(inner->ChildRequests(), 1);
        // Breaks the ring, so that the objects do not stay in each other's lists, and empties the
        // root so that the next case's search meets its own objects alone.
        outer->ClearChildren();
        inner->ClearChildren();
        root_->ClearChildren();
    }
}

TEST_F(EngineObjectSearchTest, ChildArraysAreReadByTheirOwnElementType)
{
    struct Case {
        const char* label;
        VARTYPE held;
        // The element type the parent claims, while held is what the array really contains. If the
        // claim were believed for VARIANTs, their first bytes, which hold the type tag, would be
        // taken for a pointer.
        VARTYPE claimed;
    };
    const Case cases[] = {
        {"VARIANTs claimed to be dispatch pointers", VT_VARIANT, VT_DISPATCH},
        {"VARIANTs claimed to be unknown pointers", VT_VARIANT, VT_UNKNOWN},
        {"dispatch pointers claimed to be VARIANTs", VT_DISPATCH, VT_VARIANT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto parent = module_->Add(L"parent", With(At(0, 0, 100, 100), [&](auto& t) {
                                       t.childArrayType = c.held;
                                       t.claimedElementType = c.claimed;
                                   }));
        auto child = Add(L"child", At(10, 10, 20, 20), parent);
        Label({{L"child", child->Identity()}});
        EXPECT_EQ(FoundAt(15, 15, parent), L"child");
    }
}
