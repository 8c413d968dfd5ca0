// msaa-inspect's output on its demo application, run as its own program: the JSON document
// (with details) checked element by element against the provider kit's description of the
// demo (tools/demo_dialog.h, the description the demo serves), the indented tree checked
// against the JSON document, and the depth and window selections. What the plug-in computes
// is tested with the plug-in; here only that the inspector shows what it hands out.

#include <gtest/gtest.h>
#include <oleacc.h>

#include <map>
#include <optional>
#include <sstream>

#include "inspector_run.h"
#include "json_value.h"
#include "tools/demo_dialog.h"

namespace {

using zpFixtures::Element;
using zpTest::Json;
using zpTest::Lines;
using zpTest::Narrow;
using zpTest::ParseJson;
using zpTest::RunInspector;
using zpTest::RunResult;

// The engine's type names of the roles the demo uses.
const std::map<LONG, std::wstring> kTypeNames = {
    {ROLE_SYSTEM_TITLEBAR, L"TitleBar"},     {ROLE_SYSTEM_MENUBAR, L"MenuBar"},
    {ROLE_SYSTEM_SCROLLBAR, L"ScrollBar"},   {ROLE_SYSTEM_CLIENT, L"Client"},
    {ROLE_SYSTEM_MENUITEM, L"MenuItem"},     {ROLE_SYSTEM_LIST, L"List"},
    {ROLE_SYSTEM_LISTITEM, L"ListItem"},     {ROLE_SYSTEM_OUTLINE, L"Outline"},
    {ROLE_SYSTEM_OUTLINEITEM, L"OutlineItem"}, {ROLE_SYSTEM_PAGETAB, L"PageTab"},
    {ROLE_SYSTEM_STATICTEXT, L"Text"},       {ROLE_SYSTEM_TEXT, L"Edit"},
    {ROLE_SYSTEM_PUSHBUTTON, L"Button"},     {ROLE_SYSTEM_CHECKBUTTON, L"CheckBox"},
    {ROLE_SYSTEM_RADIOBUTTON, L"RadioButton"}, {ROLE_SYSTEM_COMBOBOX, L"ComboBox"},
    {ROLE_SYSTEM_PAGETABLIST, L"TabList"},
};

// A role missing from the table gives "?", so the comparison fails with a visible mark instead of
// ending the test program.
std::wstring TypeName(const Element& e)
{
    const auto it = kTypeNames.find(e.role);
    return it == kTypeNames.end() ? L"?" : it->second;
}

// The demo names list items "text, i of n"; the engine sees the text.
std::optional<std::wstring> Caption(const Element& e)
{
    // A name of "Norway, 2 of 3" on a list item has its last comma at 6 and " of " after it, so it
    // is cut to "Norway". Searching for the last comma keeps commas that belong to the text
    // itself, and other roles keep their full name.
    std::wstring name = e.name.value_or(L"");
    const size_t comma = name.rfind(L", ");
    if (e.role == ROLE_SYSTEM_LISTITEM && comma != std::wstring::npos && name.find(L" of ", comma) != std::wstring::npos)
        name.resize(comma);
    // An empty name and one made only of spaces both count as no caption. ExpectChildren then
    // expects a number as identifier.
    if (name.find_first_not_of(L' ') == std::wstring::npos) return std::nullopt;
    return name;
}

// Takes its argument by value and changes that copy, so the caller's string keeps its spelling.
std::wstring Upper(std::wstring s)
{
    for (wchar_t& c : s) c = static_cast<wchar_t>(towupper(c));
    return s;
}

bool HasState(const Json& node, const wchar_t* word)
{
    for (const Json& s : node["states"].array)
        if (s.string == word) return true;
    return false;
}

// Gives false both when the run was made without details and when the member is not listed, so it
// can tell something about an element only in a document made with --details.
bool HasMember(const Json& node, const wchar_t* name)
{
    if (!node.Has("details")) return false;
    for (const Json& m : node["details"]["members"].array)
        if (m["name"].string == name) return true;
    return false;
}

// The description gives positions relative to an origin, the document gives them on the screen.
// Only left and top are shifted; width and height must match as they are.
void ExpectRect(const Element& e, const Json& node, POINT origin)
{
    // An ASSERT returns only from this helper. The caller goes on with its remaining checks, so
    // one missing rectangle does not hide other differences.
    ASSERT_TRUE(e.location.has_value());
    ASSERT_EQ(node["rect"].type, Json::Type::Object);
    EXPECT_EQ(node["rect"]["left"].number, e.location->left + origin.x);
    EXPECT_EQ(node["rect"]["top"].number, e.location->top + origin.y);
    EXPECT_EQ(node["rect"]["width"].number, e.location->width);
    EXPECT_EQ(node["rect"]["height"].number, e.location->height);
}

// Ties one word of the document's "states" to the bits of the described state that must produce
// it. With a member named, the rule applies only to elements whose details list that member.
struct StateRule {
    const wchar_t* word;
    const wchar_t* member;  // null: the item's own state, always read
    std::function<bool(LONG state)> expected;
};

// "checked" has no rule here, as it is tested on chosen elements through kRoleStates.
const StateRule kStateRules[] = {
    {L"hidden", nullptr, [](LONG s) { return (s & STATE_SYSTEM_INVISIBLE) != 0; }},
    {L"disabled", nullptr, [](LONG s) { return (s & STATE_SYSTEM_UNAVAILABLE) != 0; }},
    {L"focused", nullptr, [](LONG s) { return (s & STATE_SYSTEM_FOCUSED) != 0; }},
    {L"default", L"Default", [](LONG s) { return (s & STATE_SYSTEM_DEFAULT) != 0; }},
    {L"mixed", L"State", [](LONG s) { return (s & STATE_SYSTEM_MIXED) != 0; }},
    {L"selected", L"Selected", [](LONG s) { return (s & STATE_SYSTEM_SELECTED) != 0; }},
    {L"expanded", L"Expanded", [](LONG s) { return (s & STATE_SYSTEM_EXPANDED) != 0; }},
};

void ExpectStates(const Element& e, const Json& node)
{
    for (const StateRule& rule : kStateRules) {
        // Without the member the word is not checked in either direction. A list, for example, has
        // no Selected member, so a selected bit in its described state must not lead to an
        // expected "selected".
        if (rule.member && !HasMember(node, rule.member)) continue;
        // Compares both ways: a word that is missing fails, and so does a word shown without its
        // bit.
        EXPECT_EQ(HasState(node, rule.word), rule.expected(e.state)) << Narrow(rule.word);
    }
}

// The children of e as the engine must see them below node: one item each, in order, with
// the identification the engine's naming gives (caption or index among the nameless of the
// type; group index by occurrence of type and caption among the siblings).
void ExpectChildren(const Element& e, const Json& node, POINT origin, const std::string& path)
{
    const auto& children = node["children"].array;
    // Must stop here on a difference, because the loop uses one index for both lists.
    ASSERT_EQ(children.size(), e.Children().size()) << path;
    // Counts type and caption pairs among these siblings only. Each level of the recursion starts
    // with an empty map, so equal names under different parents do not affect each other.
    std::map<std::wstring, int> seen;
    for (size_t i = 0; i < children.size(); ++i) {
        const Element& kid = *e.Children()[i];
        const Json& item = children[i];
        const std::wstring type = TypeName(kid);
        const std::optional<std::wstring> caption = Caption(kid);
        const std::string here = path + "/" + Narrow(type) + "[" + std::to_string(i) + "]";
        SCOPED_TRACE(here);
        EXPECT_EQ(item["typeName"].string, type);
        // The count before this element is taken, then raised. Two buttons "OK" get 0 and 1, so
        // group indexes 1 and 2. Two nameless buttons share the key "BUTTON" and also get 0 and 1,
        // but there the number is the identifier and the group index stays 1. Upper makes names
        // that differ only in case count as the same.
        const int occurrence = seen[Upper(type + caption.value_or(L""))]++;
        if (caption) {
            ASSERT_EQ(item["objectIdentifier"].type, Json::Type::String);
            EXPECT_EQ(item["objectIdentifier"].string, *caption);
            EXPECT_EQ(item["objectGroupIndex"].number, occurrence + 1);
        } else {
            ASSERT_EQ(item["objectIdentifier"].type, Json::Type::Number);
            EXPECT_EQ(item["objectIdentifier"].number, occurrence);
            EXPECT_EQ(item["objectGroupIndex"].number, 1);
        }
        // The origin is the same at every depth: described locations are relative to the origin
        // handed in at the top, not to the parent element.
        ExpectRect(kid, item, origin);
        ExpectStates(kid, item);
        ASSERT_TRUE(item.Has("details"));
        const Json& details = item["details"];
        EXPECT_EQ(details["genericKey"].string, L"GENERIC@" + Upper(type));
        if (kid.role == ROLE_SYSTEM_CHECKBUTTON) {
            // The order matters: a disabled box reads "disabled" even when it is ticked, and one
            // with both the checked and the mixed bit reads "unchecked or mixed".
            const wchar_t* meaning = (kid.state & STATE_SYSTEM_UNAVAILABLE) ? L"disabled"
                                     : (kid.state & STATE_SYSTEM_CHECKED) && !(kid.state & STATE_SYSTEM_MIXED)
                                         ? L"checked"
                                         : L"unchecked or mixed";
            EXPECT_EQ(details["genericValueMeaning"].string, meaning);
        } else {
            // Only check boxes have a meaning for their generic value; for every other role the
            // document must hold an explicit null.
            EXPECT_EQ(details["genericValueMeaning"].type, Json::Type::Null);
        }
        ASSERT_EQ(details["moniker"].type, Json::Type::String);
        EXPECT_EQ(details["moniker"].string.rfind(L"MSAA", 0), 0u);
        // An element with a group index above 1 has two naming schemas, others have one. The
        // second button "OK" therefore needs two, the first only one.
        EXPECT_EQ(details["namingSchemas"].array.size(), item["objectGroupIndex"].number > 1 ? 2u : 1u);
        for (const Json& schema : details["namingSchemas"].array) EXPECT_EQ(schema["name"].string, type);
        EXPECT_TRUE(item["childrenListed"].boolean);
        // These elements must be first appearances. Repeated ones are expected only directly below
        // the form, where the dialog test handles them itself.
        EXPECT_EQ(item["sameAs"].type, Json::Type::Null);
        ExpectChildren(kid, item, origin, here);
    }
}

// Counts the node itself too, so a leaf gives 1 and the sum over the window roots can be compared
// with "elementCount".
size_t CountNodes(const Json& node)
{
    size_t n = 1;
    for (const Json& c : node["children"].array) n += CountNodes(c);
    return n;
}

// Looks at direct children only and returns the first match or null. The pointer leads into the
// given node, so the document must outlive it.
const Json* ChildOfType(const Json& node, const wchar_t* type, const wchar_t* identifier)
{
    for (const Json& c : node["children"].array)
        if (c["typeName"].string == type && c["objectIdentifier"].string == identifier) return &c;
    return nullptr;
}

// The numbers of the JSON document are cast to whole screen coordinates.
POINT OriginOf(const Json& node)
{
    return POINT{static_cast<LONG>(node["rect"]["left"].number), static_cast<LONG>(node["rect"]["top"].number)};
}

// How the tree starts an element's line: type, identifier (a name quoted, an unnamed
// element's index said as such), group index above 1.
std::string LineStart(const Json& e)
{
    // A second button "OK" gives Button "OK" [2], and the first nameless button gives Button
    // (unnamed #0). Group index 1 is left out, as the tree does not print it.
    std::string start = Narrow(e["typeName"].string);
    const Json& id = e["objectIdentifier"];
    if (id.type == Json::Type::String) start += " \"" + Narrow(id.string) + "\"";
    if (id.type == Json::Type::Number) start += " (unnamed #" + std::to_string(static_cast<long>(id.number)) + ")";
    if (e["objectGroupIndex"].number > 1) start += " [" + std::to_string(static_cast<long>(e["objectGroupIndex"].number)) + "]";
    return start;
}

class InspectorOutput : public testing::Test {
protected:
    // The two runs are made once and shared by all tests of this fixture, because each starts the
    // whole program. The tests only read the results; a test that needs other options makes a run
    // of its own.
    static void SetUpTestSuite()
    {
        details_ = new RunResult(RunInspector({L"--json", L"--details"}));
        text_ = new RunResult(RunInspector({}));
    }
    static void TearDownTestSuite()
    {
        delete details_;
        delete text_;
    }
    static Json Document(const RunResult& run)
    {
        // EXPECT is used because an ASSERT cannot return from a function with a result. After a
        // failed run the parse still happens, on whatever was printed.
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        return ParseJson(run.out);
    }

