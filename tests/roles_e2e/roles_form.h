#pragma once
// The form the role tests drive: a kit window on its own GUI thread whose client holds one
// element of every role that has a behaviour, in reading order one below the other, and the
// engine's side that reaches them through the real plug-in's tree module.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/fixture_window.h"
#include "tests/support/engine_harness.h"
#include "zpMSAAAppHook.h"

namespace zpTest {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using zpTest::CallByName;
using zpTest::HasMember;
using zpTest::Property;
using zpTest::PutByName;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Fault;
using zpFixtures::Member;
using Names = std::vector<std::wstring>;

inline VARIANT MSAAChild(LONG id)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// A value as the tables write it: texts as they stand (a null string reaches a script as an
// empty one), numbers in decimal, booleans "true" and "false".
inline std::wstring Show(const ScopedVariant& value)
{
    const VARIANT& v = value.Get();
    switch (v.vt) {
    case VT_BSTR: return std::wstring(v.bstrVal ? v.bstrVal : L"", SysStringLen(v.bstrVal));
    case VT_I4: return std::to_wstring(v.lVal);
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? L"true" : v.boolVal == VARIANT_FALSE ? L"false" : L"<bool?>";
    case VT_EMPTY: return L"<empty>";
    case VT_DISPATCH: return v.pdispVal ? L"<object>" : L"<nothing>";
    default: return L"<vt " + std::to_wstring(v.vt) + L">";
    }
}

// Check boxes that move on by one state per click: two-state ones between unchecked and
// checked, three-state ones on to indeterminate and back to unchecked.
inline std::function<HRESULT(Element&)> Toggles(bool threeState)
{
    return [threeState](Element& box) {
        const LONG bits = STATE_SYSTEM_CHECKED | STATE_SYSTEM_MIXED;
        const LONG now = box.state & bits;
        LONG next = now ? 0 : STATE_SYSTEM_CHECKED;
        if (threeState && now == STATE_SYSTEM_CHECKED) next = STATE_SYSTEM_MIXED;
        box.state = (box.state & ~bits) | next;
        return S_OK;
    };
}

struct RolesForm {
    ElementPtr client;
    std::map<std::wstring, Element*> elements;
    std::unique_ptr<zpFixtures::FixtureWindow> window;

    RolesForm()
    {
        client = Element::Object(ROLE_SYSTEM_CLIENT, L"Roles");
        client->location = zpFixtures::Location{50, 50, 600, 500};
        int slot = 0;
        auto add = [&](const wchar_t* key, LONG role, std::optional<std::wstring> name, LONG state,
                       bool located = true) {
            ElementPtr e = Element::Object(role, std::move(name));
            e->state = state;
            if (located) e->location = zpFixtures::Location{60, 60 + 24 * slot++, 200, 20};
            elements[key] = client->Add(e);
            return e.get();
        };
        add(L"OK", ROLE_SYSTEM_PUSHBUTTON, L"OK", STATE_SYSTEM_DEFAULT | STATE_SYSTEM_FOCUSABLE);
        elements[L"OK"]->description = L"Says yes";
        elements[L"OK"]->defaultAction = L"Press";
        add(L"0", ROLE_SYSTEM_PUSHBUTTON, std::nullopt, 0);
        add(L"Toggle", ROLE_SYSTEM_PUSHBUTTON, L"Toggle", STATE_SYSTEM_CHECKED);
        add(L"Held", ROLE_SYSTEM_PUSHBUTTON, L"Held", STATE_SYSTEM_PRESSED);
        add(L"Two", ROLE_SYSTEM_CHECKBUTTON, L"Two", 0)->doDefaultAction = Toggles(false);
        add(L"Three", ROLE_SYSTEM_CHECKBUTTON, L"Three", STATE_SYSTEM_CHECKED)->doDefaultAction = Toggles(true);
        add(L"Mixed", ROLE_SYSTEM_CHECKBUTTON, L"Mixed", STATE_SYSTEM_MIXED)->doDefaultAction = Toggles(true);
        add(L"Locked", ROLE_SYSTEM_CHECKBUTTON, L"Locked", STATE_SYSTEM_READONLY)->doDefaultAction = [](Element&) {
            return S_OK;
        };
        add(L"Radio", ROLE_SYSTEM_RADIOBUTTON, L"Radio", STATE_SYSTEM_CHECKED);
        add(L"Bold", ROLE_SYSTEM_MENUITEM, L"Bold, 1 of 3", STATE_SYSTEM_CHECKED);
        for (const wchar_t* key : {L"Fruit", L"Veg"}) {
            const bool expanded = key == std::wstring(L"Veg");
            Element* item = add(key, ROLE_SYSTEM_OUTLINEITEM, expanded ? L"Veg" : L"Fruit, 2 of 4",
                                expanded ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED);
            item->doDefaultAction = [](Element& e) {
                e.state ^= STATE_SYSTEM_EXPANDED | STATE_SYSTEM_COLLAPSED;
                return S_OK;
            };
        }
        add(L"Name", ROLE_SYSTEM_TEXT, L"Name", STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE)->value = L"Ann";
        add(L"Total, 1 of 2", ROLE_SYSTEM_STATICTEXT, L"Total, 1 of 2", 0);
        add(L"Options", ROLE_SYSTEM_PAGETAB, L"OptionsTab", 0);
        add(L"Fruits", ROLE_SYSTEM_LIST, L"Fruits", STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_MULTISELECTABLE);
        add(L"Pick", ROLE_SYSTEM_LISTITEM, L"Pick, 1 of 1",
            STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_SELECTED | STATE_SYSTEM_FOCUSABLE);
        add(L"Nowhere", ROLE_SYSTEM_PUSHBUTTON, L"Nowhere", 0, false);
        // Below the others, so that the reading order of those above stays as it is.
        add(L"Both", ROLE_SYSTEM_CHECKBUTTON, L"Both", STATE_SYSTEM_CHECKED | STATE_SYSTEM_MIXED);
        add(L"Cell", ROLE_SYSTEM_CELL, L"Cell", STATE_SYSTEM_EXTSELECTABLE);
        add(L"Row", ROLE_SYSTEM_ROW, L"Row", STATE_SYSTEM_MULTISELECTABLE);

        zpFixtures::FrameParts parts;
        parts.titleBar = false;
        parts.systemMenu = false;
        zpFixtures::WindowLayout layout;
        layout.className = L"ZpRolesForm";
        layout.title = L"Roles form";
        layout.bounds = {50, 50, 600, 500};
        layout.client = client;
        layout.window = zpFixtures::MakeWindowObject(L"Roles form", parts, client);
        layout.nativeObject = Element::Object(ROLE_SYSTEM_CLIENT, L"Native model");
        window = std::make_unique<zpFixtures::FixtureWindow>(layout);
    }

