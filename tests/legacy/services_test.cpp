// Tests the legacy accessibility services on the provider kit: English role texts, item names,
// signatures (identity bytes or location), monikers (window roots, parent chains, elements
// that are their own parent), parent elements, child lists (endless enumerators, the maximum
// child count on both paths, the listing thread, entries usable on the calling thread), the
// window of an accessible object (the second try on the window's thread), the accessible
// objects of windows, the window class patterns with window acceptance, and providers that
// fault inside each call. Not tested here: the switch parser (plug-in settings tests).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/global_interface_table.h"
#include "base/thread_calls/window_thread_call.h"
#include "fixtures/element.h"
#include "fixtures/fixture_window.h"
#include "legacy/msaa_services.h"
#include "legacy/window_acceptance.h"
#include "msaa/guarded_reads.h"
#include "plugin/frame/app_hook_module.h"
#include "tests/legacy/legacy_test_support.h"

using namespace zpMSAA;

namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::ChildrenVia;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::FixtureWindow;
using zpFixtures::Location;
using zpFixtures::Member;
using zpFixtures::WindowLayout;
using zpTest::DirectTest;
using zpTest::EngineTest;
using zpTest::PausedWindow;
using zpTest::ScopedLegacySwitches;
using zpMSAAHook::MSAAServices;

// Keeps the low 32 bits of the handle and reads them as a signed number: 0x12340 gives 74560, and
// 0x80001234 gives -2147478988. On 64-bit builds the upper half is dropped.
std::wstring Decimal(const void* handle)
{
    return std::to_wstring(static_cast<long long>(static_cast<LONG>(reinterpret_cast<LONG_PTR>(handle))));
}

// The instance is read from the module at the time of the call, so a test that compares the result
// with a fixed handle must attach that handle first.
std::wstring MonikerRoot(HWND window)
{
    return L"NativeMSAA!" + Decimal(zpOpenAppHook::Module().Instance()) + L"!W" + Decimal(window) + L"!";
}

// The default location is part of many expected texts below, as "R10,20,75,23,". Changing it here
// breaks those literals.
ElementPtr Button(const wchar_t* name, Location where = {10, 20, 75, 23})
{
    ElementPtr button = Element::Object(ROLE_SYSTEM_PUSHBUTTON, std::wstring(name));
    button->location = where;
    return button;
}

// A list of n children named "item 1" … "item n", full objects or simple elements.
ElementPtr List(int n, bool simple = false)
{
    // The list has a location but its children get none, so the signature of such a child starts
    // with "R0,0,0,0" unless a test sets a location itself.
    ElementPtr list = Element::Object(ROLE_SYSTEM_LIST, L"List");
    list->location = Location{0, 0, 200, 400};
    for (int i = 1; i <= n; ++i) {
        const std::wstring name = L"item " + std::to_wstring(i);
        list->Add(simple ? Element::Simple(ROLE_SYSTEM_LISTITEM, name) : Element::Object(ROLE_SYSTEM_LISTITEM, name));
    }
    return list;
}

// The client object a window serves, fetched as the engine's thread sees it.
ComPtr<IAccessible> ClientOf(const FixtureWindow& window)
{
    return MSAAServices().AccessibleFromWindow(window.Hwnd(), OBJID_CLIENT).As<IAccessible>();
}

// ---- Names ------------------------------------------------------------------------------------

using Names = DirectTest;