    static inline RunResult* details_ = nullptr;
    static inline RunResult* text_ = nullptr;
};

TEST_F(InspectorOutput, JsonDocumentHasStableKeysAndCountsWhatItHolds)
{
    const Json doc = Document(*details_);
    // The vectors are compared in order, so a key that is added, lost or moved fails the test.
    EXPECT_EQ(doc.Keys(), (std::vector<std::string>{"tool", "walker", "windows", "windowCount", "elementCount"}));
    EXPECT_EQ(doc["walker"].string, L"tree");
    size_t elements = 0;
    for (const Json& w : doc["windows"].array) {
        EXPECT_EQ(w.Keys(), (std::vector<std::string>{"handle", "className", "title", "windowRect", "root"}));
        // Elements listed a second time are nodes as well, so "elementCount" includes the repeated
        // ones.
        elements += CountNodes(w["root"]);
    }
    EXPECT_EQ(doc["windowCount"].number, doc["windows"].array.size());
    EXPECT_EQ(doc["elementCount"].number, elements);
    const Json& first = doc["windows"].array[0]["root"];
    EXPECT_EQ(first.Keys(), (std::vector<std::string>{"id", "typeName", "objectIdentifier", "objectGroupIndex", "states",
                                                      "rect", "childrenListed", "sameAs", "details", "children"}));
}

TEST_F(InspectorOutput, WindowsAreTheDemoWindowsInTheirOrder)
{
    const zpInspect::DemoDescription demo = zpInspect::MakeDemoDescription();
    const Json doc = Document(*details_);
    ASSERT_EQ(doc["windows"].array.size(), demo.windows.size());
    for (size_t i = 0; i < demo.windows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc["windows"][i]["className"].string, demo.windows[i].layout.className);
        EXPECT_EQ(doc["windows"][i]["title"].string, demo.windows[i].layout.title);
    }
}

