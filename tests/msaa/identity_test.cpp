// Tests identity strings on the provider kit's objects: each field and when it is left out,
// provider identities, failing and faulting providers. Does not test how children are
// de-duplicated with them (the child collection's tests).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/element.h"
#include "msaa/identity.h"
#include "tests/msaa/apartment_fixtures.h"

using namespace zpTest;

using namespace zpMSAA;

namespace {

using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Location;
using zpFixtures::Member;

// Builds small element trees under one list and compares the exact identity string of an element
// in them. A string holds the child id if it is not CHILDID_SELF, the role number, then the
// provider's identity bytes or the upper-cased name, and last the position relative to the parent.
// The tests add elements to root_, set their fields or inject faults, and read the result through
// IdentityOf. The tree is built anew for each test, so child ids count from 1 in the order of the
// Add calls.
class IdentityString : public ElementTest {
protected:
    void TearDown() override
    {
        // The objects are released and the tree dropped before the base teardown runs; calling the
        // base first would leave both alive past it.
        root_->ReleaseObjects();
        root_.reset();
        ElementTest::TearDown();
    }

    std::wstring IdentityOf(Element* element)
    {
        // A simple element is addressed by the child id it has in its parent, an element with an
        // object of its own by CHILDID_SELF, which is 0 and does not appear in the string.
        const LONG childId = element->IsSimple() ? element->Parent()->ChildIdOf(element) : CHILDID_SELF;
        return MSAAGetIdentityString(element->Accessible().Get(), childId).Str();
    }

    // A list at (100, 200) of the screen, the parent of what the tests add.
    ElementPtr root_ = [] {
        ElementPtr list = Element::Object(ROLE_SYSTEM_LIST, L"Fruit");
        list->location = Location{100, 200, 400, 300};
        return list;
    }();
};

TEST_F(IdentityString, SimpleElementWithNameAndPosition)
{
    root_->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Pear"));
    root_->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Plum"));
    Element* apple = root_->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Apple"));
    apple->location = Location{220, 245, 80, 16};
    // Third child, role 34. The position is the offset from the list: 220 - 100 = 120 and 245 -
    // 200 = 45. Width and height are not part of the string.
    EXPECT_EQ(IdentityOf(apple), L"3,34,APPLE,L120,T45,");
}

TEST_F(IdentityString, ProviderIdentityRunsIntoThePosition)
{
    Element* button = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
    button->identity = std::vector<BYTE>{0x01, 0xAB};
    button->location = Location{110, 205, 75, 23};
    // The identity bytes replace the name OK, and no comma follows them, so 01AB and L10 run
    // together.
    EXPECT_EQ(IdentityOf(button), L"43,01ABL10,T5,");
}

TEST_F(IdentityString, EveryByteAsTwoUpperCaseDigits)
{
    Element* button = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
    button->identity = std::vector<BYTE>{0x00, 0x0F, 0xF0, 0x9A, 0xFF};
    // Bytes below 0x10 keep their leading zero. With no location set, the string ends right after
    // the last digit, without a comma.
    EXPECT_EQ(IdentityOf(button), L"43,000FF09AFF");
}

TEST_F(IdentityString, UnreadableElement)
{
    Element* object = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
    Element* simple = nullptr;
    // The object is child 1 and the loop adds children 2 to 6, leaving the pointer on the last
    // one, hence the 6 expected below.
    for (int i = 0; i < 5; ++i) simple = root_->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"x"));
    for (Element* element : {object, simple}) {
        element->Inject(Member::Role, Fault::FailCode);
        element->Inject(Member::Name, Fault::FailCode);
    }
    // A role that cannot be read counts as 0, and a failed name leaves out its field together with
    // the comma.
    EXPECT_EQ(IdentityOf(object), L"0,");
    EXPECT_EQ(IdentityOf(simple), L"6,0,");

    // An access violation inside the provider must not reach the caller; it has to give the same
    // strings as a plain failure code.
    for (Element* element : {object, simple}) {
        element->Inject(Member::Role, Fault::AccessViolation);
        element->Inject(Member::Name, Fault::AccessViolation);
        element->Inject(Member::Location, Fault::AccessViolation);
    }
    EXPECT_EQ(IdentityOf(object), L"0,");
    EXPECT_EQ(IdentityOf(simple), L"6,0,");
}

TEST_F(IdentityString, EmptyNameGivesALoneComma)
{
    Element* object = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L""));
    object->Inject(Member::Role, Fault::FailCode);
    // A name that was read and is empty still writes its comma, so "0,," differs from the "0," of
    // a name that could not be read.
    EXPECT_EQ(IdentityOf(object), L"0,,");
}

TEST_F(IdentityString, NullObjectHasOnlyItsRoleAndChildId)
{
    EXPECT_EQ(MSAAGetIdentityString(nullptr, CHILDID_SELF).Str(), L"0,");
    // The child id is written even when there is no object to ask about the role.
    EXPECT_EQ(MSAAGetIdentityString(nullptr, 5).Str(), L"5,0,");
}