// A numeric role is looked up in the table of English texts, and one outside it gives an empty
// text. A text role is cut at the first character that is not a letter, digit, space or
// underscore: "My-Role" gives "My", and "-x" gives nothing because it is cut at once.
TEST_F(Names, RoleTextsAreEnglishForNumbersAndTheLeadingRunOfAText)
{
    const struct {
        const char* label;
        LONG role;
        // When set, this text stands in for the number as the element's role; the role number
        // beside it is then 0.
        std::optional<std::wstring> roleText;
        const wchar_t* expected;
    } cases[] = {
        {"push button", ROLE_SYSTEM_PUSHBUTTON, std::nullopt, L"push button"},
        {"first of the table", ROLE_SYSTEM_TITLEBAR, std::nullopt, L"title bar"},
        {"last of the table", ROLE_SYSTEM_OUTLINEBUTTON, std::nullopt, L"outline button"},
        {"page tab list", ROLE_SYSTEM_PAGETABLIST, std::nullopt, L"page tab list"},
        {"65, outside the table", 65, std::nullopt, L""},
        {"0", 0, std::nullopt, L""},
        {"a text role", 0, L"My-Role", L"My"},
        {"letters, digits, spaces, underscores", 0, L"big_list 2", L"big_list 2"},
        {"a text that starts otherwise", 0, L"-x", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr e = Element::Object(c.role);
        e->roleText = c.roleText;
        EXPECT_EQ(MSAAServices().GetRoleText(CHILDID_SELF, e->Accessible().Get()).Str(), c.expected);
    }
}

// The name follows an abbreviation of the role, or the role text where there is none
// ("list_Fruit"). Without a name, the role text alone is used, with underscores for spaces.
// Cleaning drops a leading digit and turns a run of other characters into one underscore, so "3D
// view+mode" on a check button becomes "cb_D_view_mode".
TEST_F(Names, ItemNamesJoinTheRoleAbbreviationAndTheName)
{
    const struct {
        const char* label;
        LONG role;
        std::optional<std::wstring> roleText;
        std::optional<std::wstring> name;
        const wchar_t* plain;
        const wchar_t* withRole;
    } cases[] = {
        {"named push button", ROLE_SYSTEM_PUSHBUTTON, std::nullopt, L"OK", L"btn_OK", L"btn_OK,push button"},
        {"nameless push button", ROLE_SYSTEM_PUSHBUTTON, std::nullopt, std::nullopt, L"push_button", L"push_button,push button"},
        {"role 65 without name", 65, std::nullopt, std::nullopt, L"Item", L"Item,"},
        {"a lone underscore stays", 65, std::nullopt, L"_", L"_", L"_,"},
        {"name cleaned", ROLE_SYSTEM_CHECKBUTTON, std::nullopt, L"3D  view+mode", L"cb_D_view_mode", L"cb_D_view_mode,check box"},
        {"unknown abbreviation", ROLE_SYSTEM_LIST, std::nullopt, L"Fruit", L"list_Fruit", L"list_Fruit,list"},
        {"window has no abbreviation", ROLE_SYSTEM_WINDOW, std::nullopt, L"Main", L"Main", L"Main,window"},
        {"text role", 0, L"My-Role", L"Go", L"My_Go", L"My_Go,My"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr e = Element::Object(c.role, c.name);
        e->roleText = c.roleText;
        EXPECT_EQ(MSAAServices().MakeItemName(e->Accessible().Get(), CHILDID_SELF, false).Str(), c.plain);
        // The longer form is the plain one, a comma and the role text. The comma stays even when
        // the role text is empty, as in "Item,".
        EXPECT_EQ(MSAAServices().MakeItemName(e->Accessible().Get(), CHILDID_SELF, true).Str(), c.withRole);
    }
    // Checked on the raw pointer, because a null object must give a null string and not merely an
    // empty one.
    EXPECT_EQ(MSAAServices().MakeItemName(nullptr, CHILDID_SELF, true).Get(), nullptr);
}

// Identity bytes win over the location when there are any. They are written as two upper-case hex
// digits each, so 01, AB and 5F become "01AB5F", without the leading R of a location. A location
// that cannot be had counts as four zeros.
TEST_F(Names, SignaturesAreIdentityBytesOrTheLocationThenTheItemName)
{
    const struct {
        const char* label;
        // An absent value and an empty vector are separate cases: the first gives no identity, the
        // second an identity of no bytes. Both must fall back to the location.
        std::optional<std::vector<BYTE>> identity;
        std::optional<Location> location;
        const wchar_t* expected;
    } cases[] = {
        {"location", std::nullopt, Location{10, 20, 75, 23}, L"R10,20,75,23,btn_OK,push button"},
        {"negative location", std::nullopt, Location{-5, -7, 1, 2}, L"R-5,-7,1,2,btn_OK,push button"},
        {"identity bytes", std::vector<BYTE>{0x01, 0xAB, 0x5F}, Location{10, 20, 75, 23}, L"01AB5F,btn_OK,push button"},
        {"no identity bytes", std::vector<BYTE>{}, Location{10, 20, 75, 23}, L"R10,20,75,23,btn_OK,push button"},
        {"no location", std::nullopt, std::nullopt, L"R0,0,0,0,btn_OK,push button"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr button = Button(L"OK");
        button->identity = c.identity;
        button->location = c.location;
        EXPECT_EQ(MSAAServices().GetSignature(button->Accessible().Get(), CHILDID_SELF).Str(), c.expected);
    }
}

TEST_F(Names, SimpleChildrenAreNamedThroughTheirParent)
{
    ElementPtr list = List(3, true);
    // Child ids count from 1, so the element at index 1 is the child with id 2 that is asked for
    // below. Its role text "list item" and its name "item 2" join to "list_item_item_2".
    list->Children()[1]->location = Location{2, 22, 100, 20};
    EXPECT_EQ(MSAAServices().GetSignature(list->Accessible().Get(), 2).Str(), L"R2,22,100,20,list_item_item_2,list item");
}

// A window object (answering its window) with a client area and, in it, a list with an OK
// button and a simple child.
struct WindowTree {
    // This pointer holds the whole tree. The raw pointers below refer to elements added under it,
    // so they are good only as long as the tree is.
    ElementPtr window = Element::Object(ROLE_SYSTEM_WINDOW, L"Main");
    Element* client = nullptr;
    Element* list = nullptr;
    Element* button = nullptr;

    // The handle is only what the window element reports as its window. It need not name a real
    // one: the tests pass made-up numbers and null.
    explicit WindowTree(HWND handle)
    {
        window->oleWindow = handle;
        window->location = Location{0, 0, 400, 300};
        client = window->Add(Element::Object(ROLE_SYSTEM_CLIENT, L"Main"));
        client->location = Location{4, 24, 392, 272};
        list = client->Add(List(2, true));
        button = client->Add(Button(L"OK"));
    }
};

// A moniker starts with the root of the window object and adds one signature, closed by an
// exclamation mark, for each element on the way down.
TEST_F(Names, MonikersRunFromTheWindowObjectDownTheParentChain)
{
    // The plug-in's instance handle, as the DLL's attach records it.
    zpOpenAppHook::Module().Attach(GetModuleHandleW(nullptr));
    const HWND handle = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x00012340));
    WindowTree tree(handle);
    const std::wstring root = L"NativeMSAA!" + Decimal(GetModuleHandleW(nullptr)) + L"!W74560!";
    // Checks the helper against a literal that spells out 0x12340 as 74560. The expectations below
    // all start with this root, so nothing is gained by going on if it is wrong.
    ASSERT_EQ(root, MonikerRoot(handle));
    const std::wstring client = L"R4,24,392,272,cl_Main,client!";
    const std::wstring list = L"R0,0,200,400,list_List,list!";
    auto moniker = [](LONG childId, Element* e) { return MSAAServices().BuildMoniker(childId, e->Accessible().Get()).Str(); };

    // The window object adds no signature of its own: its moniker is the bare root.
    EXPECT_EQ(moniker(CHILDID_SELF, tree.window.get()), root);
    EXPECT_EQ(moniker(CHILDID_SELF, tree.client), root + client);
    EXPECT_EQ(moniker(CHILDID_SELF, tree.button), root + client + L"R10,20,75,23,btn_OK,push button!");
    // A simple child is reached by its id on the list, so the list's own signature comes before
    // it. The child has no location, hence the zeros.
    EXPECT_EQ(moniker(2, tree.list), root + client + list + L"R0,0,0,0,list_item_item_2,list item!");
}

TEST_F(Names, MonikerHandlesAreSignedDecimals)
{
    // The value passes through LONG first, so its top bit spreads into the upper half of a 64-bit
    // handle.
    const HWND handle = reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(0x80001234)));
    WindowTree tree(handle);
    const std::wstring moniker = MSAAServices().BuildMoniker(CHILDID_SELF, tree.window->Accessible().Get()).Str();
    // Only the window part is looked for. This test attaches no instance, so it makes no claim
    // about the number in front.
    EXPECT_NE(moniker.find(L"!W-2147478988!"), std::wstring::npos) << std::string(moniker.begin(), moniker.end());
}