TEST_F(InspectorOutput, DialogElementsAreTheDescribedElements)
{
    const zpInspect::DemoDescription demo = zpInspect::MakeDemoDescription();
    const Json doc = Document(*details_);
    const zpInspect::DemoWindowDescription& dialog = demo.windows.at(0);
    const Json& form = doc["windows"].array[0]["root"];
    EXPECT_EQ(form["typeName"].string, L"Form");
    EXPECT_EQ(form["objectIdentifier"].string, dialog.layout.title);

    // The window's frame parts that are shown come first, in the window object's order;
    // hidden ones (scroll bars, grip) are not listed.
    std::vector<const Element*> shown;
    // Holds pointers into the description, so "demo" must stay alive as long as this list is used.
    for (const auto& part : dialog.layout.window->Children())
        if (!(part->state & STATE_SYSTEM_INVISIBLE)) shown.push_back(part.get());
    // At least as many, not exactly: after the frame parts the form also lists the client's
    // children once more.
    ASSERT_GE(form["children"].array.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(form["children"][i]["typeName"].string, TypeName(*shown[i]));
    }
    for (const Json& c : form["children"].array) {
        EXPECT_NE(c["typeName"].string, L"ScrollBar");
        EXPECT_NE(c["typeName"].string, L"Grip");
    }

    const Json* client = ChildOfType(form, L"Client", dialog.layout.client->name->c_str());
    ASSERT_NE(client, nullptr);
    // The origin comes from the document, as the description cannot know where the window stands
    // on the screen. All positions below are thus checked relative to the client.
    const POINT origin = OriginOf(*client);
    ExpectChildren(*dialog.layout.client, *client, origin, "Client");
    // Beside the client object, the window object lists the client's children once more: each
    // is marked as the same element as the client's child, and each of those is met once.
    std::map<std::wstring, const Json*> clientChildren;
    // Keyed by element id, which is what "sameAs" refers to. Each repeated element removes its
    // entry below, so the map holds the client's children not yet met a second time.
    for (const Json& c : (*client)["children"].array) clientChildren[c["id"].string] = &c;
    size_t again = 0;
    for (const Json& c : form["children"].array) {
        // Compares addresses, which works because "client" points into this same array.
        if (&c == client) continue;
        if (c["sameAs"].type == Json::Type::Null) {
            // No first appearance may follow a repeated element, so the repeated ones must form
            // the end of the list.
            EXPECT_EQ(again, 0u) << "a first appearance after the repeated ones: " << Narrow(c["typeName"].string);
            continue;
        }
        ++again;
        const auto first = clientChildren.find(c["sameAs"].string);
        ASSERT_NE(first, clientChildren.end()) << Narrow(c["sameAs"].string);
        EXPECT_EQ(c["typeName"].string, (*first->second)["typeName"].string);
        EXPECT_EQ(c["rect"]["left"].number, (*first->second)["rect"]["left"].number);
        // The same element reached on two ways keeps its type and place but has a different
        // moniker on each.
        EXPECT_NE(c["details"]["moniker"].string, (*first->second)["details"]["moniker"].string);
        // Removing the entry makes a second reference to the same child fail in the look-up above.
        clientChildren.erase(first);
    }
    EXPECT_EQ(again, dialog.layout.client->Children().size());
    // Together with the count this shows a one-to-one match: no child of the client was left out
    // and none was repeated twice.
    EXPECT_TRUE(clientChildren.empty());

    const Json* menuBar = ChildOfType(form, L"MenuBar", dialog.menuBar->name->c_str());
    ASSERT_NE(menuBar, nullptr);
    // The menu bar is a frame part, yet its described location is relative to the client as well,
    // so the client's origin is used.
    ExpectRect(*dialog.menuBar, *menuBar, origin);
    ExpectChildren(*dialog.menuBar, *menuBar, origin, "MenuBar");
}

