// Tests the accessible wrapper on kit objects used on the test thread: element reads with
// their null out pointer rules, the English role and the state text, the kept location,
// simple children without an object of their own, children within the maximum child count,
// the wrappers a wrapper creates and keeps until Dispose, selections of none, one and several
// children (the collection), focus, Select on the accessible object, the provider's own
// answers of Navigate and HitTest, the setters' results, and providers that fault in each
// member. Not tested here: the walk through IDispatch from another thread (script walk test).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/module_lock.h"
#include "fixtures/element.h"
#include "legacy/accessible.h"
#include "tests/legacy/legacy_test_support.h"

namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Location;
using zpFixtures::Member;
using zpTest::ScopedLegacySwitches;

using Wrapper = zpTest::DirectTest;

// A list named "List" of n children "item 1" … "item n", simple elements or full objects,
// each with a location and a default action.
ElementPtr List(int n, bool simple = true)
{
    // The list has an object of its own even when its children are simple, since simple children
    // are reached through it by child id.
    ElementPtr list = Element::Object(ROLE_SYSTEM_LIST, L"List");
    list->location = Location{0, 0, 200, 400};
    for (int i = 1; i <= n; ++i) {
        const std::wstring name = L"item " + std::to_wstring(i);
        Element* child = list->Add(simple ? Element::Simple(ROLE_SYSTEM_LISTITEM, name) : Element::Object(ROLE_SYSTEM_LISTITEM, name));
        // Child i covers 18 units from y = 20 * i, leaving a gap of 2 before the next one. Item 5
        // thus spans x 2 to 102 and y 100 to 118; the hit tests below pick their points from this.
        child->location = Location{2, 20 * i, 100, 18};
        child->defaultAction = L"Double click";
    }
    return list;
}

// Makes the wrapper under test. A childId above zero stands for the simple child with that 1-based
// id inside accessible. A failure is recorded with EXPECT, because ASSERT cannot be used in a
// function that returns a value; the caller then gets what the factory left.
ComPtr<IzpAccessible> Wrap(IUnknown* accessible, LONG childId = CHILDID_SELF)
{
    ComPtr<IzpAccessible> wrapper;
    const UniqueBstr moniker = UniqueBstr::From(L"NativeMSAA!1!W2!");
    EXPECT_EQ(zpMSAAHook::CreateAccessibleWrapper(accessible, childId, moniker.Get(), nullptr, wrapper.Put()), S_OK);
    return wrapper;
}

// Gives an empty pointer for a null object and for one that is not a wrapper, such as a provider's
// own object, so callers need to check only one thing.
ComPtr<IzpAccessible> AsWrapper(IDispatch* object)
{
    ComPtr<IzpAccessible> wrapper;
    if (object) object->QueryInterface(__uuidof(IzpAccessible), wrapper.PutVoid());
    return wrapper;
}

std::wstring NameOf(IzpAccessible* wrapper)
{
    UniqueBstr name;
    if (!wrapper || FAILED(wrapper->get_AName(name.Put()))) return L"<none>";
    return name.Str();
}

std::wstring NameOf(IDispatch* object) { return NameOf(AsWrapper(object).Get()); }

// A failed ASSERT leaves only this helper, not the test that called it; the test goes on with the
// failure recorded.
void Dispose(IUnknown* object)
{
    ComPtr<IkfDisposable> disposable;
    ASSERT_EQ(object->QueryInterface(__uuidof(IkfDisposable), disposable.PutVoid()), S_OK);
    EXPECT_EQ(disposable->Dispose(), S_OK);
}

