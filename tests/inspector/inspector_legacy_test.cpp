// msaa-inspect --legacy on its demo application, run as its own program: the JSON document
// (with details) checked object by object against the provider kit's description of the demo
// (tools/demo_dialog.h), and the text checked against the JSON document. What the legacy
// module computes (naming, numbering, which children it lists) is tested with the plug-in;
// here only that the inspector shows what the module and the objects' script instances hand
// out, at the place where they hand it out.

#include <gtest/gtest.h>
#include <oleacc.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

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

// The English role texts scripts get whatever the system's language, for the demo's roles.
std::wstring RoleText(LONG role)
{
    static const std::map<LONG, std::wstring> texts = {
        {ROLE_SYSTEM_WINDOW, L"window"},         {ROLE_SYSTEM_CLIENT, L"client"},
        {ROLE_SYSTEM_TITLEBAR, L"title bar"},    {ROLE_SYSTEM_MENUBAR, L"menu bar"},
        {ROLE_SYSTEM_SCROLLBAR, L"scroll bar"},  {ROLE_SYSTEM_GRIP, L"grip"},
        {ROLE_SYSTEM_MENUITEM, L"menu item"},    {ROLE_SYSTEM_LIST, L"list"},
        {ROLE_SYSTEM_LISTITEM, L"list item"},    {ROLE_SYSTEM_OUTLINE, L"outline"},
        {ROLE_SYSTEM_OUTLINEITEM, L"outline item"}, {ROLE_SYSTEM_PAGETAB, L"page tab"},
        {ROLE_SYSTEM_PAGETABLIST, L"page tab list"}, {ROLE_SYSTEM_STATICTEXT, L"text"},
        {ROLE_SYSTEM_TEXT, L"editable text"},    {ROLE_SYSTEM_PUSHBUTTON, L"push button"},
        {ROLE_SYSTEM_CHECKBUTTON, L"check box"}, {ROLE_SYSTEM_RADIOBUTTON, L"radio button"},
        {ROLE_SYSTEM_COMBOBOX, L"combo box"},
    };
    const auto it = texts.find(role);
    return it == texts.end() ? L"?" : it->second;
}

// The system's texts of the state bits, lowest bit first, as the accessible wrapper gives them.
std::vector<std::wstring> StateTexts(LONG state)
{
    std::vector<std::wstring> texts;
    for (DWORD bit = 1; bit <= 0x40000000; bit <<= 1) {
        if (!(static_cast<DWORD>(state) & bit)) continue;
        wchar_t text[260] = {};
        if (GetStateTextW(bit, text, 260)) texts.emplace_back(text);
    }
    return texts;
}

std::vector<std::wstring> Strings(const Json& array)
{
    std::vector<std::wstring> strings;
    for (const Json& s : array.array) strings.push_back(s.string);
    return strings;
}

std::wstring Join(const std::vector<std::wstring>& parts, const wchar_t* separator)
{
    std::wstring out;
    for (const std::wstring& p : parts) out += (out.empty() ? L"" : separator) + p;
    return out;
}

const Json* Member(const Json& node, const std::wstring& name)
{
    for (const Json& m : node["details"]["members"].array)
        if (m["name"].string == name) return &m;
    return nullptr;
}

// The wrapper's members of the element, under the prefix a script reaches them by.
void ExpectWrapperMembers(const Element& e, const Json& node, const std::wstring& prefix, POINT origin)
{
    SCOPED_TRACE(Narrow(prefix));
    const Json* name = Member(node, prefix + L"AName");
    const Json* role = Member(node, prefix + L"Role");
    const Json* state = Member(node, prefix + L"State");
    const Json* left = Member(node, prefix + L"Location.SLeft");
    const Json* top = Member(node, prefix + L"Location.STop");
    const Json* width = Member(node, prefix + L"Location.Width");
    const Json* height = Member(node, prefix + L"Location.Height");
    for (const Json* m : {name, role, state, left, top, width, height}) ASSERT_TRUE(m);
    ASSERT_TRUE(Member(node, prefix + L"Value") && Member(node, prefix + L"Description"));
    EXPECT_EQ((*name)["value"].string, e.name.value_or(L""));
    EXPECT_TRUE((*name)["writable"].boolean);
    EXPECT_EQ((*role)["value"].string, RoleText(e.role));
    EXPECT_EQ((*state)["value"].string, Join(StateTexts(e.state), L"\r\n"));
    if (!e.location) return;
    EXPECT_EQ((*left)["value"].number, e.location->left + origin.x);
    EXPECT_EQ((*top)["value"].number, e.location->top + origin.y);
    EXPECT_EQ((*width)["value"].number, e.location->width);
    EXPECT_EQ((*height)["value"].number, e.location->height);
}

