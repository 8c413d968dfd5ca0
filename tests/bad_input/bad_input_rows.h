#pragma once
// The bad-input tables: one row per member and input (tests/support/answer_rows.h), each a
// call made as the engine makes it and the answer it must give.
//
// A table runs twice: both passes must give the documented answers, and the second must leave
// what the plug-in holds (live objects, global-interface-table cookies, registries, hooks) as
// the first left it: bad input creates nothing that stays.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/gui_thread.h"
#include "plugin/accounting.h"
#include "tests/support/answer_rows.h"
#include "tests/support/engine_harness.h"
#include "tests/support/not_a_window.h"
#include "zpOpenAppServices.h"

namespace zpTest {

// Releases what a member handed out in place of a preset marker.
template <class T>
void ReleaseHandedOut(T* object)
{
    if (object && object != reinterpret_cast<T*>(kMarkerObject)) object->Release();
}

// A module's answers to the questions both modules take: the answer and the out values.
class ModuleAnswers {
public:
    explicit ModuleAnswers(IUnknown* module)
    {
        if (module) {
            module->QueryInterface(__uuidof(IzpModuleObjects), objects_.PutVoid());
            module->QueryInterface(__uuidof(IzpModuleWindows), windows_.PutVoid());
            module->QueryInterface(__uuidof(IzpModuleControls), controls_.PutVoid());
        }
        EXPECT_TRUE(objects_ && windows_ && controls_);
    }

    std::string Children(IUnknown* object) const
    {
        ScopedVariant out = MarkedVariant();
        const VARIANT_BOOL answer = objects_->GetChildren(object, out.Ptr());
        return Answer(answer) + " " + Var(out.Get());
    }
    std::string WindowObject(LONG_PTR window) const
    {
        IUnknown* out = kMarkerObject;
        const VARIANT_BOOL answer = windows_->GetWindowObject(window, &out);
        const std::string said = Answer(answer) + " " + Object(out);
        ReleaseHandedOut(out);
        return said;
    }
    std::string IsWindowObject(IUnknown* object) const
    {
        LONG_PTR out = kMarkerHandle;
        const VARIANT_BOOL answer = windows_->IsWindowObject(object, &out);
        return Answer(answer) + " " + Handle(out);
    }
    std::string ObjectAt(IUnknown* object, LONG x, LONG y) const
    {
        LONG_PTR window = kMarkerHandle;
        IDispatch* found = reinterpret_cast<IDispatch*>(kMarkerObject);
        const VARIANT_BOOL answer = controls_->GetObjectFromPoint(object, x, y, &window, &found);
        const std::string said = Answer(answer) + " " + Handle(window) + " " + Object(found);
        ReleaseHandedOut(found);
        return said;
    }

private:
    BaseKF::ComPtr<IzpModuleObjects> objects_;
    BaseKF::ComPtr<IzpModuleWindows> windows_;
    BaseKF::ComPtr<IzpModuleControls> controls_;
};

// IzpObjectControl with null outs, which both modules' objects answer with their own code;
// "Focused put false" does nothing in both.
inline std::vector<Row> ObjectControlNullRows(IzpObjectControl* control, const std::string& refused)
{
    return {
        {"Visible null", [=] { return Hr(control->get_Visible(nullptr)); }, refused},
        {"Left null", [=] { return Hr(control->get_Left(nullptr)); }, refused},
        {"Top null", [=] { return Hr(control->get_Top(nullptr)); }, refused},
        {"Width null", [=] { return Hr(control->get_Width(nullptr)); }, refused},
        {"Height null", [=] { return Hr(control->get_Height(nullptr)); }, refused},
        {"ScreenLeft null", [=] { return Hr(control->get_ScreenLeft(nullptr)); }, refused},
        {"ScreenTop null", [=] { return Hr(control->get_ScreenTop(nullptr)); }, refused},
        {"Enabled null", [=] { return Hr(control->get_Enabled(nullptr)); }, refused},
        {"Focused null", [=] { return Hr(control->get_Focused(nullptr)); }, refused},
        // Refused before anything else: the other out value stays as it was.
        {"GetInstanceHandle null handle", [=] {
             VARIANT_BOOL has = 7;
             const HRESULT hr = control->GetInstanceHandle(nullptr, &has);
             return Says(hr, Bool(has));
         }, refused + " bool 7"},
        {"GetInstanceHandle null answer", [=] {
             long handle = kMarkerNumber;
             const HRESULT hr = control->GetInstanceHandle(&handle, nullptr);
             return Says(hr, Number(handle));
         }, refused + " marker"},
        {"Focused put false", [=] { return Hr(control->put_Focused(VARIANT_FALSE)); }, "S_FALSE"},
    };
}

// Rows of several tables in one.
inline std::vector<Row> Joined(std::vector<Row> first, const std::vector<Row>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The handle of a window that was made and destroyed on the thread: no window any more.
inline LONG_PTR DestroyedWindow(const zpFixtures::GuiThread& thread)
{
    HWND destroyed = nullptr;
    thread.Run([&] {
        destroyed = CreateWindowW(L"STATIC", L"gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        DestroyWindow(destroyed);
    });
    return reinterpret_cast<LONG_PTR>(destroyed);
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
            CheckRow(table, row, pass + 1);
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
