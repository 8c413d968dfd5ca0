// A long run: windows created, listed and destroyed one after another, as a test session does
// over hours. What the tree model keeps per window (child list caches, window name entries)
// goes with the window, so the caches and the heap stay flat and no object is left behind.
// The figures go to standard error for the record.

#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/automation.h"
#include "base/module_lock.h"
#include "fixtures/fixture_window.h"
#include "fixtures/heap_usage.h"
#include "tree/child_list_cache.h"
#include "tree/class_patterns.h"
#include "tree/name_registries.h"
#include "tree/tree_module.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using zpFixtures::Element;
using zpFixtures::HeapBytesInUse;

namespace {

constexpr wchar_t kClassName[] = L"ZpLongRunWindow";
constexpr int kWindows = 2000;

// One window of the run: a client with a few controls, two of them twins, under a window
// object with a title bar.
zpFixtures::WindowLayout Layout(int n)
{
    auto client = Element::Object(ROLE_SYSTEM_CLIENT, L"Order " + std::to_wstring(n % 7));
    client->location = zpFixtures::Location{100, 100, 400, 300};
    for (int i = 0; i < 4; ++i) {
        auto* button = client->Add(Element::Object(ROLE_SYSTEM_PUSHBUTTON, i < 2 ? L"OK" : L"Other"));
        button->location = zpFixtures::Location{110, 110 + 20 * i, 80, 18};
    }
    zpFixtures::WindowLayout layout;
    layout.className = kClassName;
    layout.title = L"Order " + std::to_wstring(n % 7);
    layout.client = client;
    layout.window = zpFixtures::MakeWindowObject(layout.title, zpFixtures::FrameParts{}, client);
    return layout;
}

// Lists the item's children and theirs, two levels down; how many items it met.
int ListTwoLevels(IUnknown* item)
{
    int items = 0;
    ScopedVariant children;
    if (ComPtr<IUnknown>(item).As<IzpMSAATreeItem>()->GetChildren(children.Receive()) != S_OK) return items;
    SAFEARRAY* array = children.Get().parray;
    LONG upper = -1;
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
        IDispatch* child = nullptr;
        SafeArrayGetElement(array, &i, &child);
        const auto held = ComPtr<IDispatch>::Attach(child);
        ++items;
        ScopedVariant grandChildren;
        if (held.As<IzpMSAATreeItem>()->GetChildren(grandChildren.Receive()) == S_OK)
            items += static_cast<int>(grandChildren.Get().parray->rgsabound[0].cElements);
    }
    return items;
}

// The platform's own cost per window, for comparison: the two requests for the window's
// accessible objects that a window item makes (Wine keeps about a kilobyte of each).
double PlatformHeapGrowthPerWindow(zpFixtures::GuiThread& thread, int windows)
{
    double before = 0;
    for (int n = 0; n < windows; ++n) {
        zpFixtures::FixtureWindow window(Layout(n), thread);
        window.Run([&] {
            for (const LONG objectId : {static_cast<LONG>(OBJID_WINDOW), static_cast<LONG>(OBJID_CLIENT)}) {
                IUnknown* object = nullptr;
                AccessibleObjectFromWindow(window.Hwnd(), static_cast<DWORD>(objectId), IID_IUnknown,
                                           reinterpret_cast<void**>(&object));
                if (object) object->Release();
            }
        });
        if (n == 99) before = HeapBytesInUse();
    }
    return (HeapBytesInUse() - before) / (windows - 100);
}

}  // namespace

TEST(LongRun, TwoThousandWindowsListedOneAfterAnotherLeaveTheCachesAndTheHeapFlat)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    const LONG locksBefore = BaseKF::ModuleLockCount();
    zpMSAAHook::ReplaceTreeClassPatterns(ScopedVariant::OfString(kClassName).Get());
    {
        ComPtr<IzpModule> module;
        ASSERT_EQ(zpMSAAHook::CreateTreeModule(module.Put()), S_OK);
        const auto windows = module.As<IzpModuleWindows>();
        // Wine gives a process about sixty apartments that serve objects: one thread serves all.
        zpFixtures::GuiThread thread;
        double heapAt100 = 0;
        size_t cachesWhileListed = 0, namesWhileListed = 0;
        int listed = 0;
        for (int n = 0; n < kWindows; ++n) {
            zpFixtures::FixtureWindow window(Layout(n), thread);
            ComPtr<IUnknown> item;
            ASSERT_EQ(windows->GetWindowObject(reinterpret_cast<LONG_PTR>(window.Hwnd()), item.Put()), VARIANT_TRUE)
                << "window " << n;
            listed = ListTwoLevels(item.Get());
            ASSERT_GT(listed, 4) << "window " << n;
            cachesWhileListed = std::max(cachesWhileListed, zpMSAAHook::ChildListCacheCount());
            namesWhileListed = std::max(namesWhileListed, zpMSAAHook::WindowNameCount());
            if (n == 99) heapAt100 = HeapBytesInUse();
        }
        {
            // The next window item finds the last window destroyed.
            zpFixtures::FixtureWindow probe(Layout(0), thread);
            ComPtr<IUnknown> item;
            windows->GetWindowObject(reinterpret_cast<LONG_PTR>(probe.Hwnd()), item.Put());
        }
        const double perWindow = (HeapBytesInUse() - heapAt100) / (kWindows - 100);
        const size_t cachesAfter = zpMSAAHook::ChildListCacheCount();
        const size_t namesAfter = zpMSAAHook::WindowNameCount();
        const double platformPerWindow = PlatformHeapGrowthPerWindow(thread, 1000);
        std::fprintf(stderr,
                     "long run: %d windows of %d items each; child list caches %zu while a window is listed, %zu "
                     "after; window names %zu while listed, %zu after; heap growth %.0f bytes per window from the "
                     "100th to the last, the platform's own requests alone %.0f\n",
                     kWindows, listed + 1, cachesWhileListed, cachesAfter, namesWhileListed, namesAfter, perWindow,
                     platformPerWindow);
        EXPECT_GT(cachesWhileListed, 0u);
        EXPECT_LE(cachesAfter, 1u) << "child list caches of destroyed windows are dropped";
        EXPECT_LE(namesAfter, 1u) << "window names of destroyed windows are dropped";
        EXPECT_LT(perWindow, platformPerWindow + 256) << "the plug-in's own memory grows with the windows listed";
    }
    zpMSAAHook::ReplaceTreeClassPatterns(ScopedVariant().Get());
    EXPECT_EQ(BaseKF::ModuleLockCount(), locksBefore) << "objects leaked";
    CoUninitialize();
}
