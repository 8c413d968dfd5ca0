/*
 * Lets a test build an element tree, serve it from a window on another thread and read the
 * resulting tree items from the test thread. A test first calls Serve, which stores the root and
 * creates the window, and then RootItem, which needs both. The free functions query an item for
 * one interface, check the result code and return a plain value, so tests can compare lists and
 * strings directly. Child and Panel make elements with fixed places for such trees.
 */
#pragma once
// Shared by the tree item tests: the test thread plays the engine (a multithreaded-apartment
// thread); a kit window on its own GUI thread serves an element tree, and the root item over
// its root element is made on that thread, as window items are.

#include <gtest/gtest.h>

#include <objbase.h>
#include <memory>
#include <string>
#include <vector>

#include "base/automation.h"
#include "fixtures/fixture_window.h"
#include "tests/support/leak_checked_test.h"
#include "tree/tree_item.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

namespace zpTest {

using BaseKF::ComPtr;
using Items = std::vector<ComPtr<IDispatch>>;

class TreeItemTest : public ApartmentTest<COINIT_MULTITHREADED> {
protected:
    void TearDown() override
    {
        // The window goes while the test thread's apartment still exists; the base class teardown
        // comes last.
        window_.reset();
        ApartmentTest::TearDown();
    }

    // Serves root (its client object) from a new kit window.
    void Serve(zpFixtures::ElementPtr root)
    {
        root_ = root;
        zpFixtures::WindowLayout layout;
        layout.client = root;
        window_ = std::make_unique<zpFixtures::FixtureWindow>(layout);
    }

    // A root item over the served root element, made on the window's thread.
    ComPtr<IDispatch> RootItem()
    {
        ComPtr<IDispatch> item;
        // Starts as a failure, so the check after Run fails if the step never got to set it.
        HRESULT hr = E_FAIL;
        window_->Run([&] {
            zpMSAAHook::TreeItemInit init;
            init.pivotWindow = window_->Hwnd();
            // The init structure takes a raw pointer, so this local holds the reference until
            // CreateTreeItem has returned.
            auto element = root_->Accessible();
            init.element = element.Get();
            hr = zpMSAAHook::CreateTreeItem(init, item.Put());
        });
        EXPECT_EQ(hr, S_OK);
        return item;
    }

    // Changes the served tree on its own thread.
    template <class F>
    void Change(F&& step)
    {
        window_->Run(step);
    }

    zpFixtures::ElementPtr root_;
    std::unique_ptr<zpFixtures::FixtureWindow> window_;
};

inline Items ChildrenOf(IDispatch* item, HRESULT expected = S_OK)
{
    Items result;
    auto tree = ComPtr<IDispatch>(item).As<IzpMSAATreeItem>();
    EXPECT_TRUE(tree);
    if (!tree) return result;
    BaseKF::ScopedVariant children;
    EXPECT_EQ(tree->GetChildren(children.Receive()), expected);
    // Any other type gives an empty list without a failure of its own; the expected result code is
    // what tells the cases apart.
    if (children.Type() != (VT_ARRAY | VT_DISPATCH)) return result;
    SAFEARRAY* array = children.Get().parray;
    EXPECT_EQ(SafeArrayGetDim(array), 1u);
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(lower, 0);
    // An array without elements has an upper bound of -1, so the loop does not run.
    for (LONG i = lower; i <= upper; ++i) {
        IDispatch* child = nullptr;
        SafeArrayGetElement(array, &i, &child);
        // SafeArrayGetElement has already added a reference for the caller; Attach takes it over,
        // where a plain copy would leak one.
        result.push_back(ComPtr<IDispatch>::Attach(child));
    }
    return result;
}

inline ComPtr<IzpObject2> ObjectOf(IDispatch* item) { return ComPtr<IDispatch>(item).As<IzpObject2>(); }

inline std::wstring MonikerOf(IDispatch* item)
{
    BaseKF::UniqueBstr moniker;
    EXPECT_EQ(ObjectOf(item)->get_Moniker(moniker.Put()), S_OK);
    return moniker.Str();
}

inline LONG IdOf(IDispatch* item)
{
    LONG id = -1;
    EXPECT_EQ(ObjectOf(item)->get_Id(&id), S_OK);
    return id;
}

inline bool Exists(IDispatch* item)
{
    // Starts as 7, neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output left unwritten
    // fails the check below.
    VARIANT_BOOL exists = 7;
    EXPECT_EQ(ObjectOf(item)->get_Exists(&exists), S_OK);
    EXPECT_TRUE(exists == VARIANT_TRUE || exists == VARIANT_FALSE);
    return exists == VARIANT_TRUE;
}

inline std::vector<std::wstring> MonikersOf(const Items& items)
{
    std::vector<std::wstring> monikers;
    for (const auto& item : items) monikers.push_back(MonikerOf(item.Get()));
    return monikers;
}

inline BaseKF::ScopedVariant IdentifierOf(IDispatch* item)
{
    BaseKF::ScopedVariant identifier;
    auto accessor = ComPtr<IDispatch>(item).As<IzpMSAATreeItemIdentifier>();
    EXPECT_EQ(accessor->get_ObjectIdentifier(identifier.Receive()), S_OK);
    return identifier;
}

inline LONG GroupIndexOf(IDispatch* item)
{
    BaseKF::ScopedVariant groupIndex;
    auto accessor = ComPtr<IDispatch>(item).As<IzpMSAATreeItemIdentifier2>();
    EXPECT_EQ(accessor->get_ObjectGroupIndex(groupIndex.Receive()), S_OK);
    EXPECT_EQ(groupIndex.Type(), VT_I4);
    // The number is meaningful only for VT_I4; the check above reports another type but does not
    // stop the read.
    return groupIndex.Get().lVal;
}

// Full objects at distinct places, in reading order.
inline zpFixtures::ElementPtr Child(LONG role, std::optional<std::wstring> name, int slot)
{
    auto child = zpFixtures::Element::Object(role, std::move(name));
    // Each slot is 20 lower than the one before and 18 high, so neighbours never overlap: slot 0
    // covers 110 to 128, slot 2 covers 150 to 168.
    child->location = zpFixtures::Location{110, 110 + 20 * slot, 80, 18};
    return child;
}

inline zpFixtures::ElementPtr Panel(std::vector<zpFixtures::ElementPtr> children, LONG role = ROLE_SYSTEM_GROUPING,
                                    std::optional<std::wstring> name = L"Panel")
{
    auto panel = zpFixtures::Element::Object(role, std::move(name));
    // Spans 100 to 400 vertically, so children from slot 0 to slot 13 (370 to 388) lie inside;
    // slot 14 would end at 408.
    panel->location = zpFixtures::Location{100, 100, 400, 300};
    for (auto& child : children) panel->Add(child);
    return panel;
}

}  // namespace zpTest
