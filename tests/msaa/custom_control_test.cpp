// Tests the custom-control answers of tree items on the provider kit's objects: the combo box
// key check and the generic values by key. Does not test the tree item's interface around
// them (null out arguments, the item's enabled state read).

#include <gtest/gtest.h>

#include <string>

#include "fixtures/element.h"
#include "msaa/custom_control.h"
#include "tests/msaa/apartment_fixtures.h"

using namespace zpTest;

using namespace zpMSAA;

namespace {

using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Member;

class CustomControl : public ElementTest {
protected:
    // The members of a fixture are destroyed after TearDown, so the tree must be let go here
    // first. Otherwise the base class would still find its objects alive and fail the test.
    void TearDown() override
    {
        root_->ReleaseObjects();
        root_.reset();
        ElementTest::TearDown();
    }

    std::wstring KeyOf(const wchar_t* itemKey)
    {
        const UniqueBstr key = UniqueBstr::From(itemKey);
        return MSAAGetGenericKey(root_->Accessible().Get(), key.Get()).Str();
    }

    ElementPtr root_ = Element::Object(ROLE_SYSTEM_COMBOBOX, L"Font");
};

TEST_F(CustomControl, ComboBoxWithADropDownButtonDeepBelow)
{
    Element* pane = root_->Add(Element::Object(ROLE_SYSTEM_PANE));
    // The button lies three levels below the combo box and is a simple element, so the search must
    // go past direct children and look at child ids too.
    pane->Add(Element::Object(ROLE_SYSTEM_GROUPING))->Add(Element::Simple(ROLE_SYSTEM_BUTTONDROPDOWN, L"Open"));
    EXPECT_EQ(KeyOf(L"GENERIC@COMBOBOX"), L"GENERIC@COMBOBOX");
}

TEST_F(CustomControl, ComboBoxWithOnlyAPushButton)
{
    // A push button counts as much as a drop-down button, here two levels down.
    root_->Add(Element::Object(ROLE_SYSTEM_PANE))->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"Open"));
    EXPECT_EQ(KeyOf(L"GENERIC@COMBOBOX"), L"GENERIC@COMBOBOX");
}

TEST_F(CustomControl, ComboBoxWithNeitherIsACustomComboBox)
{
    // Neither a text nor a list with an item is a button, so the whole tree is searched in vain
    // and the key changes.
    root_->Add(Element::Object(ROLE_SYSTEM_TEXT, L"Arial"));
    root_->Add(Element::Object(ROLE_SYSTEM_LIST))->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Arial"));
    EXPECT_EQ(KeyOf(L"GENERIC@COMBOBOX"), L"CUSTOM@COMBOBOX");
}

TEST_F(CustomControl, TheComboBoxItselfDoesNotCount)
{
    // The root now has a role that would count, but no children. The search must start below it,
    // or the key would stay generic.
    root_->role = ROLE_SYSTEM_PUSHBUTTON;
    EXPECT_EQ(KeyOf(L"GENERIC@COMBOBOX"), L"CUSTOM@COMBOBOX");
}

TEST_F(CustomControl, WithoutAnObjectAComboBoxIsCustom)
{
    // With no object there is nothing to search, which gives the same answer as a search that
    // finds no button.
    const UniqueBstr key = UniqueBstr::From(L"GENERIC@COMBOBOX");
    EXPECT_EQ(MSAAGetGenericKey(nullptr, key.Get()).Str(), L"CUSTOM@COMBOBOX");
}

TEST_F(CustomControl, OtherKeysAreKeptWithoutSearching)
{
    // The key has to match exactly, case included: the lower-case key and the one with a "2" at
    // the end come back unchanged.
    for (const wchar_t* key : {L"GENERIC@BUTTON", L"generic@combobox", L"GENERIC@COMBOBOX2", L""}) {
        SCOPED_TRACE(testing::Message() << "\"" << key << "\"");
        EXPECT_EQ(KeyOf(key), key);
        // A search would have to ask for the number of children, so zero calls show that none was
        // begun.
        EXPECT_EQ(root_->SubtreeCalls(Member::ChildCount), 0);
    }
    EXPECT_EQ(MSAAGetGenericKey(nullptr, nullptr).Get(), nullptr);
}