// Child id 5 is the last item and has no object, so the wrapper must answer for it through the
// list: no children, nothing next, and the list as its parent.
TEST_F(Wrapper, ASimpleChildWithoutAnObjectOfItsOwn)
{
    ElementPtr list = List(5);
    const ComPtr<IzpAccessible> child5 = Wrap(list->Accessible().Get(), 5);
    EXPECT_EQ(NameOf(child5.Get()), L"item 5");

    LONG count = -1;
    EXPECT_EQ(child5->get_AChildCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    ScopedVariant end;
    // CHILDID_SELF means the wrapped item itself. Behind the last item there is nothing, which is
    // told by VT_NULL with S_OK and not by an error.
    EXPECT_EQ(child5->Navigate(NAVDIR_NEXT, ScopedVariant::OfI4(CHILDID_SELF).Get(), end.Ptr()), S_OK);
    EXPECT_EQ(end.Type(), VT_NULL);
    ScopedVariant hit;
    // The point lies inside item 5, yet the answer is still VT_NULL.
    EXPECT_EQ(child5->HitTest(5, 105, hit.Ptr()), S_OK);
    EXPECT_EQ(hit.Type(), VT_NULL);

    ComPtr<IDispatch> parent;
    // The parent of a simple child is the object that holds it, not that object's parent.
    EXPECT_EQ(child5->get_Parent(parent.Put()), S_OK);
    EXPECT_EQ(NameOf(parent.Get()), L"List");

    // Whatever the argument, the simple child's own default action.
    Element* fifth = list->Children()[4].get();
    // Index 1 is child id 2, the one the first argument below would name if the argument counted.
    Element* second = list->Children()[1].get();
    for (const ScopedVariant& argument : {ScopedVariant::OfI4(2), ScopedVariant(), ScopedVariant::OfString(L"x")}) {
        EXPECT_EQ(child5->DoDefaultAction(argument.Get()), S_OK);
    }
    // One call for each of the three arguments, and none for the child that OfI4(2) names.
    EXPECT_EQ(fifth->Calls(Member::DoDefaultAction), 3);
    EXPECT_EQ(second->Calls(Member::DoDefaultAction), 0);
    Dispose(child5.Get());
}

// Runs each case with simple and with full children, as the limit and the index rules must not
// depend on the kind of child.
TEST_F(Wrapper, ChildrenByIndexWithinTheListAndTheMaximumChildCount)
{
    // Indexes count from 0, unlike child ids. A list above the limit counts as having no children
    // at all, it is not cut: with limit 3, five children give count 0 and no child at index 0,
    // while three children are all there.
    const struct {
        const char* label;
        LONG limit;
        int children;
        LONG index;
        const wchar_t* expected;  // null: no child
        LONG count;
    } cases[] = {
        {"first", -1, 3, 0, L"item 1", 3},
        {"last", -1, 3, 2, L"item 3", 3},
        {"before the first", -1, 3, -1, nullptr, 3},
        {"one past the last", -1, 3, 3, nullptr, 3},
        {"over the limit", 3, 5, 0, nullptr, 0},
        {"at the limit", 3, 3, 2, L"item 3", 3},
    };
    for (const bool simple : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (simple ? ", simple children" : ", full children"));
            // The switches hold for this round only and must be set before the wrapper is asked
            // for anything.
            const ScopedLegacySwitches limit(false, c.limit);
            ElementPtr list = List(c.children, simple);
            const ComPtr<IzpAccessible> wrapper = Wrap(list->Accessible().Get());
            ComPtr<IDispatch> child;
            // An index outside the list is no error: the result is S_OK and the null pointer alone
            // tells that there is no child.
            EXPECT_EQ(wrapper->get_AChild(c.index, child.Put()), S_OK);
            if (c.expected) {
                EXPECT_EQ(NameOf(child.Get()), c.expected);
            } else {
                EXPECT_FALSE(child);
            }
            LONG count = -1;
            EXPECT_EQ(wrapper->get_AChildCount(&count), S_OK);
            EXPECT_EQ(count, c.count);
            Dispose(wrapper.Get());
        }
    }
}

// Checks lifetime through the module's lock count, which rises by one for each wrapper that is
// alive.
TEST_F(Wrapper, EveryRequestMakesANewWrapperKeptUntilDispose)
{
    ElementPtr list = List(2, false);
    const ComPtr<IzpAccessible> wrapper = Wrap(list->Accessible().Get());
    // The kit's own objects of the children, made before counting.
    for (const ElementPtr& child : list->Children()) child->Accessible();
    // Taken after the list's wrapper and the kit's objects exist, so that a later difference comes
    // from child wrappers alone.
    const LONG before = BaseKF::ModuleLockCount();
    {
        ComPtr<IDispatch> first, second;
        ASSERT_EQ(wrapper->get_AChild(0, first.Put()), S_OK);
        ASSERT_EQ(wrapper->get_AChild(0, second.Put()), S_OK);
        ASSERT_TRUE(first && second);
        // Two requests for index 0 give two COM identities with the same content; nothing is
        // looked up in a cache.
        EXPECT_FALSE(BaseKF::SameObject(first.Get(), second.Get()));
        EXPECT_EQ(NameOf(first.Get()), L"item 1");
        EXPECT_EQ(NameOf(second.Get()), L"item 1");
    }
    // Both stay alive with the wrapper that made them, until it is disposed.
    EXPECT_EQ(BaseKF::ModuleLockCount(), before + 2);
    // The test's own references ended with the block above, so the parent held the last ones and
    // Dispose must let them go.
    Dispose(wrapper.Get());
    EXPECT_EQ(BaseKF::ModuleLockCount(), before);
}