    Element* Named(const std::wstring& key) const { return elements.at(key); }
};

// The engine's view of a form window: its window item, and its items by ObjectIdentifier (the
// window item's children and the client's).
class FormEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine_.Tree()); }
    void TearDown() override
    {
        items_.clear();
        root_ = nullptr;
        engine_.SetOption(zpTest::kClassPatternOption, ScopedVariant());
    }

    void UseForm(HWND window, const wchar_t* classPattern, std::wstring clientIdentifier)
    {
        window_ = window;
        clientIdentifier_ = std::move(clientIdentifier);
        engine_.SetPatterns(classPattern);
    }

    ComPtr<IDispatch> Root()
    {
        if (!root_) root_ = engine_.WindowObject(window_);
        return root_;
    }

    // The item of the form's window whose ObjectIdentifier reads as identifier.
    ComPtr<IDispatch> Item(const std::wstring& identifier)
    {
        if (items_.empty()) {
            for (const auto& child : engine_.Children(Root().Get()))
                items_[zpTest::Text(Property(child.Get(), L"ObjectIdentifier"))] = child;
            // The client's children, one level down.
            for (const auto& child : engine_.Children(items_[clientIdentifier_].Get()))
                items_[zpTest::Text(Property(child.Get(), L"ObjectIdentifier"))] = child;
        }
        const auto found = items_.find(identifier);
        if (found == items_.end()) {
            ADD_FAILURE() << "no item " << testing::PrintToString(identifier);
            return nullptr;
        }
        return found->second;
    }

    static ComPtr<IDispatch> Script(const ComPtr<IDispatch>& item)
    {
        if (!item) return nullptr;
        ComPtr<IDispatch> script;
        EXPECT_EQ(item.As<IzpObject>()->get_Instance(script.Put()), S_OK);
        return script;
    }
    ComPtr<IDispatch> ScriptOf(const std::wstring& identifier) { return Script(Item(identifier)); }

    // The interfaces the script object's type information offers, in order.
    static Names InterfacesOf(IDispatch* script)
    {
        Names names;
        UINT count = 0;
        EXPECT_EQ(script->GetTypeInfoCount(&count), S_OK);
        for (UINT i = 0; i < count; ++i) {
            ComPtr<ITypeInfo> info;
            EXPECT_EQ(script->GetTypeInfo(i, 0, info.Put()), S_OK);
            BaseKF::UniqueBstr name;
            if (info) info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
            names.push_back(name.Str());
        }
        return names;
    }

    zpTest::Engine engine_;

private:
    HWND window_ = nullptr;
    std::wstring clientIdentifier_;
    ComPtr<IDispatch> root_;
    std::map<std::wstring, ComPtr<IDispatch>> items_;
};

class RolesEndToEnd : public FormEndToEnd {
protected:
    void SetUp() override
    {
        FormEndToEnd::SetUp();
        form_ = std::make_unique<RolesForm>();
        UseForm(form_->window->Hwnd(), L"ZpRoles*", L"Roles");
    }
    void TearDown() override
    {
        FormEndToEnd::TearDown();
        form_.reset();
    }

    std::unique_ptr<RolesForm> form_;
};

}  // namespace zpTest
