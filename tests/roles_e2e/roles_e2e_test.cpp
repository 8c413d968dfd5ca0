// The script objects of tree items as scripts see them, end to end: the real plug-in DLL, its
// tree module driven from the engine's thread (the test thread, multithreaded apartment), a
// kit window on its own GUI thread serving a form with one element of every role that has a
// behaviour, and every script member reached by name through IDispatch only.
// Not tested here: the identification values themselves (tree tests), the drivers (their own
// file).

#include "tests/roles_e2e/roles_form.h"

using namespace zpTest;

namespace {

// ---- Which parts an item's script object gets -----------------------------------------------

struct PartsCase {
    // The item is named by its identifier, as ScriptOf looks it up. The absent list matters as
    // much as the present one: it catches a part given to a role or state that should not have it.
    const wchar_t* item;
    std::vector<const wchar_t*> present;
    std::vector<const wchar_t*> absent;
};

TEST_F(RolesEndToEnd, EachRoleAndStateGetsItsParts)
{
    const std::vector<const wchar_t*> common = {L"ObjectType", L"Caption", L"Description", L"DoDefaultAction",
                                                L"Value", L"ReadOnly", L"ObjectIdentifier", L"ObjectGroupIndex",
                                                L"ControlIndex", L"ControlIndexInGroup"};
    // Two rows with the same role show what the state adds: OK and the nameless button 0 both have
    // Default and Pressed, but only OK has Focused and SetFocus. An empty present list, as for
    // Fruits, means that the item has nothing beyond the common members.
    const std::vector<PartsCase> cases = {
        {L"OK", {L"Default", L"Pressed", L"Focused", L"SetFocus"}, {L"Selected", L"State", L"NativeObject", L"Text"}},
        {L"0", {L"Default", L"Pressed"}, {L"Focused", L"SetFocus", L"Selected"}},
        {L"Two", {L"State"}, {L"Default", L"Checked", L"Focused"}},
        {L"Radio", {L"State"}, {L"Checked", L"Pressed"}},
        {L"Bold", {L"Checked"}, {L"State", L"Expanded"}},
        {L"Fruit", {L"Expanded"}, {L"Checked", L"Selected"}},
        {L"Name", {L"Text", L"Focused", L"SetFocus"}, {L"State", L"Default"}},
        {L"Total, 1 of 2", {}, {L"Default", L"State", L"Checked", L"Expanded", L"Text", L"Selected", L"Focused"}},
        {L"Pick", {L"Selected", L"Focused"}, {L"Default", L"State", L"Expanded"}},
        {L"Fruits", {}, {L"Selected", L"Focused"}},
        {L"Cell", {L"Selected"}, {L"Focused", L"State"}},
        {L"Row", {L"Selected"}, {L"Focused"}},
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.item)));
        const ComPtr<IDispatch> script = ScriptOf(c.item);
        // A null script object ends the test here, before the member checks call into it.
        ASSERT_TRUE(script);
        for (const wchar_t* name : common) EXPECT_TRUE(HasMember(script.Get(), name)) << std::wstring(name);
        for (const wchar_t* name : c.present) EXPECT_TRUE(HasMember(script.Get(), name)) << std::wstring(name);
        for (const wchar_t* name : c.absent) EXPECT_FALSE(HasMember(script.Get(), name)) << std::wstring(name);
    }
}

TEST_F(RolesEndToEnd, PartsComeInTheirOrder)
{
    // The whole list is compared, so order and repeats count: IzpMSAADispatch stands after each of
    // the two identifier interfaces and must appear twice. The parts that depend on role and state
    // come after the first seven, which OK and Pick share.
    EXPECT_EQ(InterfacesOf(ScriptOf(L"OK").Get()),
              (Names{L"IzpMSAATreeObject", L"IzpMSAATreeItemObject", L"IzpMSAATreeItemIdentifier", L"IzpMSAADispatch",
                     L"IzpMSAATreeItemIdentifier2", L"IzpMSAADispatch", L"IzpMSAATreeControlObject",
                     L"IzpMSAAButtonObject", L"IzpMSAAObjectFocusable"}));
    EXPECT_EQ(InterfacesOf(ScriptOf(L"Pick").Get()),
              (Names{L"IzpMSAATreeObject", L"IzpMSAATreeItemObject", L"IzpMSAATreeItemIdentifier", L"IzpMSAADispatch",
                     L"IzpMSAATreeItemIdentifier2", L"IzpMSAADispatch", L"IzpMSAATreeControlObject",
                     L"IzpMSAAObjectSelectable", L"IzpMSAAObjectFocusable"}));
    // A window item shares only the first six entries with the others. It has no
    // IzpMSAATreeControlObject and ends with IzpMSAANativeOMDisp, which fits the missing
    // ControlIndex and the extra NativeObject in the next test.
    EXPECT_EQ(InterfacesOf(Script(Root()).Get()),
              (Names{L"IzpMSAATreeObject", L"IzpMSAATreeItemObject", L"IzpMSAATreeItemIdentifier", L"IzpMSAADispatch",
                     L"IzpMSAATreeItemIdentifier2", L"IzpMSAADispatch", L"IzpMSAANativeOMDisp"}));
}