TEST_F(InspectorOutput, DropDownIsItsListWithTheDescribedItems)
{
    const zpInspect::DemoDescription demo = zpInspect::MakeDemoDescription();
    const Json doc = Document(*details_);
    // Here the window's root element is the client itself, with no form around it, so the list's
    // items are direct children of the root.
    const Element& list = *demo.windows.at(1).layout.client;
    const Json& root = doc["windows"].array[1]["root"];
    EXPECT_EQ(root["typeName"].string, L"List");
    EXPECT_EQ(root["objectIdentifier"].string, *list.name);
    // The origin is the root's own rectangle, so this checks the items' places within the list and
    // not where the list stands.
    ExpectChildren(list, root, OriginOf(root), "DropDown");
}

TEST_F(InspectorOutput, TreeLinesShowTheJsonElementsInOrder)
{
    // The document and the text come from two separate runs, so whatever may change between runs,
    // such as window handles, has to stay out of the comparison.
    const Json doc = Document(*details_);
    ASSERT_TRUE(text_->finished);
    ASSERT_EQ(text_->exitCode, 0u) << text_->err;
    const std::vector<std::string> lines = Lines(text_->out);

    // The start of each line: indentation, type, identifier; a run of elements seen a second
    // time is one line that counts them.
    std::vector<std::string> expected;
    // A std::function captured by reference lets the lambda call itself. It adds the parent before
    // its children, the order in which the tree prints them.
    std::function<void(const Json&, size_t)> add = [&](const Json& e, size_t level) {
        expected.push_back(std::string(level * 2, ' ') + LineStart(e));
        const auto& children = e["children"].array;
        // The index is moved on in the body, by one for a first appearance and by a whole run for
        // repeated elements.
        for (size_t i = 0; i < children.size();) {
            if (children[i]["sameAs"].type == Json::Type::Null) {
                add(children[i++], level + 1);
                continue;
            }
            size_t n = 0;
            while (i < children.size() && children[i]["sameAs"].type == Json::Type::String) ++i, ++n;
            // A run of 23 repeated elements below the root, at level 1, becomes one line with four
            // spaces and "(23 elements of Client ". Only this start is compared, so the rest of
            // the line is free.
            expected.push_back(std::string((level + 1) * 2, ' ') + "(" + std::to_string(n) + " elements of Client ");
        }
    };
    for (const Json& w : doc["windows"].array) {
        // The handle differs from run to run, so the expected text ends before its digits.
        expected.push_back("window 0x");
        add(w["root"], 1);
    }
    ASSERT_EQ(lines.size(), expected.size()) << text_->out;
    // Each expected string is only the beginning of its line; states and rectangle follow it and
    // are not checked here.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
    // The summary goes to standard error, which keeps standard output to the tree alone. Its count
    // is that of the document, although the tree folds repeated elements into one line.
    EXPECT_NE(text_->err.find("msaa-inspect: 2 windows, " + std::to_string(static_cast<long>(doc["elementCount"].number)) +
                              " elements"),
              std::string::npos)
        << text_->err;
}