// The wrapper hands out one location object, and that object asks the element at each read instead
// of keeping numbers.
TEST_F(Wrapper, TheLocationIsKeptAndFollowsTheElement)
{
    ElementPtr list = List(2);
    const ComPtr<IzpAccessible> wrapper = Wrap(list->Accessible().Get(), 2);
    ComPtr<IzpLocation> first, second;
    ASSERT_EQ(wrapper->get_Location(first.Put()), S_OK);
    ASSERT_EQ(wrapper->get_Location(second.Put()), S_OK);
    // Compares plain pointers: the second request must return the very same object.
    EXPECT_EQ(first.Get(), second.Get());
    LONG left = 0, top = 0, width = 0, height = 0;
    EXPECT_EQ(first->get_SLeft(&left), S_OK);
    EXPECT_EQ(first->get_STop(&top), S_OK);
    EXPECT_EQ(first->get_Width(&width), S_OK);
    EXPECT_EQ(first->get_Height(&height), S_OK);
    // Child 2 of the list: left 2, top 20 * 2 = 40, width 100, height 18.
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{2, 40, 100, 18}));
    // The element moves after the location object was handed out; a stored copy would still say 2.
    list->Children()[1]->location = Location{77, 40, 100, 18};
    EXPECT_EQ(first->get_SLeft(&left), S_OK);
    EXPECT_EQ(left, 77);
    // A fault during the read gives 0 with S_OK. The earlier 77 in left shows that the 0 is really
    // written.
    list->Children()[1]->Inject(Member::Location, Fault::AccessViolation);
    EXPECT_EQ(first->get_SLeft(&left), S_OK);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(first->get_SLeft(nullptr), E_INVALIDARG);
    EXPECT_EQ(wrapper->get_Location(nullptr), E_INVALIDARG);
    Dispose(wrapper.Get());
}