TEST_F(RolesEndToEnd, AWindowItemHasItsNativeObjectAndNoPosition)
{
    const ComPtr<IDispatch> script = Script(Root());
    ASSERT_TRUE(script);
    EXPECT_FALSE(HasMember(script.Get(), L"ControlIndex"));
    EXPECT_FALSE(HasMember(script.Get(), L"ControlIndexInGroup"));
    const ScopedVariant native = Property(script.Get(), L"NativeObject");
    // The type is checked before the pointer is read, since pdispVal means something only for
    // VT_DISPATCH. Such a variant may still hold null, hence the second assertion.
    ASSERT_EQ(native.Type(), VT_DISPATCH);
    ASSERT_TRUE(native.Get().pdispVal);
    const auto accessible = ComPtr<IDispatch>(native.Get().pdispVal).As<IAccessible>();
    ASSERT_TRUE(accessible) << "the window's native object model is what the window serves";
    BaseKF::UniqueBstr name;
    EXPECT_EQ(accessible->get_accName(MSAAChild(CHILDID_SELF), name.Put()), S_OK);
    EXPECT_EQ(name.Str(), L"Native model");
    EXPECT_FALSE(HasMember(ScriptOf(L"OK").Get(), L"NativeObject"));
}

// ---- What the members read -------------------------------------------------------------------

struct ReadCase {
    const wchar_t* item;
    const wchar_t* member;
    // The expected value is the text Show makes of the result, so one table can hold strings,
    // booleans and numbers: VARIANT_TRUE is written as true and a LONG of 2 as 2.
    std::wstring expected;
};

TEST_F(RolesEndToEnd, MembersReadTheElement)
{
    // State reads 0 for unchecked, 1 for checked and 2 for indeterminate. Positions count from 0,
    // so Two at ControlIndex 4 has four elements before it in reading order, while it is first and
    // Three second in their own group. An element that cannot be placed gives -1.
    const std::vector<ReadCase> cases = {
        {L"OK", L"ObjectType", L"Button"},
        {L"OK", L"Caption", L"OK"},
        {L"OK", L"Description", L"Says yes"},
        {L"OK", L"Value", L""},
        {L"OK", L"ReadOnly", L"false"},
        {L"OK", L"Default", L"true"},
        {L"OK", L"Pressed", L"false"},
        {L"OK", L"Focused", L"false"},
        {L"OK", L"ObjectIdentifier", L"OK"},
        {L"OK", L"ObjectGroupIndex", L"1"},
        {L"0", L"Default", L"false"},
        {L"0", L"ObjectIdentifier", L"0"},
        {L"Toggle", L"Pressed", L"true"},
        {L"Held", L"Pressed", L"true"},
        {L"Two", L"State", L"0"},
        {L"Three", L"State", L"1"},
        {L"Mixed", L"State", L"2"},
        {L"Both", L"State", L"2"},  // indeterminate before checked
        {L"Locked", L"ReadOnly", L"true"},
        {L"Radio", L"State", L"1"},
        {L"Bold", L"Caption", L"Bold"},
        {L"Bold", L"Checked", L"true"},
        {L"Fruit", L"Caption", L"Fruit"},
        {L"Fruit", L"Expanded", L"false"},
        {L"Veg", L"Expanded", L"true"},
        {L"Name", L"Text", L"Ann"},
        {L"Name", L"Value", L"Ann"},
        {L"Name", L"Focused", L"true"},
        {L"Total, 1 of 2", L"Caption", L"Total, 1 of 2"},
        {L"Options", L"Caption", L"Options"},
        {L"Pick", L"Caption", L"Pick"},
        {L"Pick", L"Selected", L"true"},
        // Reading order among the client's children: above, or level and to the left.
        {L"Two", L"ControlIndex", L"4"},
        {L"Two", L"ControlIndexInGroup", L"0"},
        {L"Three", L"ControlIndexInGroup", L"1"},
        {L"Nowhere", L"ControlIndex", L"-1"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.item) + L"." + c.member));
        const ComPtr<IDispatch> script = ScriptOf(c.item);
        ASSERT_TRUE(script);
        ScopedVariant value;
        // The result code is checked apart from the text, because an empty text can be a proper
        // answer, as for the Value of OK. Only S_OK tells that from a failed call.
        EXPECT_EQ(CallByName(script.Get(), c.member, DISPATCH_PROPERTYGET, nullptr, &value), S_OK);
        EXPECT_EQ(Show(value), c.expected);
    }
}