// The first element in document order of that type, identifier and group index.
const Json* FindElement(const Json& node, const wchar_t* type, const wchar_t* identifier, double groupIndex)
{
    // The node is tested before its children, so a parent wins over a match below it. The result
    // points into the document and is null when nothing matches.
    if (node["typeName"].string == type && node["objectIdentifier"].string == identifier &&
        node["objectGroupIndex"].number == groupIndex)
        return &node;
    for (const Json& child : node["children"].array)
        if (const Json* found = FindElement(child, type, identifier, groupIndex)) return found;
    return nullptr;
}

// The state words that come from the script object's role members, where the demo has them.
struct RoleStateCase {
    const wchar_t* type;
    const wchar_t* identifier;
    double groupIndex;
    const wchar_t* word;
    const wchar_t* member;  // the member it comes from, and its value in the details
    // -1 stands for a boolean member that must be true; other values are compared as numbers.
    double value;
};

// The second button "OK" is the default one, so its row needs group index 2. The two check boxes
// share the State member and differ by its value, 1 for checked and 2 for mixed.
const RoleStateCase kRoleStates[] = {
    {L"CheckBox", L"Gift wrap", 1, L"checked", L"State", 1},
    {L"CheckBox", L"Express delivery", 1, L"mixed", L"State", 2},
    {L"RadioButton", L"Standard", 1, L"checked", L"State", 1},
    {L"MenuItem", L"View", 1, L"checked", L"Checked", -1},
    {L"Button", L"OK", 2, L"default", L"Default", -1},
    {L"OutlineItem", L"Fruit", 1, L"expanded", L"Expanded", -1},
    {L"OutlineItem", L"Berries", 1, L"selected", L"Selected", -1},
    {L"ListItem", L"Banana", 1, L"selected", L"Selected", -1},
    {L"ListItem", L"Dates", 1, L"selected", L"Selected", -1},
    {L"PageTab", L"General", 1, L"selected", L"Selected", -1},
};