TEST_F(IdentityString, StaticTextNeverContributesItsName)
{
    Element* first = root_->Add(Element::Object(ROLE_SYSTEM_STATICTEXT, L"Ready"));
    Element* second = root_->Add(Element::Object(ROLE_SYSTEM_STATICTEXT, L"Printing page 3"));
    first->location = second->location = Location{110, 480, 200, 16};
    // The offsets are 110 - 100 = 10 and 480 - 200 = 280. As the text is left out, two texts at
    // the same place are equal although their names differ.
    EXPECT_EQ(IdentityOf(first), L"41,L10,T280,");
    EXPECT_EQ(IdentityOf(second), IdentityOf(first));
}

TEST_F(IdentityString, OutlineItemUsesItsNameDespiteAProviderIdentity)
{
    Element* node = root_->Add(Element::Object(ROLE_SYSTEM_OUTLINEITEM, L"Node"));
    node->identity = std::vector<BYTE>{0x12};
    Element* button = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"Node"));
    button->identity = std::vector<BYTE>{0x12};
    // Both elements have the same name and the same identity byte, so the role alone decides which
    // of the two is written.
    EXPECT_EQ(IdentityOf(node), L"36,NODE,");
    EXPECT_EQ(IdentityOf(button), L"43,12");
}

TEST_F(IdentityString, FailingProviderIdentityDropsBothIdentityAndName)
{
    Element* button = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
    button->identity = std::vector<BYTE>{0x01};
    button->location = Location{110, 205, 75, 23};
    // The name does not step in when the provider's identity fails; role and position are all that
    // remains, whichever way the call fails.
    for (const Fault fault : {Fault::FailCode, Fault::AccessViolation}) {
        SCOPED_TRACE(static_cast<int>(fault));
        button->Inject(Member::IdentityString, fault);
        EXPECT_EQ(IdentityOf(button), L"43,L10,T5,");
    }
}

TEST_F(IdentityString, ZeroWidthOrHeightHasNoPosition)
{
    Element* flat = root_->Add(Element::Object(ROLE_SYSTEM_SEPARATOR, L"a"));
    flat->location = Location{110, 205, 100, 0};
    Element* thin = root_->Add(Element::Object(ROLE_SYSTEM_SEPARATOR, L"b"));
    thin->location = Location{110, 205, 0, 100};
    // One extent of 0 is enough to drop both coordinates, although left and top are set.
    EXPECT_EQ(IdentityOf(flat), L"21,A,");
    EXPECT_EQ(IdentityOf(thin), L"21,B,");
}

TEST_F(IdentityString, ParentlessElementUsesScreenCoordinates)
{
    EXPECT_EQ(IdentityOf(root_.get()), L"33,FRUIT,L100,T200,");
}

TEST_F(IdentityString, ParentWithoutLocationSubtractsNothing)
{
    root_->location.reset();
    Element* button = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
    button->location = Location{110, 205, 75, 23};
    // With nothing to subtract, 110 and 205 remain screen coordinates.
    EXPECT_EQ(IdentityOf(button), L"43,OK,L110,T205,");
    root_->Inject(Member::Location, Fault::AccessViolation);
    EXPECT_EQ(IdentityOf(button), L"43,OK,L110,T205,");
}

TEST_F(IdentityString, NamesDifferingInCaseAreTheSame)
{
    Element* lower = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"save \u00e4s"));
    Element* upper = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"SAVE \u00c4S"));
    EXPECT_EQ(IdentityOf(lower), IdentityOf(upper));
    EXPECT_EQ(IdentityOf(upper), L"43,SAVE \u00c4S,");
}

TEST_F(IdentityString, MovedElementGetsANewIdentity)
{
    Element* button = root_->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, L"OK"));
    button->location = Location{110, 205, 75, 23};
    const std::wstring before = IdentityOf(button);
    button->location = Location{111, 205, 75, 23};
    EXPECT_NE(IdentityOf(button), before);
    // The list moves right by the same one pixel, so the offset is 111 - 101 = 10 again and the
    // first identity returns.
    root_->location = Location{101, 200, 400, 300};
    EXPECT_EQ(IdentityOf(button), before);
}

}  // namespace

// A simple element's identity comes from its parent's IAccIdentity, asked with the element's
// own child id.
TEST_F(IdentityString, SimpleElementIdentityIsAskedWithItsOwnChildId)
{
    root_->identity = std::vector<BYTE>{0x01};
    root_->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Pear"));
    Element* apple = root_->Add(Element::Simple(ROLE_SYSTEM_LISTITEM, L"Apple"));
    // The list's own identity is 01, so a query made with CHILDID_SELF would put 01 in the string
    // instead of 0A0B.
    apple->identity = std::vector<BYTE>{0x0A, 0x0B};
    EXPECT_EQ(IdentityOf(apple), L"2,34,0A0B");
}
