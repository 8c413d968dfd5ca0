// Tests element keys on the provider kit's objects: role abbreviations, nameless elements,
// text roles and unreadable elements. Does not test the identifier rule itself
// (identifiers_test.cpp); role texts are the system's (English under Wine).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fixtures/element.h"
#include "msaa/element_key.h"
#include "tests/msaa/apartment_fixtures.h"

using namespace zpTest;

using namespace zpMSAA;

namespace {

using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Member;

using ElementKey = ElementTest;

// A row gives the role in one of two ways: as a number with roleText left empty, or as a text with
// the number at 0. A missing name and an empty one are kept apart, since the provider can report
// either, yet both have to end in the same key.
struct Row {
    const char* label;
    LONG role;
    std::optional<std::wstring> roleText;
    std::optional<std::wstring> name;
    const wchar_t* key;
};

TEST_F(ElementKey, RoleAbbreviationAndName)
{
    // Two rows show how a name is reduced. "General Tab" keeps both words with an underscore for
    // the space, giving pt_General_Tab. "3 Apples" loses the digit and the space in front, giving
    // list_item_Apples. A name of dots leaves nothing to use, so the key is the whole role text,
    // push_button, and not the prefix btn.
    const Row kRows[] = {
        {"push button named OK", ROLE_SYSTEM_PUSHBUTTON, std::nullopt, L"OK", L"btn_OK"},
        {"nameless push button", ROLE_SYSTEM_PUSHBUTTON, std::nullopt, std::nullopt, L"push_button"},
        {"push button with an empty name", ROLE_SYSTEM_PUSHBUTTON, std::nullopt, L"", L"push_button"},
        {"window named Main", ROLE_SYSTEM_WINDOW, std::nullopt, L"Main", L"Main"},
        {"page tab", ROLE_SYSTEM_PAGETAB, std::nullopt, L"General Tab", L"pt_General_Tab"},
        {"name without identifier characters", ROLE_SYSTEM_PUSHBUTTON, std::nullopt, L"...", L"push_button"},
        {"list item without abbreviation", ROLE_SYSTEM_LISTITEM, std::nullopt, L"3 Apples", L"list_item_Apples"},
        {"text role in another case", 0, L"Push Button", L"OK", L"btn_OK"},
        {"text role check box", 0, L"check box", L"Bold", L"cb_Bold"},
        {"text role outside the table", 0, L"my widget", L"x", L"my_widget_x"},
        {"text role that abbreviates to nothing", 0, L"WINDOW", L"Main", L"Main"},
        {"empty text role without name", 0, L"", std::nullopt, L"Item"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.label);
        ElementPtr element = Element::Object(row.role, row.name);
        // The factory takes a numeric role, so a text role is set afterwards and before the key is
        // made. A row without text leaves it empty and the number counts.
        element->roleText = row.roleText;
        EXPECT_EQ(MSAAMakeElementKey(element->Accessible().Get(), CHILDID_SELF).Str(), row.key);
        element->ReleaseObjects();
    }
}

TEST_F(ElementKey, SimpleElementIsReadThroughItsParent)
{
    ElementPtr toolbar = Element::Object(ROLE_SYSTEM_TOOLBAR, L"Standard");
    toolbar->Add(Element::Simple(ROLE_SYSTEM_PUSHBUTTON, L"Open"));
    Element* save = toolbar->Add(Element::Simple(ROLE_SYSTEM_PUSHBUTTON, L"Save"));
    // The toolbar's object together with the child id names the button. Save is the second child,
    // so a key read with a wrong id would come out as btn_Open or with the toolbar's own name.
    EXPECT_EQ(MSAAMakeElementKey(toolbar->Accessible().Get(), toolbar->ChildIdOf(save)).Str(), L"btn_Save");
    toolbar->ReleaseObjects();
}

TEST_F(ElementKey, UnreadableElementIsAnItem)
{
    ElementPtr element = Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK");
    // Both members have to fault here: with one of them readable, the key could still be built
    // from that part.
    element->Inject(Member::Name, Fault::AccessViolation);
    element->Inject(Member::Role, Fault::AccessViolation);
    EXPECT_EQ(MSAAMakeElementKey(element->Accessible().Get(), CHILDID_SELF).Str(), L"Item");
    element->ReleaseObjects();
}

TEST_F(ElementKey, NullObjectGivesNoKey)
{
    // The raw pointer is compared, because a string comparison would not tell a null key from an
    // empty one.
    EXPECT_EQ(MSAAMakeElementKey(nullptr, CHILDID_SELF).Get(), nullptr);
}

}  // namespace