TEST_F(InspectorOutput, RoleStatesShowInTheTreeAndTheDocument)
{
    const Json doc = Document(*details_);
    ASSERT_TRUE(text_->finished);
    for (const RoleStateCase& c : kRoleStates) {
        SCOPED_TRACE(Narrow(std::wstring(c.type) + L" " + c.identifier + L" " + c.word));
        const Json* node = nullptr;
        // Once an element is found the remaining windows are skipped, so the first match in window
        // order counts.
        for (const Json& w : doc["windows"].array)
            if (!node) node = FindElement(w["root"], c.type, c.identifier, c.groupIndex);
        ASSERT_TRUE(node);
        EXPECT_TRUE(HasState(*node, c.word));
        const Json* member = nullptr;
        for (const Json& m : (*node)["details"]["members"].array)
            if (m["name"].string == c.member) member = &m;
        ASSERT_TRUE(member) << "the role member is listed with the details";
        // A boolean and a number are held in different fields of the JSON value, so the two kinds
        // need separate checks.
        if (c.value == -1)
            EXPECT_TRUE((*member)["value"].boolean);
        else
            EXPECT_EQ((*member)["value"].number, c.value);

        // The tree's line of the element carries the same word.
        std::string start = Narrow(std::wstring(c.type) + L" \"" + c.identifier + L"\"");
        if (c.groupIndex > 1) start += " [" + std::to_string(static_cast<long>(c.groupIndex)) + "]";
        std::istringstream in(text_->out);
        bool seen = false;
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find_first_not_of(' ');
            if (at == std::string::npos || line.compare(at, start.size(), start) != 0) continue;
            // The start must be followed by a space or the end of the line, so it cannot match
            // just the beginning of a longer text.
            if (line.size() > at + start.size() && line[at + start.size()] != ' ') continue;
            // The spaces on both sides make it a whole word: "checked" is not found inside
            // "unchecked".
            EXPECT_NE(line.find(" " + Narrow(c.word) + " "), std::string::npos) << line;
            seen = true;
            // Only the first matching line is examined, in line with FindElement, which also takes
            // the first element in document order.
            break;
        }
        EXPECT_TRUE(seen) << "no tree line starts " << start;
    }
    // A list selects its items; it is not selectable itself, whatever its state says.
    const Json* items = FindElement(doc["windows"].array[0]["root"], L"List", L"Items", 1);
    ASSERT_TRUE(items);
    // Without the member the "selected" rule in ExpectStates does not apply to lists.
    EXPECT_FALSE(HasMember(*items, L"Selected"));
}