// One object of the view against the element it stands for: its Id (its place among the
// objects its parent lists, from 1), its role and state texts, its rectangle and its wrapper's
// members. Its item name is the module's; here it must be there.
void ExpectObject(const Element& e, const Json& node, long id, POINT origin)
{
    EXPECT_EQ(node["typeName"].string, L"NativeMSAA");
    ASSERT_EQ(node["itemName"].type, Json::Type::String);
    EXPECT_FALSE(node["itemName"].string.empty());
    EXPECT_EQ(node["objectId"].number, id);
    EXPECT_EQ(node["role"].string, RoleText(e.role));
    EXPECT_EQ(Strings(node["states"]), StateTexts(e.state));
    if (e.location) {
        ASSERT_EQ(node["rect"].type, Json::Type::Object);
        EXPECT_EQ(node["rect"]["left"].number, e.location->left + origin.x);
        EXPECT_EQ(node["rect"]["top"].number, e.location->top + origin.y);
        EXPECT_EQ(node["rect"]["width"].number, e.location->width);
        EXPECT_EQ(node["rect"]["height"].number, e.location->height);
    }
    ASSERT_TRUE(node.Has("details"));
    ASSERT_EQ(node["details"]["moniker"].type, Json::Type::String);
    EXPECT_EQ(node["details"]["moniker"].string.rfind(L"NativeMSAA!", 0), 0u);
    EXPECT_FALSE(node["details"].Has("genericKey")) << "tree-only details";
    EXPECT_FALSE(Member(node, L"MSAA.AsClient.AName")) << "only windows show their client view";
    ExpectWrapperMembers(e, node, L"", origin);
}

// The objects an element's object lists: one for each child element, in order.
void ExpectChildren(const Element& e, const Json& node, POINT origin, const std::string& path)
{
    const auto& children = node["children"].array;
    ASSERT_EQ(children.size(), e.Children().size()) << path;
    for (size_t i = 0; i < children.size(); ++i) {
        const Element& kid = *e.Children()[i];
        const std::string here = path + "/" + Narrow(kid.name.value_or(L"")) + "[" + std::to_string(i) + "]";
        SCOPED_TRACE(here);
        ExpectObject(kid, children[i], static_cast<long>(i + 1), origin);
        ExpectChildren(kid, children[i], origin, here);
    }
}

POINT OriginOf(const Json& node)
{
    return POINT{static_cast<LONG>(node["rect"]["left"].number), static_cast<LONG>(node["rect"]["top"].number)};
}

class InspectorLegacyView : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        details_ = new RunResult(RunInspector({L"--legacy", L"--json", L"--details"}));
        text_ = new RunResult(RunInspector({L"--legacy"}));
    }
    static void TearDownTestSuite()
    {
        delete details_;
        delete text_;
    }
    static Json Document()
    {
        EXPECT_TRUE(details_->finished);
        EXPECT_EQ(details_->exitCode, 0u) << details_->err;
        return ParseJson(details_->out);
    }

    static inline RunResult* details_ = nullptr;
    static inline RunResult* text_ = nullptr;
};