struct ValueRequest {
    // Passed apart from root_->role, so a test can ask with a role the object itself does not
    // have.
    LONG role;
    const wchar_t* key;
    bool enabled = true;
    ScopedVariant objectIdentifier;
};

class GenericValue : public CustomControl {
protected:
    // The value of root_'s element read as an item with this role and key.
    ScopedVariant ValueOf(const ValueRequest& request, HRESULT expected = S_OK)
    {
        const UniqueBstr key = UniqueBstr::From(request.key);
        // The key, the identifier and the lambda refer to this function's locals and to the
        // request, so the source must not be used after the return. A request written in braces at
        // the call lasts until then.
        const MSAAGenericValueSource source{root_->Accessible().Get(), CHILDID_SELF,         request.role,
                                            key.Get(),                &request.objectIdentifier.Get(),
                                            [&] { return request.enabled; }};
        ScopedVariant value;
        EXPECT_EQ(MSAAGetGenericValue(source, value.Receive()), expected);
        return value;
    }
};

// The type is asserted first, because lVal has a meaning only in a VT_I4 variant.
void ExpectI4(const ScopedVariant& value, LONG expected)
{
    ASSERT_EQ(value.Type(), VT_I4);
    EXPECT_EQ(value.Get().lVal, expected);
}

void ExpectText(const ScopedVariant& value, const wchar_t* expected)
{
    ASSERT_EQ(value.Type(), VT_BSTR);
    // A null bstrVal stands for an empty text in a VARIANT, and building a std::wstring from null
    // is undefined, so null is read as L"".
    EXPECT_EQ(std::wstring(value.Get().bstrVal ? value.Get().bstrVal : L""), expected);
}

TEST_F(GenericValue, WithoutAnObjectTheValueIsUntouched)
{
    const UniqueBstr key = UniqueBstr::From(L"GENERIC@BUTTON");
    const MSAAGenericValueSource source{nullptr, CHILDID_SELF, ROLE_SYSTEM_PUSHBUTTON, key.Get(), nullptr, {}};
    VARIANT value;
    // Filled with a marker, so that any write, even setting the variant to empty, would show.
    // S_FALSE tells the caller that there is no value.
    value.vt = VT_I4;
    value.lVal = 77;
    EXPECT_EQ(MSAAGetGenericValue(source, &value), S_FALSE);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 77);
}

TEST_F(GenericValue, CheckBoxByEnabledAndCheckedStates)
{
    struct Row {
        const char* label;
        bool enabled;
        LONG state;
        VARTYPE type;
        LONG value;
    };
    // Checked is 0 and unchecked is 1. Mixed outweighs checked, so both bits together give 1, and
    // a disabled box gives VT_NULL even when it is checked. The value column is not read for that
    // row.
    constexpr Row kRows[] = {
        {"disabled", false, STATE_SYSTEM_CHECKED, VT_NULL, 0},
        {"checked", true, STATE_SYSTEM_CHECKED, VT_I4, 0},
        {"unchecked", true, 0, VT_I4, 1},
        {"mixed", true, STATE_SYSTEM_MIXED, VT_I4, 1},
        {"mixed and checked", true, STATE_SYSTEM_MIXED | STATE_SYSTEM_CHECKED, VT_I4, 1},
    };
    root_->role = ROLE_SYSTEM_CHECKBUTTON;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        root_->state = row.state;
        ValueRequest request{ROLE_SYSTEM_CHECKBUTTON, L"GENERIC@CHECKBOX", row.enabled, {}};
        const ScopedVariant value = ValueOf(request);
        ASSERT_EQ(value.Type(), row.type);
        if (row.type == VT_I4) {
            EXPECT_EQ(value.Get().lVal, row.value);
        }
    }
}