TEST_F(InspectorOutput, UnfoldedTreeMarksEveryElementSeenAgain)
{
    const Json doc = Document(*details_);
    const RunResult run = RunInspector({L"--unfold"});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    // Window lines are left out because the list of elements below has no entry for them; after
    // that both can be compared index by index.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("window ", 0) != 0) lines.push_back(line);
    std::vector<const Json*> elements;
    // Takes every element, repeated ones included, since --unfold gives each a line of its own
    // instead of one line for a run.
    std::function<void(const Json&)> add = [&](const Json& e) {
        elements.push_back(&e);
        for (const Json& c : e["children"].array) add(c);
    };
    for (const Json& w : doc["windows"].array) add(w["root"]);
    ASSERT_EQ(lines.size(), elements.size()) << run.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The comparison goes both ways: an element with "sameAs" must carry the mark, and one
        // without it must not.
        const bool marked = lines[i].find(" (the same element as under Client \"Order options\")") != std::string::npos;
        EXPECT_EQ(marked, (*elements[i])["sameAs"].type == Json::Type::String) << lines[i];
    }
}

// --depth 1: the window's own element and its children; "childrenListed" is false, and the
// text's "..." follows the line, exactly for the children that have children of their own.
TEST_F(InspectorOutput, DepthLimitsTheLevelsBelowEachWindowsElement)
{
    // The full document is the reference: it tells which children have children of their own,
    // which the limited document cannot show.
    const Json full = Document(*details_);
    const RunResult json = RunInspector({L"--json", L"--depth", L"1"});
    // Needs --unfold, as the loop below expects one line for each child and a folded run would
    // shift the lines after it.
    const RunResult text = RunInspector({L"--depth", L"1", L"--unfold"});
    ASSERT_TRUE(json.finished && text.finished);
    ASSERT_EQ(json.exitCode, 0u) << json.err;
    ASSERT_EQ(text.exitCode, 0u) << text.err;
    const Json doc = ParseJson(json.out);
    const std::vector<std::string> lines = Lines(text.out);
    size_t line = 0;
    ASSERT_EQ(doc["windows"].array.size(), full["windows"].array.size());
    for (size_t i = 0; i < doc["windows"].array.size(); ++i) {
        const Json& root = doc["windows"][i]["root"];
        const Json& fullRoot = full["windows"][i]["root"];
        EXPECT_TRUE(root["childrenListed"].boolean);
        EXPECT_FALSE(root.Has("details"));
        ASSERT_EQ(root["children"].array.size(), fullRoot["children"].array.size());
        // "line" stands at the window's heading, line + 1 is its root element and line + 2 the
        // first child, so each window must have at least one child line. With 3 children the lines
        // are 0, 1 and 2 to 4, and the next window starts at 5.
        ASSERT_LT(line + 2, lines.size());
        EXPECT_EQ(lines[line + 1].find("..."), std::string::npos) << lines[line + 1];
        line += 2;
        for (size_t k = 0; k < root["children"].array.size(); ++k, ++line) {
            const Json& c = root["children"][k];
            const bool hasChildren = !fullRoot["children"][k]["children"].array.empty();
            SCOPED_TRACE(Narrow(c["typeName"].string));
            EXPECT_TRUE(c["children"].array.empty());
            // A child without children counts as fully listed even at the limit, because nothing
            // was left out.
            EXPECT_EQ(c["childrenListed"].boolean, !hasChildren);
            ASSERT_LT(line, lines.size());
            // The bracket belongs to the search: the dots must come directly after a closing
            // bracket, so dots inside a name do not count.
            EXPECT_EQ(lines[line].find(") ...") != std::string::npos, hasChildren) << lines[line];
        }
    }
    // Every line has been used, so the text has no extra lines after the last window.
    EXPECT_EQ(line, lines.size());
}