// The role has a fixed English text, while the state text comes from the system and follows its
// language.
TEST_F(Wrapper, RoleIsEnglishAndStateIsTheSystemsTextOfEachBit)
{
    ElementPtr button = Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK");
    const ComPtr<IzpAccessible> wrapper = Wrap(button->Accessible().Get());
    UniqueBstr text;
    EXPECT_EQ(wrapper->get_Role(text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"push button");
    button->roleText = L"My-Role";
    EXPECT_EQ(wrapper->get_Role(text.Put()), S_OK);
    // A role given as text is cut at the hyphen, so "My-Role" becomes "My".
    EXPECT_EQ(text.Str(), L"My");

    // With no state bit set the text is empty, not a word for a normal state.
    EXPECT_EQ(wrapper->get_State(text.Put()), S_OK);
    EXPECT_EQ(text.Str(), L"");
    button->state = STATE_SYSTEM_PRESSED | STATE_SYSTEM_FOCUSABLE;
    // Asks the system for the expected words, so the test holds on a Windows of any language.
    // GetStateTextW returns the length without the ending null.
    auto stateText = [](DWORD bit) {
        wchar_t buffer[260] = {};
        return std::wstring(buffer, GetStateTextW(bit, buffer, 260));
    };
    EXPECT_EQ(wrapper->get_State(text.Put()), S_OK);
    // The lower bit comes first (PRESSED is 0x8, FOCUSABLE 0x100000), with a line break between
    // the texts and none at the end.
    EXPECT_EQ(text.Str(), stateText(STATE_SYSTEM_PRESSED) + L"\r\n" + stateText(STATE_SYSTEM_FOCUSABLE));
    // Makes sure the comparison above was about real words and not two empty texts.
    EXPECT_FALSE(stateText(STATE_SYSTEM_PRESSED).empty());
}

TEST_F(Wrapper, NullOutPointersAreRefusedBeforeOrAfterTheProviderIsCalled)
{
    using Read = std::function<HRESULT(IzpAccessible*)>;
    // Two patterns: a row with calls 1 reaches the provider first and then returns E_POINTER, a
    // row with calls 0 is mostly refused at once with E_INVALIDARG. Parent mixes them, with
    // E_POINTER and no call. HelpFile and HelpTopic share one provider member, and AChild is
    // counted by the child count it would ask for.
    const struct {
        const char* label;
        Read read;
        Member member;
        HRESULT result;
        long calls;
    } cases[] = {
        {"AName", [](IzpAccessible* w) { return w->get_AName(nullptr); }, Member::Name, E_POINTER, 1},
        {"Value", [](IzpAccessible* w) { return w->get_Value(nullptr); }, Member::Value, E_POINTER, 1},
        {"Description", [](IzpAccessible* w) { return w->get_Description(nullptr); }, Member::Description, E_POINTER, 1},
        {"Help", [](IzpAccessible* w) { return w->get_Help(nullptr); }, Member::Help, E_POINTER, 1},
        {"DefaultAction", [](IzpAccessible* w) { return w->get_DefaultAction(nullptr); }, Member::DefaultAction, E_POINTER, 1},
        {"Role", [](IzpAccessible* w) { return w->get_Role(nullptr); }, Member::Role, E_POINTER, 1},
        {"State", [](IzpAccessible* w) { return w->get_State(nullptr); }, Member::State, E_POINTER, 1},
        {"Focus", [](IzpAccessible* w) { return w->get_Focus(nullptr); }, Member::Focus, E_POINTER, 1},
        {"KeyboardShortcut", [](IzpAccessible* w) { return w->get_KeyboardShortcut(nullptr); }, Member::KeyboardShortcut, E_INVALIDARG, 0},
        {"HelpFile", [](IzpAccessible* w) { return w->get_HelpFile(nullptr); }, Member::HelpTopic, E_INVALIDARG, 0},
        {"HelpTopic", [](IzpAccessible* w) { return w->get_HelpTopic(nullptr); }, Member::HelpTopic, E_INVALIDARG, 0},
        {"AChildCount", [](IzpAccessible* w) { return w->get_AChildCount(nullptr); }, Member::ChildCount, E_INVALIDARG, 0},
        {"Selection", [](IzpAccessible* w) { return w->get_Selection(nullptr); }, Member::Selection, E_INVALIDARG, 0},
        {"AChild", [](IzpAccessible* w) { return w->get_AChild(0, nullptr); }, Member::ChildCount, E_INVALIDARG, 0},
        {"Parent", [](IzpAccessible* w) { return w->get_Parent(nullptr); }, Member::Parent, E_POINTER, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new list for each row, so its call counters start at zero and no row sees the calls of
        // another.
        ElementPtr list = List(2);
        list->name = L"List";
        list->value = L"v";
        const ComPtr<IzpAccessible> wrapper = Wrap(list->Accessible().Get());
        EXPECT_EQ(c.read(wrapper.Get()), c.result);
        // This count tells whether the pointer was checked before or after the provider was
        // called; the result alone would not.
        EXPECT_EQ(list->Calls(c.member), c.calls);
        Dispose(wrapper.Get());
    }
}

// A wrapper can be made around nothing. Its reads then succeed with empty values, and its setter
// and action succeed without doing anything.
TEST_F(Wrapper, WithoutAnAccessibleObjectReadsAreEmpty)
{
    const ComPtr<IzpAccessible> wrapper = Wrap(nullptr);
    UniqueBstr text = UniqueBstr::From(L"marker");
    EXPECT_EQ(wrapper->get_AName(text.Put()), S_OK);
    EXPECT_FALSE(text);
    // Starts at 7 so that the 0 below must have been written by the call.
    LONG number = 7;
    EXPECT_EQ(wrapper->get_HelpTopic(&number), S_OK);
    EXPECT_EQ(number, 0);
    ComPtr<IDispatch> object;
    EXPECT_EQ(wrapper->get_Parent(object.Put()), S_OK);
    EXPECT_FALSE(object);
    ScopedVariant selection;
    EXPECT_EQ(wrapper->get_Selection(selection.Ptr()), S_OK);
    // VT_NULL, the same answer as for a provider whose selection call fails; an object with
    // nothing selected gives VT_EMPTY.
    EXPECT_EQ(selection.Type(), VT_NULL);
    EXPECT_EQ(wrapper->put_AName(nullptr), S_OK);
    EXPECT_EQ(wrapper->DoDefaultAction(ScopedVariant().Get()), S_OK);
}

ScopedVariant SelectionOf(IzpAccessible* wrapper)
{
    ScopedVariant selection;
    EXPECT_EQ(wrapper->get_Selection(selection.Ptr()), S_OK);
    return selection;
}

// The type of the answer depends on the number of selected children: VT_EMPTY for none, the
// child's wrapper for one, a collection for several. The list mixes simple and full children
// because a provider names the first by id and the second by object.
TEST_F(Wrapper, SelectionsOfNoneOneAndSeveralChildren)
{
    ElementPtr list = List(0);
    list->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"simple"));
    list->Add(Element::Object(ROLE_SYSTEM_LISTITEM, L"object"));
    list->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"other"));
    const ComPtr<IzpAccessible> wrapper = Wrap(list->Accessible().Get());

    // Nothing selected is VT_EMPTY, and a failing provider just below is VT_NULL; in both cases
    // the call itself returns S_OK.
    EXPECT_EQ(SelectionOf(wrapper.Get()).Type(), VT_EMPTY);
    list->Inject(Member::Selection, Fault::FailCode, E_FAIL);
    EXPECT_EQ(SelectionOf(wrapper.Get()).Type(), VT_NULL);
    list->ClearFaults();

    for (size_t selected : {size_t(0), size_t(1)}) {
        SCOPED_TRACE(selected == 0 ? "a simple child" : "a full child");
        // Clears the choice of the previous round, or the second round would have two selected
        // children and get a collection.
        for (const auto& child : list->Children()) child->state = 0;
        list->Children()[selected]->state = STATE_SYSTEM_SELECTED;
        ScopedVariant one = SelectionOf(wrapper.Get());
        ASSERT_EQ(one.Type(), VT_DISPATCH);
        // A simple child also arrives as a wrapper object and not as its bare id.
        EXPECT_EQ(NameOf(one.Get().pdispVal), selected == 0 ? L"simple" : L"object");
    }

    for (const auto& child : list->Children()) child->state = STATE_SYSTEM_SELECTED;
    ScopedVariant several = SelectionOf(wrapper.Get());
    ASSERT_EQ(several.Type(), VT_DISPATCH);
    // Borrowed from several, which must stay alive as long as collection is used.
    IDispatch* collection = several.Get().pdispVal;
    EXPECT_EQ(zpTest::Get(collection, L"Count").Get().lVal, 3);
    // Items count from 0, so 1 is the second child. The name is written "item" here and "Item"
    // below, and both must be found.
    EXPECT_EQ(NameOf(zpTest::GetObject(collection, L"item", {ScopedVariant::OfI4(1)}).Get()), L"object");
    HRESULT hr = S_OK;
    // Index 3 is one past the last of three items and raises an exception, unlike get_AChild,
    // which gives null for such an index.
    zpTest::Call(collection, L"Item", DISPATCH_PROPERTYGET, {ScopedVariant::OfI4(3)}, hr);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    // The name under which scripts ask for the enumerator behind a for-each loop.
    ScopedVariant enumerated = zpTest::Get(collection, L"_NewEnum");
    ASSERT_EQ(enumerated.Type(), VT_UNKNOWN);
    const ComPtr<IEnumVARIANT> items = ComPtr<IUnknown>(enumerated.Get().punkVal).As<IEnumVARIANT>();
    ASSERT_TRUE(items);
    std::vector<std::wstring> names;
    ScopedVariant item;
    ULONG fetched = 0;
    while (items->Next(1, item.Receive(), &fetched) == S_OK && fetched == 1) names.push_back(NameOf(item.Get().pdispVal));
    // The enumerator gives the children in list order and turns simple ones into wrappers as well.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"simple", L"object", L"other"}));
    Dispose(wrapper.Get());
    // The variant still holds the collection, but disposing the wrapper has emptied it, so Count
    // answers 0 instead of failing.
    EXPECT_EQ(zpTest::Get(collection, L"Count").Get().lVal, 0);
}