// Neither tree contains an element that reports a window, so the monikers have no root and begin
// directly with a signature. The walk up must also end by itself when the parent is the element
// again.
TEST_F(Names, MonikersStopAtAnElementThatIsItsOwnParentOrAtTheTopmostReachable)
{
    ElementPtr top = Element::Object(ROLE_SYSTEM_PANE, L"Top");
    Element* child = top->Add(Button(L"OK"));
    EXPECT_EQ(MSAAServices().BuildMoniker(CHILDID_SELF, child->Accessible().Get()).Str(),
              L"R0,0,0,0,pane_Top,pane!R10,20,75,23,btn_OK,push button!");

    // The same element handed out as a new object on every request: its parent differs by
    // pointer, not by signature.
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "new object as parent" : "itself as parent");
        ElementPtr own = Button(L"Self");
        own->ownParent = true;
        own->freshObjects = fresh;
        ComPtr<IAccessible> parent;
        EXPECT_FALSE(MSAAServices().GetParentElement(own->Accessible().Get(), parent));
        EXPECT_FALSE(parent);
        // One signature and no more: the element is not repeated, although asking for its parent
        // succeeds each time.
        EXPECT_EQ(MSAAServices().BuildMoniker(CHILDID_SELF, own->Accessible().Get()).Str(), L"R10,20,75,23,btn_Self,push button!");
    }
}