TEST(InspectorSelection, WindowByTitleAndClassPatternByOption)
{
    struct Case {
        const char* label;
        std::vector<std::wstring> arguments;
        std::vector<std::wstring> classes;
    };
    // "*DROPDOWN" finds zpDemoDropDown, so patterns ignore case and take wildcards. In the last
    // case a carriage return separates two patterns, and windows that match either are kept.
    const Case cases[] = {
        {"title", {L"--window", L"Order options"}, {L"zpDemoDialog"}},
        {"class name of a window without a title", {L"--window", L"zpDemoDropDown"}, {L"zpDemoDropDown"}},
        {"class pattern", {L"--class", L"*DROPDOWN"}, {L"zpDemoDropDown"}},
        {"two patterns", {L"--class", L"zpDemoDialog\rzpDemoDropDown"}, {L"zpDemoDialog", L"zpDemoDropDown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Depth 0 keeps only each window's root element, which is enough here because only the
        // class names are compared.
        std::vector<std::wstring> arguments = {L"--json", L"--depth", L"0"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run = RunInspector(arguments);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0u) << run.err;
        const Json doc = ParseJson(run.out);
        std::vector<std::wstring> classes;
        for (const Json& w : doc["windows"].array) classes.push_back(w["className"].string);
        // The order is compared too: windows appear in the demo's order.
        EXPECT_EQ(classes, c.classes);
    }
}

TEST(InspectorSelection, SummaryCountsInWords)
{
    // One window at depth 0 gives a count of one for both, so the summary must use the singular
    // "window" and "element".
    const RunResult run = RunInspector({L"--window", L"zpDemoDropDown", L"--depth", L"0"});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.err.find("msaa-inspect: 1 window, 1 element, "), std::string::npos) << run.err;
}

}  // namespace
