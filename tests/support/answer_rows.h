#pragma once
// Tables of calls and their answers written out as text ("E_POINTER", "S_OK false",
// "VARIANT_FALSE null"), so that a table reads as the contract it checks: the formatters, the
// markers that out values are preset to (a member that must clear one and does not shows it),
// and a row. RunRows checks a table once; the bad-input tables (tests/bad_input) run theirs
// twice and read what the plug-in holds between the passes.

#include <gtest/gtest.h>

#include <windows.h>
#include <oaidl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/automation.h"

namespace zpTest {

using BaseKF::ScopedVariant;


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

// Checks each row's answer, naming the table and the row that failed.
inline bool CheckRow(const char* table, const Row& row, int pass = 1)
{
    const std::string answer = row.call();
    if (answer == row.expected) return true;
    ADD_FAILURE() << table << ": " << row.label << " (pass " << pass << "): answers \"" << answer << "\", documented \""
                  << row.expected << "\"";
    return false;
}

inline void RunRows(const char* table, const std::vector<Row>& rows)
{
    for (const Row& row : rows) CheckRow(table, row);
}

}  // namespace zpTest