TEST_F(InspectorLegacyView, WindowsAreTheDemoWindowsWithTheirObjectsAndClientViews)
{
    const zpInspect::DemoDescription demo = zpInspect::MakeDemoDescription();
    const Json doc = Document();
    EXPECT_EQ(doc["walker"].string, L"legacy");
    ASSERT_EQ(doc["windows"].array.size(), demo.windows.size());
    for (size_t w = 0; w < demo.windows.size(); ++w) {
        SCOPED_TRACE(w);
        const zpInspect::DemoWindowDescription& described = demo.windows[w];
        const Json& window = doc["windows"][w];
        EXPECT_EQ(window["className"].string, described.layout.className);
        const Json& root = window["root"];
        EXPECT_EQ(root.Keys(), (std::vector<std::string>{"id", "typeName", "itemName", "objectId", "role", "states", "rect",
                                                         "childrenListed", "sameAs", "details", "children"}));
        EXPECT_EQ(root["itemName"].string, L"") << "a window object has no item name";
        EXPECT_EQ(root["objectId"].number, std::stoul(Narrow(window["handle"].string), nullptr, 16))
            << "a window object's Id is its window";
        EXPECT_EQ(root["role"].string, RoleText(ROLE_SYSTEM_WINDOW));
        EXPECT_EQ(root["details"]["moniker"].string.rfind(L"NativeMSAA!", 0), 0u);
        ExpectWrapperMembers(*described.layout.window, root, L"", POINT{0, 0});
        ASSERT_TRUE(Member(root, L"Location.SLeft"));
        EXPECT_EQ((*Member(root, L"Location.SLeft"))["value"].number, window["windowRect"]["left"].number);

        // The window object's pass lists its own children (the frame parts and the client),
        // then the client object's pass the client's children; the Ids run on across both.
        const Element& frame = *described.layout.window;
        const Element& client = *described.layout.client;
        const auto& children = root["children"].array;
        ASSERT_EQ(children.size(), frame.Children().size() + client.Children().size());
        long id = 1;
        const Json* clientNode = nullptr;
        for (const auto& part : frame.Children()) {
            const Json& node = children[static_cast<size_t>(id - 1)];
            SCOPED_TRACE(Narrow(node["itemName"].string));
            EXPECT_EQ(node["objectId"].number, id);
            EXPECT_EQ(node["role"].string, RoleText(part->role));
            EXPECT_EQ(Strings(node["states"]), StateTexts(part->state));
            if (part.get() == &client) clientNode = &node;
            ++id;
        }
        ASSERT_TRUE(clientNode);
        const POINT clientOrigin = OriginOf(*clientNode);
        ExpectObject(client, *clientNode, static_cast<long>((*clientNode)["objectId"].number), clientOrigin);
        ExpectChildren(client, *clientNode, clientOrigin, "client");
        for (size_t i = 0; i < client.Children().size(); ++i, ++id) {
            const Element& kid = *client.Children()[i];
            SCOPED_TRACE("client's pass " + std::to_string(i));
            ExpectObject(kid, children[static_cast<size_t>(id - 1)], id, clientOrigin);
        }

        // The window's client view (MSAA.AsClient) is the client element.
        ExpectWrapperMembers(client, root, L"MSAA.AsClient.", clientOrigin);
        ASSERT_TRUE(Member(root, L"MSAA.AsClient.Location.SLeft"));
        EXPECT_EQ((*Member(root, L"MSAA.AsClient.Location.SLeft"))["value"].number, (*clientNode)["rect"]["left"].number);
    }
    // The dialog's menu bar lies over the client's top strip.
    const Json& dialog = doc["windows"].array[0]["root"];
    const Json& menuBar = dialog["children"].array[2];
    ASSERT_EQ(menuBar["role"].string, RoleText(ROLE_SYSTEM_MENUBAR));
    ExpectChildren(*demo.windows[0].menuBar, menuBar, OriginOf(dialog["children"].array[3]), "menu bar");
}

