// The identifier property name the engine's name mapping uses ("Caption", "ControlIndex",
// "RecordClass" or the group index in their stead), against script objects that answer or
// refuse property gets. Not tested here: the other property indexes (tree item tests).

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/com_object.h"
#include "tests/support/inert_dispatch.h"
#include "tree/name_mapping_property_information.h"

using namespace zpMSAAHook;

namespace {

// Knows the names it is given; a property get of one succeeds unless invokeFails.
class NamedProperties : public BaseKF::ObjectRoot, public BaseKF::Implements<zpTest::InertDispatchFace> {
public:
    NamedProperties(std::set<std::wstring> names, bool invokeFails) : names_(std::move(names)), invokeFails_(invokeFails) {}

    // Looks up one name per call by exact, case-sensitive match, so "caption" is unknown to an
    // object given "Caption". Every known name gets the same id, which is enough because Invoke
    // never tells the names apart.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (count != 1 || !names_.count(names[0])) return DISP_E_UNKNOWNNAME;
        *ids = 42;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // The flags are compared for equality, so a get combined with DISPATCH_METHOD is refused
        // too. This check precedes the forced failure: E_FAIL therefore means the right member was
        // asked for in the right way.
        if (id != 42 || flags != DISPATCH_PROPERTYGET) return DISP_E_MEMBERNOTFOUND;
        if (invokeFails_) return E_FAIL;
        // The table below compares property names only, so no row depends on this value.
        result->vt = VT_I4;
        result->lVal = 1;
        return S_OK;
    }

    using InterfaceEntries = Implements::Map;

private:
    const std::set<std::wstring> names_;
    // Affects Invoke alone: the names still resolve, which separates a known name from a property
    // that can really be read.
    const bool invokeFails_;
};

BaseKF::ComPtr<IDispatch> Script(std::set<std::wstring> names, bool invokeFails = false)
{
    BaseKF::ComPtr<IDispatch> script;
    // A non-fatal check, since gtest's ASSERT macros need a function returning void.
    EXPECT_EQ((BaseKF::CreateAndQuery<NamedProperties>(script.Put(), std::move(names), invokeFails)), S_OK);
    return script;
}

}  // namespace

TEST(NameMapping, IdentifierPropertyName)
{
    // Taken before the inner block creates its script objects. They are released at that block's
    // closing brace, so the comparison after it notices any reference the mapping kept.
    const LONG locksBefore = BaseKF::ModuleLockCount();
    {
        auto caption = Script({L"Caption"});
        auto controlIndex = Script({L"ControlIndex"});
        // Knows both names, so a mapping that stopped at GetIDsOfNames would wrongly answer
        // "Caption" for this object.
        auto failing = Script({L"Caption", L"ControlIndex"}, true);
        BaseKF::ScopedVariant ok = BaseKF::ScopedVariant::OfString(L"OK");
        BaseKF::ScopedVariant report = BaseKF::ScopedVariant::OfString(L"Report - Editor");
        BaseKF::ScopedVariant path = BaseKF::ScopedVariant::OfString(L"C:\\data");
        BaseKF::ScopedVariant lines = BaseKF::ScopedVariant::OfString(L"two\nlines");
        BaseKF::ScopedVariant index = BaseKF::ScopedVariant::OfI4(0);
        BaseKF::ScopedVariant empty;

        struct Row {
            const char* label;
            // Rows own nothing: the variants and script pointers declared above must outlive the
            // table.
            const VARIANT& identifier;
            bool window;
            IDispatch* script;
            const wchar_t* expected;
        };
        // Text identifiers try "Caption", the number 0 and an empty variant "ControlIndex".
        // "Report - Editor" gives "RecordClass" for a window but "Caption" for a plain item. The
        // path and two-line rows pass a script that does answer "Caption", showing that the window
        // rule wins over the script.
        const Row rows[] = {
            {"caption answered", ok.Get(), false, caption.Get(), L"Caption"},
            {"caption not answered", ok.Get(), false, controlIndex.Get(), L"ObjectGroupIndex"},
            {"no script object", ok.Get(), false, nullptr, L"ObjectGroupIndex"},
            {"property get fails", ok.Get(), false, failing.Get(), L"ObjectGroupIndex"},
            {"control index answered", index.Get(), false, controlIndex.Get(), L"ControlIndex"},
            {"empty identifier", empty.Get(), false, controlIndex.Get(), L"ControlIndex"},
            {"window captioned like a document", report.Get(), true, nullptr, L"RecordClass"},
            {"window captioned with a path", path.Get(), true, caption.Get(), L"RecordClass"},
            {"window captioned on two lines", lines.Get(), true, caption.Get(), L"RecordClass"},
            {"window with a plain caption", ok.Get(), true, caption.Get(), L"Caption"},
            {"document caption on a plain item", report.Get(), false, caption.Get(), L"Caption"},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.label);
            EXPECT_EQ(IdentifierPropertyName(row.identifier, row.window, row.script).Str(), row.expected);
        }
    }
    EXPECT_EQ(BaseKF::ModuleLockCount(), locksBefore);
}