// ---- What the puts and methods do ------------------------------------------------------------

TEST_F(RolesEndToEnd, StatePutClicksUntilTheWantedState)
{
    // A put clicks, reads the state again and stops at the wanted state or after three clicks. The
    // rows depend on their order: the first leaves Two checked, so the second starts from 1 and
    // goes 0, 1, 0 without meeting 2. Radio is already 1 and gets no click.
    struct Case {
        const wchar_t* item;
        LONG wanted;
        long clicks;
        const wchar_t* after;
    } cases[] = {
        {L"Two", 1, 1, L"1"},
        {L"Two", 2, 3, L"0"},     // a two-state box never shows 2: three clicks from checked
        {L"Three", 2, 1, L"2"},   // checked, then indeterminate
        {L"Mixed", 1, 2, L"1"},   // indeterminate, unchecked, checked
        {L"Locked", 1, 3, L"0"},  // its default action does not toggle
        {L"Radio", 1, 0, L"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.item)) + " := " + std::to_string(c.wanted));
        const ComPtr<IDispatch> script = ScriptOf(c.item);
        Element* element = form_->Named(c.item);
        // Counted as a difference, because Two appears in two rows and the element's counter runs
        // on between them.
        const long before = element->Calls(Member::DoDefaultAction);
        // The put gives S_OK even when the wanted state was never reached, as for Locked. Only
        // reading State afterwards tells a script what became of it.
        EXPECT_EQ(PutByName(script.Get(), L"State", ScopedVariant::OfI4(c.wanted)), S_OK);
        EXPECT_EQ(element->Calls(Member::DoDefaultAction) - before, c.clicks);
        EXPECT_EQ(Show(Property(script.Get(), L"State")), c.after);
    }
}

TEST_F(RolesEndToEnd, StatePutRefusesValuesOutsideTheThree)
{
    const ComPtr<IDispatch> script = ScriptOf(L"Two");
    // The values lie just below and just above the range 0 to 2, and at the largest LONG. Each
    // must be turned down before the first click, which the count of 0 after the loop confirms.
    for (LONG wanted : {-1L, 3L, 0x7FFFFFFFL}) {
        EXPECT_EQ(PutByName(script.Get(), L"State", ScopedVariant::OfI4(wanted)), E_INVALIDARG) << wanted;
    }
    EXPECT_EQ(form_->Named(L"Two")->Calls(Member::DoDefaultAction), 0);
}

TEST_F(RolesEndToEnd, StatePutStopsAtAFailingClick)
{
    Element* two = form_->Named(L"Two");
    // Two starts unchecked, so a put of 1 has to click. The failing first click ends the attempt:
    // one call instead of the three that an action without effect gets, and the put still returns
    // S_OK.
    two->Inject(Member::DoDefaultAction, Fault::FailCode);
    EXPECT_EQ(PutByName(ScriptOf(L"Two").Get(), L"State", ScopedVariant::OfI4(1)), S_OK);
    EXPECT_EQ(two->Calls(Member::DoDefaultAction), 1);
}

TEST_F(RolesEndToEnd, SelectedPutTakesTheSelectionOnlyForTrue)
{
    const ComPtr<IDispatch> script = ScriptOf(L"Pick");
    Element* pick = form_->Named(L"Pick");
    ScopedVariant one;
    // The variant is filled by hand to carry a boolVal of 1, while VARIANT_TRUE is -1. The put
    // takes anything but VARIANT_TRUE as false, so Pick, selected at the start, loses its
    // selection.
    one.Ptr()->vt = VT_BOOL;
    one.Ptr()->boolVal = 1;  // true to C, but not VARIANT_TRUE
    EXPECT_EQ(PutByName(script.Get(), L"Selected", one), S_OK);
    EXPECT_EQ(Show(Property(script.Get(), L"Selected")), L"false");
    EXPECT_EQ(PutByName(script.Get(), L"Selected", ScopedVariant::OfBool(true)), S_OK);
    EXPECT_EQ(Show(Property(script.Get(), L"Selected")), L"true");
    // Both puts went to the provider's Select, the one that removed the selection as well as the
    // one that took it.
    EXPECT_EQ(pick->Calls(Member::Select), 2);
}

TEST_F(RolesEndToEnd, ExpandedPutClicksOnlyForAChange)
{
    const ComPtr<IDispatch> script = ScriptOf(L"Fruit");
    Element* fruit = form_->Named(L"Fruit");
    // Fruit starts collapsed, so this put asks for what is already there and must not click. The
    // put of true then clicks once, and repeating it leaves the count at 1: the current state is
    // compared before the default action is used.
    EXPECT_EQ(PutByName(script.Get(), L"Expanded", ScopedVariant::OfBool(false)), S_OK);
    EXPECT_EQ(fruit->Calls(Member::DoDefaultAction), 0);
    EXPECT_EQ(PutByName(script.Get(), L"Expanded", ScopedVariant::OfBool(true)), S_OK);
    EXPECT_EQ(fruit->Calls(Member::DoDefaultAction), 1);
    EXPECT_EQ(Show(Property(script.Get(), L"Expanded")), L"true");
    EXPECT_EQ(PutByName(script.Get(), L"Expanded", ScopedVariant::OfBool(true)), S_OK);
    EXPECT_EQ(fruit->Calls(Member::DoDefaultAction), 1);
}

TEST_F(RolesEndToEnd, TextValueFocusAndDefaultAction)
{
    const ComPtr<IDispatch> edit = ScriptOf(L"Name");
    // Text and Value are two names for the same accessible value. Each is written once and read
    // back through the other, so a put that went somewhere else would show.
    EXPECT_EQ(PutByName(edit.Get(), L"Text", ScopedVariant::OfString(L"Bob")), S_OK);
    EXPECT_EQ(Show(Property(edit.Get(), L"Value")), L"Bob");
    EXPECT_EQ(PutByName(edit.Get(), L"Value", ScopedVariant::OfString(L"Cy")), S_OK);
    EXPECT_EQ(Show(Property(edit.Get(), L"Text")), L"Cy");

    const ComPtr<IDispatch> ok = ScriptOf(L"OK");
    EXPECT_EQ(CallByName(ok.Get(), L"SetFocus", DISPATCH_METHOD), S_OK);
    EXPECT_EQ(Show(Property(ok.Get(), L"Focused")), L"true");
    EXPECT_EQ(CallByName(ok.Get(), L"DoDefaultAction", DISPATCH_METHOD), S_OK);
    // A count of exactly 1 also shows that SetFocus did not set off the default action.
    EXPECT_EQ(form_->Named(L"OK")->Calls(Member::DoDefaultAction), 1);
    // An element without a default action: the provider refuses it.
    EXPECT_EQ(CallByName(ScriptOf(L"Total, 1 of 2").Get(), L"DoDefaultAction", DISPATCH_METHOD), E_NOTIMPL);
}

// ---- Providers that fail or fault --------------------------------------------------------------

struct FaultCase {
    // One provider member made to fail and what a script must then see. The check does its own
    // expectations, so a row can look at a value, a result code or both.
    const char* label;
    const wchar_t* item;
    Member member;
    // The call and what it must give while the member fails.
    std::function<void(IDispatch* script)> check;
};

TEST_F(RolesEndToEnd, AFailingProviderGivesTheEmptyValueOrTheReportedFailure)
{
    // Makes a check for members that hide the provider's failure: the call must still give S_OK,
    // with the stated empty or default value.
    auto reads = [](const wchar_t* member, const wchar_t* expected) {
        return [member, expected](IDispatch* script) {
            ScopedVariant value;
            EXPECT_EQ(CallByName(script, member, DISPATCH_PROPERTYGET, nullptr, &value), S_OK) << std::wstring(member);
            EXPECT_EQ(Show(value), expected) << std::wstring(member);
        };
    };
    // Makes a check for puts and methods, judged by result code alone. E_FAIL stands for any
    // failing code here, while another expected value must match exactly. The inner function
    // copies the argument, which therefore lives as long as the row.
    auto gives = [](const wchar_t* member, WORD flags, std::optional<ScopedVariant> argument, HRESULT expected) {
        return [=](IDispatch* script) {
            const HRESULT hr = CallByName(script, member, flags, argument ? &argument->Get() : nullptr);
            if (expected == E_FAIL)
                EXPECT_TRUE(FAILED(hr)) << std::wstring(member) << std::hex << " hr=" << hr;
            else
                EXPECT_EQ(hr, expected) << std::wstring(member);
        };
    };
    // Most expected readings differ from what the same items give when they work: Bold's caption
    // is otherwise Bold, Three's State 1, OK's Default true and Two's ControlIndex 4. Text and
    // Value write through the same provider member, yet only the Text put reports its failure; the
    // Value put gives S_OK.
    const std::vector<FaultCase> cases = {
        {"name", L"Bold", Member::Name, reads(L"Caption", L"")},
        {"description", L"OK", Member::Description, reads(L"Description", L"")},
        {"value", L"Name", Member::Value, reads(L"Value", L"")},
        {"value as text", L"Name", Member::Value, reads(L"Text", L"")},
        {"state of a check box", L"Three", Member::State, reads(L"State", L"0")},
        {"state of a menu item", L"Bold", Member::State, reads(L"Checked", L"false")},
        {"state of a button", L"OK", Member::State, reads(L"Default", L"false")},
        {"location", L"Two", Member::Location, reads(L"ControlIndex", L"-1")},
        {"default action", L"OK", Member::DoDefaultAction, gives(L"DoDefaultAction", DISPATCH_METHOD, {}, E_NOTIMPL)},
        {"expanding", L"Fruit", Member::DoDefaultAction,
         gives(L"Expanded", DISPATCH_PROPERTYPUT, ScopedVariant::OfBool(true), E_FAIL)},
        {"checking", L"Two", Member::DoDefaultAction,
         gives(L"State", DISPATCH_PROPERTYPUT, ScopedVariant::OfI4(1), S_OK)},
        {"text put", L"Name", Member::PutValue,
         gives(L"Text", DISPATCH_PROPERTYPUT, ScopedVariant::OfString(L"x"), E_FAIL)},
        {"value put", L"Name", Member::PutValue,
         gives(L"Value", DISPATCH_PROPERTYPUT, ScopedVariant::OfString(L"x"), S_OK)},
        {"focus", L"OK", Member::Select, gives(L"SetFocus", DISPATCH_METHOD, {}, S_OK)},
        {"selection", L"Pick", Member::Select,
         gives(L"Selected", DISPATCH_PROPERTYPUT, ScopedVariant::OfBool(true), S_OK)},
    };
    // The whole table runs once with a failure code and once with an access violation raised in
    // the provider, and a script must see the same outcome both times.
    for (const Fault fault : {Fault::FailCode, Fault::AccessViolation}) {
        for (const FaultCase& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (fault == Fault::FailCode ? ", failing" : ", faulting"));
            // The script object is fetched before the fault is injected, so the lookup, which may
            // read the same member, still works.
            const ComPtr<IDispatch> script = ScriptOf(c.item);
            ASSERT_TRUE(script);
            Element* element = form_->Named(c.item);
            const long before = element->Calls(c.member);
            element->Inject(c.member, fault);
            c.check(script.Get());
            // Several rows use the same item, so a fault left in place would spill into the next
            // row and its lookup.
            element->ClearFaults();
            // An empty value alone could also come from a member that never asked the provider.
            // The risen count rules that out.
            EXPECT_GT(element->Calls(c.member), before) << "the provider was really called";
        }
    }
}

// ---- The engine's name mapping with the full script object -------------------------------------

TEST_F(RolesEndToEnd, NameMappingNamesWhatTheScriptObjectAnswers)
{
    // Asks an item which script property identifies it in name mapping. An item without the
    // mapping interface is not expected here: the pointer is used without a check.
    auto identifierProperty = [](IDispatch* item) {
        const auto mapping = ComPtr<IDispatch>(item).As<IzpNameMappingPropertyInformation>();
        BaseKF::UniqueBstr name;
        EXPECT_EQ(mapping->GetPropertyName(1, name.Put()), S_OK);
        return name.Str();
    };
    // The three items show the choice falling back step by step: Caption when there is a name,
    // ControlIndex when there is none, and ObjectGroupIndex for the window. The property named
    // must be one the script object has, and a window item's has no ControlIndex.
    EXPECT_EQ(identifierProperty(Item(L"OK").Get()), L"Caption");
    EXPECT_EQ(identifierProperty(Item(L"0").Get()), L"ControlIndex") << "a nameless button";
    EXPECT_EQ(identifierProperty(Root().Get()), L"ObjectGroupIndex")
        << "a bare pop-up window has no identifier, and a window item no ControlIndex";
}

}  // namespace