TEST_F(Names, ParentElementsAreAcceptedWhenTheirSignatureDiffers)
{
    // With a null handle the window element has no window to report. It serves here only as the
    // top of a parent chain.
    WindowTree tree(nullptr);
    ComPtr<IAccessible> parent;
    ASSERT_TRUE(MSAAServices().GetParentElement(tree.button->Accessible().Get(), parent));
    // Compared by pointer: the parent handed out is the very object the client element gives for
    // itself.
    EXPECT_EQ(parent.Get(), tree.client->Accessible().Get());
    // The top element has no parent. Only the return value is checked, since the pointer went in
    // still holding the client from the call before.
    EXPECT_FALSE(MSAAServices().GetParentElement(tree.window->Accessible().Get(), parent));
}

// Each fault must read like a missing value: no name gives "push_button", no role drops the
// abbreviation and the role text, no location gives zeros, and no identity falls back to the
// location. A faulting parent ends the chain at the button, so the pane's signature is absent from
// that moniker.
TEST_F(Names, AFaultingProviderGivesTheNamesOfAFailingRead)
{
    const struct {
        const char* label;
        Member member;
        const wchar_t* signature;
        const wchar_t* moniker;
    } cases[] = {
        {"name", Member::Name, L"R10,20,75,23,push_button,push button", L"R0,0,0,0,pane_Top,pane!R10,20,75,23,push_button,push button!"},
        {"role", Member::Role, L"R10,20,75,23,OK,", L"R0,0,0,0,pane_Top,pane!R10,20,75,23,OK,!"},
        {"location", Member::Location, L"R0,0,0,0,btn_OK,push button", L"R0,0,0,0,pane_Top,pane!R0,0,0,0,btn_OK,push button!"},
        {"identity", Member::IdentityString, L"R10,20,75,23,btn_OK,push button", L"R0,0,0,0,pane_Top,pane!R10,20,75,23,btn_OK,push button!"},
        {"parent", Member::Parent, L"R10,20,75,23,btn_OK,push button", L"R10,20,75,23,btn_OK,push button!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr top = Element::Object(ROLE_SYSTEM_PANE, L"Top");
        Element* button = top->Add(Button(L"OK"));
        button->identity = std::vector<BYTE>{0x42};
        // Only the identity row keeps its identity. In the other rows it would replace the
        // location at the start of the signature, and a fault in the location would not show.
        if (c.member != Member::IdentityString) button->identity.reset();
        const ComPtr<IAccessible> object = button->Accessible();
        button->Inject(c.member, Fault::AccessViolation);
        EXPECT_EQ(MSAAServices().GetSignature(object.Get(), CHILDID_SELF).Str(), c.signature);
        EXPECT_EQ(MSAAServices().BuildMoniker(CHILDID_SELF, object.Get()).Str(), c.moniker);
        // Proves that the faulting member was really reached. This comes after both calls because
        // the parent matters only to the moniker.
        EXPECT_GT(button->Calls(c.member), 0);
        button->ClearFaults();
        // With the faults cleared the same object gives its full signature again, so a failed read
        // leaves no lasting mark. In the identity row the byte 0x42 now appears as "42".
        EXPECT_EQ(MSAAServices().GetSignature(object.Get(), CHILDID_SELF).Str(),
                  c.member == Member::IdentityString ? L"42,btn_OK,push button" : L"R10,20,75,23,btn_OK,push button");
    }
}

// ---- Child lists ------------------------------------------------------------------------------

using ChildLists = EngineTest;

// Starts from an empty vector on each call, so a size of 0 means that this listing gave nothing.
std::vector<ScopedVariant> ChildrenOf(IAccessible* object, HWND preferred)
{
    std::vector<ScopedVariant> children;
    MSAAServices().GetChildren(object, preferred, children);
    return children;
}

TEST_F(ChildLists, AnEnumeratorThatRepeatsOneChildYieldsItOnce)
{
    ElementPtr list = List(3);
    list->childrenVia = ChildrenVia::Enumerator;
    // The list has three children, but the enumerator never reports an end. The listing has to
    // stop on its own account, or this test would hang.
    list->endlessEnumerator = true;
    FixtureWindow window(WindowLayout{.client = list});
    const auto children = ChildrenOf(ClientOf(window).Get(), window.Hwnd());
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].Type(), VT_DISPATCH);
}