// Goes from no focus to a focused child to the focused list itself, with the same wrapper
// throughout.
TEST_F(Wrapper, FocusGivesAWrapperOfTheFocusedChild)
{
    ElementPtr list = List(3);
    const ComPtr<IzpAccessible> wrapper = Wrap(list->Accessible().Get());
    ComPtr<IDispatch> focus;
    EXPECT_EQ(wrapper->get_Focus(focus.Put()), S_OK);
    // No focus is S_OK with a null pointer.
    EXPECT_FALSE(focus);
    list->Children()[2]->state = STATE_SYSTEM_FOCUSED;
    EXPECT_EQ(wrapper->get_Focus(focus.Put()), S_OK);
    EXPECT_EQ(NameOf(focus.Get()), L"item 3");
    // Item 3 keeps its focused state as well, so this also shows that the list's own focus comes
    // before a child's.
    list->state = STATE_SYSTEM_FOCUSED;
    EXPECT_EQ(wrapper->get_Focus(focus.Put()), S_OK);
    EXPECT_EQ(NameOf(focus.Get()), L"List");
    Dispose(wrapper.Get());
}

// The child id in the argument is taken as counted from the list, not from the wrapped item.
TEST_F(Wrapper, SelectActsOnTheAccessibleObjectWithTheArgumentAsGiven)
{
    ElementPtr list = List(3);
    const ComPtr<IzpAccessible> second = Wrap(list->Accessible().Get(), 2);
    // The wrapper stands for item 2, yet the argument 3 selects item 3.
    EXPECT_EQ(second->Select(SELFLAG_TAKEFOCUS, ScopedVariant::OfI4(3).Get()), S_OK);
    EXPECT_TRUE(list->Children()[2]->state & STATE_SYSTEM_FOCUSED);
    // Without an argument: the wrapper's own element.
    ScopedVariant omitted;
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how COM automation passes an optional argument that
    // the caller left out.
    omitted.Ptr()->vt = VT_ERROR;
    omitted.Ptr()->scode = DISP_E_PARAMNOTFOUND;
    EXPECT_EQ(second->Select(SELFLAG_TAKEFOCUS, omitted.Get()), S_OK);
    EXPECT_TRUE(list->Children()[1]->state & STATE_SYSTEM_FOCUSED);
    // The focus has moved from item 3 to item 2, it was not merely added.
    EXPECT_FALSE(list->Children()[2]->state & STATE_SYSTEM_FOCUSED);
    // A provider that refuses is not reported.
    list->Children()[0]->Inject(Member::Select, Fault::FailCode, E_INVALIDARG);
    EXPECT_EQ(second->Select(SELFLAG_TAKEFOCUS, ScopedVariant::OfI4(1).Get()), S_OK);
    // Since the result is S_OK either way, only the counter proves that the refused call reached
    // the provider.
    EXPECT_EQ(list->Children()[0]->Calls(Member::Select), 1);
}