TEST_F(GenericValue, CheckBoxWhoseEnabledStateCannotBeReadIsNull)
{
    const UniqueBstr key = UniqueBstr::From(L"GENERIC@CHECKBOX");
    // The empty function at the end leaves no way to read the enabled state. The answer is that of
    // a disabled box, VT_NULL with S_OK, not an error.
    const MSAAGenericValueSource source{root_->Accessible().Get(), CHILDID_SELF, ROLE_SYSTEM_CHECKBUTTON, key.Get(),
                                        nullptr, {}};
    ScopedVariant value;
    EXPECT_EQ(MSAAGetGenericValue(source, value.Receive()), S_OK);
    EXPECT_EQ(value.Type(), VT_NULL);
}

TEST_F(GenericValue, PageTabNameWithoutPositionAndTabSuffixes)
{
    root_->role = ROLE_SYSTEM_PAGETAB;
    // For this key the position goes whatever the role, which leaves "OptionsTab"; the page tab
    // role then takes "Tab" off as well. The object's value is set to show that this key does not
    // read it.
    root_->name = L"OptionsTab, 2 of 3";
    root_->value = L"ignored";
    ExpectText(ValueOf({ROLE_SYSTEM_PAGETAB, L"GENERIC@PAGETAB"}), L"Options");
    // The "Tab" suffix goes only for the page tab role.
    ExpectText(ValueOf({ROLE_SYSTEM_LISTITEM, L"GENERIC@PAGETAB"}), L"OptionsTab");
}

TEST_F(GenericValue, OtherKeysReadTheValueThenTheCleanedName)
{
    root_->role = ROLE_SYSTEM_LISTITEM;
    root_->name = L"Apple, 1 of 3";
    root_->value = L"42";
    ExpectText(ValueOf({ROLE_SYSTEM_LISTITEM, L"GENERIC@LISTITEM"}), L"42");

    root_->value.reset();
    ExpectText(ValueOf({ROLE_SYSTEM_LISTITEM, L"GENERIC@LISTITEM"}), L"Apple");
    // The object is still a list item; the push button role in the request decides that the
    // position stays.
    ExpectText(ValueOf({ROLE_SYSTEM_PUSHBUTTON, L"GENERIC@BUTTON"}), L"Apple, 1 of 3");

    // Set again so that the name below can come only from the failing read, not from a missing
    // value.
    root_->value = L"42";
    for (const Fault fault : {Fault::FailCode, Fault::AccessViolation}) {
        SCOPED_TRACE(static_cast<int>(fault));
        root_->Inject(Member::Value, fault);
        ExpectText(ValueOf({ROLE_SYSTEM_LISTITEM, L"GENERIC@LISTITEM"}), L"Apple");
    }
}

TEST_F(GenericValue, EmptyValueIsKept)
{
    // An empty value is still an answer: falling back to the name would give "Font". Only a
    // missing or failing value leads to the name.
    root_->value = L"";
    ExpectText(ValueOf({ROLE_SYSTEM_COMBOBOX, L"GENERIC@COMBOBOX"}), L"");
}

TEST_F(GenericValue, EmptyListItemTakesItsObjectIdentifier)
{
    root_->role = ROLE_SYSTEM_LISTITEM;
    root_->name = L"";
    // No value is set and the name is empty, so the identifier 4 is the last resort and comes back
    // as a number, not as text.
    ExpectI4(ValueOf({ROLE_SYSTEM_LISTITEM, L"GENERIC@LISTITEM", true, ScopedVariant::OfI4(4)}), 4);
    // A missing name must act like an empty one. It stays missing for the last call too, where the
    // role is still list item but the button key keeps the identifier out.
    root_->name.reset();
    ExpectI4(ValueOf({ROLE_SYSTEM_LISTITEM, L"GENERIC@LISTITEM", true, ScopedVariant::OfI4(4)}), 4);
    // Only list items do.
    ExpectText(ValueOf({ROLE_SYSTEM_LISTITEM, L"GENERIC@BUTTON", true, ScopedVariant::OfI4(4)}), L"");
}

}  // namespace