TEST_F(ChildLists, OnlyARepeatOfTheEntryJustBeforeEndsAnEnumeratorListing)
{
    const struct {
        const char* label;
        // Positions in the list's children, counted from 0, in the order the enumerator hands them
        // out: 0 is "item 1".
        std::vector<size_t> order;
        std::vector<std::wstring> names;
    } cases[] = {
        {"a later repeat is kept", {0, 1, 0, 2}, {L"item 1", L"item 2", L"item 1", L"item 3"}},
        {"a repeat of the one just before ends the listing", {0, 1, 1, 2}, {L"item 1", L"item 2"}},
    };
    // Each entry is compared with the one before it and not with the whole list. In 0, 1, 0, 2 no
    // neighbours are equal, so four entries come back. In 0, 1, 1, 2 the second 1 ends the
    // listing, and "item 3" is never reached.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr list = List(3);
        list->childrenVia = ChildrenVia::Enumerator;
        list->enumerationOrder = c.order;
        FixtureWindow window(WindowLayout{.client = list});
        std::vector<std::wstring> names;
        // The vector is a temporary that lives until the loop ends, so the object pointers in its
        // entries stay valid in the body.
        for (const ScopedVariant& entry : ChildrenOf(ClientOf(window).Get(), window.Hwnd())) {
            UniqueBstr name;
            MSAAGetName(ComPtr<IDispatch>(entry.Get().pdispVal).As<IAccessible>().Get(), CHILDID_SELF, name);
            names.push_back(name.Str());
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(ChildLists, TheMaximumChildCountEmptiesALongerListOnEitherPath)
{
    // The limit is 10, and 10 itself is still allowed. A list of 11 is not cut down to 10 but
    // comes back empty.
    const ScopedLegacySwitches limit(false, 10);
    const struct {
        const char* label;
        int children;
        ChildrenVia via;
        size_t listed;
    } cases[] = {
        {"10 by child ids", 10, ChildrenVia::ChildIds, 10},
        {"11 by child ids", 11, ChildrenVia::ChildIds, 0},
        {"10 by enumerator", 10, ChildrenVia::Enumerator, 10},
        {"11 by enumerator", 11, ChildrenVia::Enumerator, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr list = List(c.children, true);
        list->childrenVia = c.via;
        FixtureWindow window(WindowLayout{.client = list});
        const auto children = ChildrenOf(ClientOf(window).Get(), window.Hwnd());
        EXPECT_EQ(children.size(), c.listed);
        // Over the limit, the count path does not even ask for the children.
        if (c.via == ChildrenVia::ChildIds && c.listed == 0) {
            EXPECT_EQ(list->SubtreeCalls(Member::Child), 0);
        }
    }
}

TEST_F(ChildLists, EntriesAreChildIdsOrObjectsUsableOnTheCallingThread)
{
    ElementPtr list = List(0);
    list->Add(Element::Object(ROLE_SYSTEM_LISTITEM, L"object"));
    list->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"simple"));
    for (const ChildrenVia via : {ChildrenVia::ChildIds, ChildrenVia::Enumerator}) {
        SCOPED_TRACE(via == ChildrenVia::ChildIds ? "child ids" : "enumerator");
        list->childrenVia = via;
        FixtureWindow window(WindowLayout{.client = list});
        const auto children = ChildrenOf(ClientOf(window).Get(), window.Hwnd());
        // The checks below index both entries, so a shorter list must stop the test here.
        ASSERT_EQ(children.size(), 2u);
        ASSERT_EQ(children[0].Type(), VT_DISPATCH);
        const ComPtr<IAccessible> object = ComPtr<IDispatch>(children[0].Get().pdispVal).As<IAccessible>();
        UniqueBstr name;
        EXPECT_EQ(MSAAGetName(object.Get(), CHILDID_SELF, name), S_OK);
        EXPECT_EQ(name.Str(), L"object");
        ASSERT_EQ(children[1].Type(), VT_I4);
        // The id is the child's position among all the children, so the simple one after the
        // object is 2 and not 1.
        EXPECT_EQ(children[1].Get().lVal, 2);
        // The listing ran on the window's thread, while the name above was read on this one. Each
        // path is judged by a member it calls, the child count or the enumerator's next step.
        EXPECT_EQ(list->LastCallThread(via == ChildrenVia::ChildIds ? Member::ChildCount : Member::EnumNext), window.ThreadId());
    }
}

using ListingThread = DirectTest;

TEST_F(ListingThread, ChildrenAreListedOnThePreferredWindowsThreadWhateverTheNativeFlag)
{
    ElementPtr list = List(3);
    // The window serves a different list with one child. Getting 3 entries shows that the window
    // lends only its thread and that the children come from the object passed in.
    FixtureWindow window(WindowLayout{.client = List(1)});
    const ComPtr<IAccessible> object = list->Accessible();
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native synchronisation" : "window threads");
        const ScopedLegacySwitches switches(native, -1);
        EXPECT_EQ(ChildrenOf(object.Get(), window.Hwnd()).size(), 3u);
        // Once the window's thread takes no calls the same request gives nothing, which shows that
        // the listing depends on that thread. The pause lasts until the end of the pass, so the
        // next one starts with a running window.
        const PausedWindow paused(window);
        EXPECT_EQ(ChildrenOf(object.Get(), window.Hwnd()).size(), 0u);
    }
}