// These two members do not wrap what they get: a full child comes back as the provider's own
// object, a simple one as its id.
TEST_F(Wrapper, NavigateAndHitTestHandBackTheProvidersAnswer)
{
    ElementPtr list = List(0);
    // Becomes child id 1 and covers y 20 to 38; the simple one below becomes id 2 and covers y 40
    // to 58.
    Element* full = list->Add(Element::Object(ROLE_SYSTEM_LISTITEM, L"object"));
    full->location = Location{2, 20, 100, 18};
    Element* simple = list->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"simple"));
    simple->location = Location{2, 40, 100, 18};
    const ComPtr<IzpAccessible> wrapper = Wrap(list->Accessible().Get());

    ScopedVariant answer;
    EXPECT_EQ(wrapper->Navigate(NAVDIR_FIRSTCHILD, ScopedVariant::OfI4(CHILDID_SELF).Get(), answer.Ptr()), S_OK);
    ASSERT_EQ(answer.Type(), VT_DISPATCH);
    // Identity with the kit's object shows that no wrapper was put in between.
    EXPECT_TRUE(BaseKF::SameObject(answer.Get().pdispVal, full->Accessible().Get()));
    EXPECT_EQ(wrapper->Navigate(NAVDIR_LASTCHILD, ScopedVariant::OfI4(CHILDID_SELF).Get(), answer.Receive()), S_OK);
    ASSERT_EQ(answer.Type(), VT_I4);
    EXPECT_EQ(answer.Get().lVal, 2);
    // The provider's result comes back as it is.
    EXPECT_EQ(wrapper->Navigate(NAVDIR_NEXT, ScopedVariant::OfString(L"bad").Get(), answer.Receive()), E_INVALIDARG);

    // y 45 falls on the simple child, so the answer is its id 2; y 25 further down falls on the
    // full one and gives an object.
    EXPECT_EQ(wrapper->HitTest(10, 45, answer.Receive()), S_OK);
    ASSERT_EQ(answer.Type(), VT_I4);
    EXPECT_EQ(answer.Get().lVal, 2);
    EXPECT_EQ(wrapper->HitTest(10, 25, answer.Receive()), S_OK);
    ASSERT_EQ(answer.Type(), VT_DISPATCH);
    EXPECT_TRUE(BaseKF::SameObject(answer.Get().pdispVal, full->Accessible().Get()));
    // A point outside the list keeps the provider's S_FALSE, which a plain success test would not
    // tell from S_OK.
    EXPECT_EQ(wrapper->HitTest(900, 900, answer.Receive()), S_FALSE);
    EXPECT_EQ(wrapper->HitTest(1, 1, nullptr), E_POINTER);
}