// Item names as the legacy module gives them to the client's children of the dialog: a
// prefix of the role, the cleaned name, and a second occurrence numbered.
TEST_F(InspectorLegacyView, ItemNamesStandAtTheirObjects)
{
    const Json doc = Document();
    const Json& client = doc["windows"].array[0]["root"]["children"].array[3];
    ASSERT_EQ(client["itemName"].string, L"cl_Order_options");
    const std::vector<std::wstring> expected = {
        L"text_Customer", L"editable_text_Customer", L"text_Country", L"combo_box_Country", L"page_tab_list_Sections",
        L"cb_Gift_wrap", L"cb_Express_delivery", L"cb_Newsletter", L"rb_Standard", L"rb_Priority", L"text_Items",
        L"list_Items", L"push_button", L"PUSH_BUTTON_2", L"text_Categories", L"outline_Categories", L"text_Coupon",
        L"editable_text_Coupon", L"btn_OK", L"text_Total_4200_EUR", L"BTN_OK_2", L"btn_Cancel", L"btn_Help",
    };
    std::vector<std::wstring> names;
    for (const Json& c : client["children"].array) names.push_back(c["itemName"].string);
    EXPECT_EQ(names, expected);
}

// Each line: indentation, item name (a window's said to have none), Id, role text quoted, the
// state texts in brackets, the rectangle. The text comes from a run of its own, so that a
// window's handle, and its object's Id with it, is left out of the comparison.
TEST_F(InspectorLegacyView, TextLinesShowTheJsonObjectsInOrder)
{
    const Json doc = Document();
    ASSERT_TRUE(text_->finished);
    ASSERT_EQ(text_->exitCode, 0u) << text_->err;
    struct Expected {
        std::string start;
        std::string rest;  // what follows a window's handle or Id
    };
    std::vector<Expected> expected;
    std::function<void(const Json&, size_t)> add = [&](const Json& e, size_t level) {
        const std::wstring name = e["itemName"].string.empty() ? L"(no item name)" : e["itemName"].string;
        std::string start = std::string(level * 2, ' ') + Narrow(name) + " Id ";
        const std::string id = std::to_string(static_cast<unsigned long>(e["objectId"].number));
        std::string rest = " \"" + Narrow(e["role"].string) + "\"";
        if (!e["states"].array.empty()) rest += " [" + Narrow(Join(Strings(e["states"]), L", ")) + "]";
        const Json& r = e["rect"];
        rest += " (" + std::to_string(static_cast<long>(r["left"].number)) + "," +
                std::to_string(static_cast<long>(r["top"].number)) + " " + std::to_string(static_cast<long>(r["width"].number)) +
                "x" + std::to_string(static_cast<long>(r["height"].number)) + ")";
        if (level == 1)
            expected.push_back({start, rest});
        else
            expected.push_back({start + id + rest, ""});
        for (const Json& c : e["children"].array) add(c, level + 1);
    };
    for (const Json& w : doc["windows"].array) {
        expected.push_back({"window 0x", " " + Narrow(w["className"].string)});
        add(w["root"], 1);
    }
    const std::vector<std::string> lines = Lines(text_->out);
    ASSERT_EQ(lines.size(), expected.size()) << text_->out;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(expected[i].start, 0), 0u) << lines[i];
        if (expected[i].rest.empty()) continue;
        const size_t number = lines[i].find_first_not_of("0123456789ABCDEF", expected[i].start.size());
        ASSERT_NE(number, std::string::npos) << lines[i];
        EXPECT_GT(number, expected[i].start.size()) << lines[i];
        EXPECT_EQ(lines[i].compare(number, expected[i].rest.size(), expected[i].rest), 0) << lines[i];
    }
    EXPECT_NE(text_->err.find("msaa-inspect: 2 windows, " + std::to_string(static_cast<long>(doc["elementCount"].number)) +
                              " elements, "),
              std::string::npos)
        << text_->err;
    EXPECT_NE(text_->err.find("(legacy module)"), std::string::npos) << text_->err;
}

TEST_F(InspectorLegacyView, DetailsShowTheWrapperMembersBelowEachObject)
{
    const RunResult run = RunInspector({L"--legacy", L"--details", L"--window", L"zpDemoDropDown"});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const std::string out = run.out;
    for (const char* expected : {"| moniker: \"NativeMSAA!", "|   MSAA.AsClient.AName = \"Country\"",
                                 "|   AName = \"Norway, 2 of 3\"  (writable)", "|   Role = \"list item\"",
                                 "|   Location.Width = 218"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    EXPECT_EQ(out.find("generic key"), std::string::npos) << "tree-only details";
}

}  // namespace