TEST_F(ChildLists, WithoutAWindowChildrenAreListedOnTheMainWindowsThreadUnlessNative)
{
    // The list's objects belong to this (multithreaded) apartment, so a listing on the calling
    // thread does not need the paused GUI thread, while one on the main window's thread does.
    FixtureWindow window(WindowLayout{.client = List(1)});
    // The paused window must be the one the services fall back to; with another main window the
    // pause would prove nothing.
    ASSERT_EQ(BaseKF::FindMainWindow(), window.Hwnd());
    ElementPtr list = List(3);
    const ComPtr<IAccessible> object = list->Accessible();
    for (const bool native : {false, true}) {
        SCOPED_TRACE(native ? "native synchronisation" : "window threads");
        const ScopedLegacySwitches switches(native, -1);
        const PausedWindow paused(window);
        // With no preferred window the flag does matter, unlike in the test above: native lists on
        // the calling thread and gets 3, otherwise the call goes to the paused thread and gets 0.
        EXPECT_EQ(ChildrenOf(object.Get(), nullptr).size(), native ? 3u : 0u);
    }
}

TEST_F(ListingThread, TheWindowOfAnObjectIsAskedAgainOnThePreferredWindowsThread)
{
    FixtureWindow window(WindowLayout{.client = List(1)});
    // A plain number and not a real window; the expected answers below are this same value, passed
    // on as it came.
    const HWND answer = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x4242));
    // The element refuses the given number of requests and then answers, so that number decides
    // which of the two asks succeeds.
    auto pane = [&](long refusals) {
        ElementPtr e = Element::Object(ROLE_SYSTEM_PANE, L"Pane");
        e->oleWindow = answer;
        e->oleWindowRefusals = refusals;
        return e;
    };
    // How often an object is asked for its window in one ask (there are two: on the calling
    // thread, then on the preferred window's).
    ElementPtr probe = pane(1000);
    MSAAServices().WindowFromAccessible(probe->Accessible().Get(), window.Hwnd());
    const long perCall = probe->Calls(Member::OleWindow) / 2;
    ASSERT_GT(perCall, 0);

    const struct {
        const char* label;
        long refusals;
        bool paused;
        HWND expected;
        long calls;
    } cases[] = {
        {"answers at once", 0, false, answer, 1},
        {"answers the second time", perCall, false, answer, perCall + 1},
        {"the second time cannot run", perCall, true, nullptr, perCall},
        {"never answers", 2 * perCall, false, nullptr, 2 * perCall},
    };
    // With a cost of n requests per ask, n refusals use up the first ask and the second is
    // answered at its first request, n + 1 in all. With 2n refusals both asks run dry. While the
    // window is paused the second ask never reaches the element, so the count stays at n.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr e = pane(c.refusals);
        const ComPtr<IAccessible> object = e->Accessible();
        // Held in an optional so that only the row that asks for it pauses the window, and only
        // until the end of that pass.
        std::optional<PausedWindow> paused;
        if (c.paused) paused.emplace(window);
        EXPECT_EQ(MSAAServices().WindowFromAccessible(object.Get(), window.Hwnd()), c.expected);
        EXPECT_EQ(e->Calls(Member::OleWindow), c.calls);
    }
}