// Unlike Select, which hides a refusal, the setters pass the provider's code on.
TEST_F(Wrapper, SettersReturnTheProvidersResult)
{
    ElementPtr list = List(2);
    const ComPtr<IzpAccessible> wrapper = Wrap(list->Accessible().Get(), 1);
    const UniqueBstr text = UniqueBstr::From(L"new");
    EXPECT_EQ(wrapper->put_Value(text.Get()), S_OK);
    // The wrapper was made for child id 1, which is index 0 in the kit's list.
    EXPECT_EQ(list->Children()[0]->value, std::wstring(L"new"));
    // No fault is injected here: this is the kit's normal answer to setting a name, and it comes
    // through unchanged.
    EXPECT_EQ(wrapper->put_AName(text.Get()), DISP_E_MEMBERNOTFOUND);
    list->Children()[0]->Inject(Member::PutValue, Fault::FailCode, E_ACCESSDENIED);
    EXPECT_EQ(wrapper->put_Value(text.Get()), E_ACCESSDENIED);
}

// Each member against a provider that writes through a null pointer inside the call it makes:
// the member gives what a failing call gives, and works again once the provider is healed.
TEST_F(Wrapper, AFaultingProviderGivesWhatAFailingCallGives)
{
    using Check = std::function<void(IzpAccessible*, bool faulted)>;
    // Builds the check for a member that reads a text: S_OK in both phases, and an empty text
    // while the fault is in place.
    auto text = [](HRESULT (STDMETHODCALLTYPE IzpAccessible::*member)(BSTR*), const wchar_t* healthy) {
        return Check([member, healthy](IzpAccessible* w, bool faulted) {
            UniqueBstr value;
            EXPECT_EQ((w->*member)(value.Put()), S_OK);
            EXPECT_EQ(value.Str(), faulted ? L"" : healthy);
        });
    };
    auto object = [](HRESULT (STDMETHODCALLTYPE IzpAccessible::*member)(IDispatch**), const wchar_t* healthy) {
        return Check([member, healthy](IzpAccessible* w, bool faulted) {
            ComPtr<IDispatch> found;
            EXPECT_EQ((w->*member)(found.Put()), S_OK);
            EXPECT_EQ(NameOf(found.Get()), faulted ? L"<none>" : healthy);
        });
    };
    // Most reads hide the fault behind S_OK and an empty value. Navigate, HitTest and put Value
    // hand on the provider's result, so there it becomes E_FAIL.
    const struct {
        const char* label;
        Member member;
        bool onChild;  // the fault sits in the first child (the element is child 1), else the list
        LONG childId;
        Check check;
    } cases[] = {
        {"AName", Member::Name, true, 1, text(&IzpAccessible::get_AName, L"item 1")},
        {"Value", Member::Value, true, 1, text(&IzpAccessible::get_Value, L"v")},
        {"DefaultAction", Member::DefaultAction, true, 1, text(&IzpAccessible::get_DefaultAction, L"Double click")},
        {"Role", Member::Role, true, 1, text(&IzpAccessible::get_Role, L"list item")},
        {"State", Member::State, true, 1, text(&IzpAccessible::get_State, L"")},
        {"Parent", Member::Parent, false, 0, object(&IzpAccessible::get_Parent, L"Pane")},
        {"Focus", Member::Focus, false, 0, object(&IzpAccessible::get_Focus, L"List")},
        {"AChild", Member::ChildCount, false, 0, Check([](IzpAccessible* w, bool faulted) {
             ComPtr<IDispatch> child;
             // The fault sits in the child count, so losing the count also loses the child,
             // although the child itself is healthy.
             EXPECT_EQ(w->get_AChild(0, child.Put()), S_OK);
             EXPECT_EQ(NameOf(child.Get()), faulted ? L"<none>" : L"item 1");
         })},
        {"AChildCount", Member::ChildCount, false, 0, Check([](IzpAccessible* w, bool faulted) {
             LONG count = -1;
             EXPECT_EQ(w->get_AChildCount(&count), S_OK);
             EXPECT_EQ(count, faulted ? 0 : 2);
         })},
        {"Selection", Member::Selection, false, 0, Check([](IzpAccessible* w, bool faulted) {
             ScopedVariant selection;
             EXPECT_EQ(w->get_Selection(selection.Ptr()), S_OK);
             // VT_NULL marks the failed call; once healed, VT_EMPTY says that nothing is selected.
             EXPECT_EQ(selection.Type(), faulted ? VT_NULL : VT_EMPTY);
         })},
        {"Navigate", Member::Navigate, false, 0, Check([](IzpAccessible* w, bool faulted) {
             ScopedVariant end;
             EXPECT_EQ(w->Navigate(NAVDIR_FIRSTCHILD, ScopedVariant::OfI4(0).Get(), end.Ptr()), faulted ? E_FAIL : S_OK);
             // The list's children are simple, so the first one comes back as an id, hence VT_I4.
             EXPECT_EQ(end.Type(), faulted ? VT_EMPTY : VT_I4);
         })},
        {"HitTest", Member::HitTest, false, 0, Check([](IzpAccessible* w, bool faulted) {
             ScopedVariant hit;
             // The point lies inside item 1, which spans x 2 to 102 and y 20 to 38.
             EXPECT_EQ(w->HitTest(5, 25, hit.Ptr()), faulted ? E_FAIL : S_OK);
         })},
        {"put Value", Member::PutValue, true, 1, Check([](IzpAccessible* w, bool faulted) {
             EXPECT_EQ(w->put_Value(UniqueBstr::From(L"v").Get()), faulted ? E_FAIL : S_OK);
         })},
        {"DoDefaultAction", Member::DoDefaultAction, true, 1, Check([](IzpAccessible* w, bool) {
             // The result is S_OK with and without the fault, so the phase is ignored; the call
             // counter in the loop below does the proving.
             EXPECT_EQ(w->DoDefaultAction(ScopedVariant().Get()), S_OK);
         })},
        {"Select", Member::Select, true, 1, Check([](IzpAccessible* w, bool) {
             EXPECT_EQ(w->Select(SELFLAG_TAKEFOCUS, ScopedVariant::OfI4(1).Get()), S_OK);
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr pane = Element::Object(ROLE_SYSTEM_PANE, L"Pane");
        // The pane owns the list and the pointer is only borrowed, so pane has to live until the
        // end of the round. It also serves as the parent that the Parent row expects.
        Element* list = pane->Add(List(2));
        // Gives the Focus row its healthy answer "List".
        list->state = STATE_SYSTEM_FOCUSED;
        list->Children()[0]->value = L"v";
        const ComPtr<IzpAccessible> wrapper = Wrap(list->Accessible().Get(), c.childId);
        Element* target = c.onChild ? list->Children()[0].get() : list;
        // Injected after the wrapper was made, so that the fault strikes the member under test and
        // not the making of the wrapper.
        target->Inject(c.member, Fault::AccessViolation);
        c.check(wrapper.Get(), true);
        // Shows that the faulting member was really called. Rows whose two phases look alike, such
        // as State with its empty text, would otherwise pass without touching it.
        EXPECT_GT(target->Calls(c.member), 0);
        target->ClearFaults();
        // The same wrapper is used again, so a fault must not leave it in a broken state.
        c.check(wrapper.Get(), false);
        Dispose(wrapper.Get());
    }
}

}  // namespace
