#pragma once
// The bad-input tables: one row per member and input, each a call made as the engine makes it
// and the answer it must give, written out as text ("E_POINTER", "S_OK false", "VARIANT_FALSE
// null"), so that a table reads as the contract it checks. Out values are preset to markers
// that a member must clear or leave as documented.
//
// A table runs twice: both passes must give the documented answers, and the second must leave
// what the plug-in holds (live objects, global-interface-table cookies, registries, hooks) as
// the first left it: bad input creates nothing that stays.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/automation.h"
#include "plugin/accounting.h"
#include "tests/support/engine_harness.h"

namespace zpTest {

// Out values preset before a call: a member that must clear one and does not shows it.
inline IUnknown* const kMarkerObject = reinterpret_cast<IUnknown*>(0x5A5A5A5A);
inline constexpr LONG kMarkerNumber = 0x5A5A;
inline constexpr LONG_PTR kMarkerHandle = 0x5A5A5A;

inline std::string Narrow(std::wstring_view text)
{
    std::string narrow;
    for (const wchar_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return narrow;
}

inline std::string Hr(HRESULT hr)
{
    switch (hr) {
    case S_OK: return "S_OK";
    case S_FALSE: return "S_FALSE";
    case E_POINTER: return "E_POINTER";
    case E_INVALIDARG: return "E_INVALIDARG";
    case E_FAIL: return "E_FAIL";
    case E_NOTIMPL: return "E_NOTIMPL";
    case E_NOINTERFACE: return "E_NOINTERFACE";
    case E_UNEXPECTED: return "E_UNEXPECTED";
    case RPC_E_TIMEOUT: return "RPC_E_TIMEOUT";
    case DISP_E_MEMBERNOTFOUND: return "DISP_E_MEMBERNOTFOUND";
    case DISP_E_BADPARAMCOUNT: return "DISP_E_BADPARAMCOUNT";
    case DISP_E_TYPEMISMATCH: return "DISP_E_TYPEMISMATCH";
    case DISP_E_PARAMNOTOPTIONAL: return "DISP_E_PARAMNOTOPTIONAL";
    case DISP_E_BADINDEX: return "DISP_E_BADINDEX";
    case DISP_E_UNKNOWNNAME: return "DISP_E_UNKNOWNNAME";
    case DISP_E_NOTACOLLECTION: return "DISP_E_NOTACOLLECTION";
    case DISP_E_BADVARTYPE: return "DISP_E_BADVARTYPE";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
        return text;
    }
    }
}

inline std::string Bool(VARIANT_BOOL value)
{
    if (value == VARIANT_TRUE) return "true";
    if (value == VARIANT_FALSE) return "false";
    return "bool " + std::to_string(value);
}

// A module answer (VARIANT_BOOL returned directly).
inline std::string Answer(VARIANT_BOOL value) { return value == VARIANT_TRUE ? "VARIANT_TRUE" : value == VARIANT_FALSE ? "VARIANT_FALSE" : Bool(value); }

inline std::string Str(BSTR text)
{
    if (!text) return "null";
    return "\"" + Narrow({text, SysStringLen(text)}) + "\"";
}

inline std::string Object(const void* object)
{
    if (!object) return "null";
    return object == kMarkerObject ? "marker" : "object";
}

inline std::string Number(LONG value) { return value == kMarkerNumber ? "marker" : std::to_string(value); }

inline std::string Handle(LONG_PTR value) { return value == kMarkerHandle ? "marker" : value ? "handle" : "0"; }

inline std::string Var(const VARIANT& v)
{
    switch (v.vt) {
    case VT_EMPTY: return "empty";
    case VT_NULL: return "vt-null";
    case VT_I4: return "i4 " + Number(v.lVal);
    case VT_BOOL: return Bool(v.boolVal);
    case VT_BSTR: return Str(v.bstrVal);
    case VT_DISPATCH: return v.pdispVal ? "dispatch" : "dispatch null";
    case VT_UNKNOWN: return v.punkVal ? "unknown" : "unknown null";
    default: {
        if (v.vt & VT_ARRAY) {
            LONG upper = -1;
            SafeArrayGetUBound(v.parray, 1, &upper);
            return "array of " + std::to_string(upper + 1);
        }
        return "vt " + std::to_string(v.vt);
    }
    }
}

inline std::string Says(HRESULT hr, const std::string& out) { return Hr(hr) + " " + out; }

// A VARIANT that holds what a row passes in.
inline ScopedVariant VarOf(VARTYPE type, LONG bits = 0)
{
    ScopedVariant v;
    v.Ptr()->vt = type;
    v.Ptr()->lVal = bits;
    return v;
}

// A VARIANT preset to a marker number, to see a member clear it or leave it.
inline ScopedVariant MarkedVariant() { return ScopedVariant::OfI4(kMarkerNumber); }

struct Row {
    const char* label;
    std::function<std::string()> call;
    std::string expected;
};

// Rows tried over the whole program, for the closing count.
inline int& InputsTried()
{
    static int tried = 0;
    return tried;
}

// Prints the count at the end of the program, for the closing figures.
class InputsTriedReport : public ::testing::Environment {
public:
    void TearDown() override { std::printf("bad inputs tried: %d\n", InputsTried()); }
};
inline ::testing::Environment* const kInputsTriedReport = ::testing::AddGlobalTestEnvironment(new InputsTriedReport);

// What the plug-in of the accounting product holds, once the release worker has handed back
// what was queued (bounded).
inline ZpAccounting Holdings(HMODULE plugin)
{
    ZpAccounting accounting = {};
    const auto read = reinterpret_cast<ZpReadAccountingFunction>(
        reinterpret_cast<void*>(GetProcAddress(plugin, "ZpReadAccounting")));
    EXPECT_TRUE(read) << "the plug-in is not the accounting product";
    if (!read) return accounting;
    for (int i = 0; i < 250; ++i) {
        read(&accounting);
        if (!accounting.releaseQueue) break;
        Sleep(20);
    }
    return accounting;
}

inline std::string Show(const ZpAccounting& a)
{
    return "objects " + std::to_string(a.liveObjects) + ", cookies " + std::to_string(a.gitCookies) +
           ", registry " + std::to_string(a.frameworkObjects) + ", connections " + std::to_string(a.connections) +
           ", hooks " + std::to_string(a.hooks);
}

// Runs the rows in order, twice; see the file's comment.
inline void ExpectRows(HMODULE plugin, const char* table, const std::vector<Row>& rows)
{
    SCOPED_TRACE(table);
    std::string held;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Row& row : rows) {
            const std::string answer = row.call();
            if (answer != row.expected) {
                ADD_FAILURE() << table << ": " << row.label << " (pass " << pass + 1 << "): answers \"" << answer
                              << "\", documented \"" << row.expected << "\"";
            }
            if (pass == 0) ++InputsTried();
        }
        const std::string now = Show(Holdings(plugin));
        if (pass == 1) {
            EXPECT_EQ(now, held) << table << ": the second pass left more or less behind";
        }
        held = now;
    }
}

}  // namespace zpTest