TEST_F(ChildLists, AFaultInTheListingGivesNoChildrenAndTheNextListingWorks)
{
    // A child whose get_accChild faults is listed by its child id, as one whose get_accChild
    // fails.
    const struct {
        const char* label;
        ChildrenVia via;
        Member member;
        size_t listed;
    } cases[] = {
        {"child count", ChildrenVia::ChildIds, Member::ChildCount, 0},
        {"child", ChildrenVia::ChildIds, Member::Child, 3},
        {"enumerator", ChildrenVia::Enumerator, Member::EnumNext, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ElementPtr list = List(3);
        list->childrenVia = c.via;
        FixtureWindow window(WindowLayout{.client = list});
        // The client is fetched before the faults are set, so they can strike only the listing.
        const ComPtr<IAccessible> client = ClientOf(window);
        list->Inject(c.member, Fault::AccessViolation);
        for (const auto& child : list->Children()) child->Inject(c.member, Fault::AccessViolation);
        EXPECT_EQ(ChildrenOf(client.Get(), window.Hwnd()).size(), c.listed);
        EXPECT_GT(list->SubtreeCalls(c.member), 0);
        list->ClearFaults();
        for (const auto& child : list->Children()) child->ClearFaults();
        // The same client pointer is used again, so this also shows that the window's thread
        // survived the fault and still takes calls.
        EXPECT_EQ(ChildrenOf(client.Get(), window.Hwnd()).size(), 3u);
    }
}

// ---- Windows and accessible objects -------------------------------------------------------

using Windows = EngineTest;

TEST_F(Windows, AccessibleObjectsOfAWindowReachTheCallingThread)
{
    ElementPtr client = Element::Object(ROLE_SYSTEM_CLIENT, L"Served client");
    // Answers for the native object id, apart from the client above, so the two requests below are
    // met by different elements.
    ElementPtr native = Element::Object(ROLE_SYSTEM_CLIENT, L"Native");
    FixtureWindow window(WindowLayout{.client = client, .nativeObject = native});
    UniqueBstr name;
    EXPECT_EQ(MSAAGetName(ClientOf(window).Get(), CHILDID_SELF, name), S_OK);
    EXPECT_EQ(name.Str(), L"Served client");
    EXPECT_TRUE(MSAAServices().AccessibleFromWindow(window.Hwnd(), OBJID_NATIVEOM).As<IDispatch>());
    EXPECT_FALSE(MSAAServices().AccessibleFromWindow(nullptr, OBJID_CLIENT));
    // The request is made on the window's thread: while that does not take calls, nothing.
    const PausedWindow paused(window);
    EXPECT_FALSE(MSAAServices().AccessibleFromWindow(window.Hwnd(), OBJID_CLIENT));
}

// A pattern must cover the whole class name, without regard to case: "ZPEDIT" takes zpEdit but not
// ZPEDIT2. A leading star leaves the start open, so "*Grid" takes zpDataGrid but not zpGridView. A
// double star stands for a star in the name, so "zpa**b" takes zpA*B but not zpAxB. A star at the
// end does not leave the end open, as the last row shows.
TEST_F(Windows, OnlyAcceptedWindowsGiveTheirWindowObject)
{
    const struct {
        const wchar_t* className;
        bool accepted;
    } windows[] = {
        {L"zpEdit", true},
        {L"ZPEDIT2", false},
        {L"zpDataGrid", true},
        {L"zpGridView", false},
        {L"zpA*B", true},
        {L"zpAxB", false},
        {L"PB100RichTextEdit", false},
    };
    MSAAServices().ClearClassPatterns();
    for (const wchar_t* pattern : {L"ZPEDIT", L"", L"*Grid", L"zpa**b", L"pb100*"}) MSAAServices().AddClassPattern(pattern);
    // The patterns are kept in lower case and in the order added, and the empty one keeps its
    // place.
    EXPECT_EQ(MSAAServices().ClassPatterns(), (std::vector<std::wstring>{L"zpedit", L"", L"*grid", L"zpa**b", L"pb100*"}));
    for (const auto& w : windows) {
        SCOPED_TRACE(std::string(w.className, w.className + wcslen(w.className)));
        ElementPtr frame = Element::Object(ROLE_SYSTEM_WINDOW, L"Frame");
        FixtureWindow window(WindowLayout{.className = w.className, .window = frame});
        EXPECT_EQ(zpMSAAHook::AcceptLegacyWindow(window.Hwnd()), w.accepted);
        const ComPtr<IAccessible> object = MSAAServices().WindowAccessible(window.Hwnd());
        // The window object follows the same decision: each of these windows has a frame element
        // to serve, but a refused one still gives null.
        EXPECT_EQ(bool(object), w.accepted);
        if (object) {
            EXPECT_EQ(MSAAGetRole(CHILDID_SELF, object.Get()), ROLE_SYSTEM_WINDOW);
        }
    }
    MSAAServices().ClearClassPatterns();
    EXPECT_TRUE(MSAAServices().ClassPatterns().empty());
}

}  // namespace
