/*
 * Builds a window holding one list of items and measures the least work that listing them takes.
 * The constructor assembles the element tree first and then gives it to a fixture window; later
 * changes to the list and the timed loop run through that window's Run. FloorListing passes each
 * entry to ReadChild, which makes the reads and drops their results, since their cost is what
 * matters. Calls reports how often the providers were asked, and two such snapshots can be
 * subtracted to get the calls in between.
 */
#include "bench/list_window.h"

#include "base/automation.h"
#include "base/com_ptr.h"
#include "bench/harness.h"

namespace zpBench {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;
using zpFixtures::Element;
using zpFixtures::ElementPtr;
using zpFixtures::Member;

constexpr wchar_t kTitle[] = L"Bench";
constexpr zpFixtures::Location kBounds = {50, 50, 600, 400};

ScopedVariant Self()
{
    return ScopedVariant::OfI4(CHILDID_SELF);
}

// One child's reads, as the listing needs them.
void ReadChild(IAccessible* parent, const VARIANT& entry)
{
    // An MSAA child is addressed by an object plus a child id. The first half settles that pair: a
    // full object goes with CHILDID_SELF, a simple element with its parent and its own id.
    ComPtr<IAccessible> object;
    ScopedVariant child = Self();
    if (entry.vt == VT_DISPATCH) {
        if (entry.pdispVal) entry.pdispVal->QueryInterface(IID_IAccessible, object.PutVoid());
    } else {
        ComPtr<IDispatch> dispatch;
        // A child id may still have an object of its own, so the parent is asked first. When it
        // gives none, the id stays with the parent.
        if (parent->get_accChild(entry, dispatch.Put()) == S_OK && dispatch)
            dispatch->QueryInterface(IID_IAccessible, object.PutVoid());
        if (!object) {
            object = ComPtr<IAccessible>(parent);
            child = ScopedVariant::OfI4(entry.lVal);
        }
    }
    // Reached with a null object when a dispatch entry is null or has no IAccessible.
    if (!object) return;
    ScopedVariant role;
    object->get_accRole(child.Get(), role.Ptr());
    UniqueBstr name;
    object->get_accName(child.Get(), name.Put());
    LONG left = 0, top = 0, width = 0, height = 0;
    object->accLocation(&left, &top, &width, &height, child.Get());
    // The position in the identity string is relative to the parent: a simple element's is
    // its own object, a full object's is asked for.
    ComPtr<IAccessible> owner = object;
    // A child id other than CHILDID_SELF means object is already the parent, so owner can stay as
    // it is. Otherwise owner is cleared first, so that a failed get_accParent skips the second
    // location read instead of repeating the child's own.
    if (child.Get().lVal == CHILDID_SELF) {
        ComPtr<IDispatch> dispatch;
        owner.Reset();
        if (SUCCEEDED(object->get_accParent(dispatch.Put())) && dispatch)
            dispatch->QueryInterface(IID_IAccessible, owner.PutVoid());
    }
    if (owner) owner->accLocation(&left, &top, &width, &height, Self().Get());
    // The query itself is the cost being measured; the pointer is released unused.
    ComPtr<IUnknown> identity;
    object->QueryInterface(IID_IAccIdentity, identity.PutVoid());
}

}  // namespace

// Subtracts field by field, for an earlier snapshot on the right. A new field must be added here
// too, or its difference stays 0.
ProviderCalls ProviderCalls::operator-(const ProviderCalls& e) const noexcept
{
    ProviderCalls d;
    d.role = role - e.role;
    d.name = name - e.name;
    d.location = location - e.location;
    d.child = child - e.child;
    d.parent = parent - e.parent;
    d.state = state - e.state;
    d.identity = identity - e.identity;
    d.listLocation = listLocation - e.listLocation;
    d.listChild = listChild - e.listChild;
    d.listEnum = listEnum - e.listEnum;
    return d;
}

ListWindow::ListWindow(size_t count, ChildKind kind) : count_(count), kind_(kind), listName_(L"Items")
{
    ElementPtr client = Element::Object(ROLE_SYSTEM_CLIENT, std::wstring(kTitle));
    client->location = kBounds;
    list_ = Element::Object(ROLE_SYSTEM_LIST, listName_);
    list_->location = zpFixtures::Location{kBounds.left + 10, kBounds.top + 10, 500, 300};
    // The list hands out its children through an enumerator, whose calls are what listEnum counts.
    list_->childrenVia = zpFixtures::ChildrenVia::Enumerator;
    // Names count from 1 and rows are 16 high: i = 2 gives "Item 3" with its top at 50 + 12 + 2 *
    // 16 = 94. Rows of a long list run past the list's own bounds.
    for (size_t i = 0; i < count; ++i) {
        const std::wstring name = L"Item " + std::to_wstring(i + 1);
        ElementPtr item = kind == ChildKind::FullObjects ? Element::Object(ROLE_SYSTEM_LISTITEM, name)
                                                         : Element::Simple(ROLE_SYSTEM_LISTITEM, name);
        // Distinct places, as the rows of a long list have.
        item->location = zpFixtures::Location{kBounds.left + 12, kBounds.top + 12 + static_cast<LONG>(i) * 16, 480, 16};
        list_->Add(std::move(item));
    }
    client->Add(list_);

    zpFixtures::FrameParts parts;
    parts.titleBar = false;
    parts.systemMenu = false;
    zpFixtures::WindowLayout layout;
    layout.className = kClassName;
    layout.title = kTitle;
    layout.bounds = kBounds;
    layout.client = client;
    // The window object and the layout share the same client element, so both lead to the one
    // list.
    layout.window = zpFixtures::MakeWindowObject(kTitle, parts, client);
    window_ = std::make_unique<zpFixtures::FixtureWindow>(layout);
}

void ListWindow::Rename(std::wstring name)
{
    listName_ = std::move(name);
    // The element is changed through Run, on the thread where its provider answers, so that no
    // call there meets a half-written name.
    window_->Run([&] { list_->name = listName_; });
}

double ListWindow::FloorListing() const
{
    double seconds = 0;
    // The lambda writes to locals of this function by reference, so Run has to finish it before
    // returning.
    window_->Run([&] {
        // Fetched before the clock starts, so that getting the list's object is no part of the
        // floor.
        const ComPtr<IAccessible> parent = list_->Accessible();
        const double start = Now();
        {
            LONG count = 0;
            parent->get_accChildCount(&count);
            // A failed or negative count becomes an empty array instead of a huge size_t.
            BaseKF::VariantArray entries(static_cast<size_t>(count > 0 ? count : 0));
            LONG obtained = 0;
            if (count > 0) AccessibleChildren(parent.Get(), 0, count, entries.Data(), &obtained);
            for (LONG i = 0; i < obtained; ++i) ReadChild(parent.Get(), entries[i]);
        }  // the entries are cleared inside the timed part, as the listing clears its own
        seconds = Now() - start;
    });
    return seconds;
}

ProviderCalls ListWindow::Calls() const
{
    // The subtree's figure includes the list, so its own calls are taken off: 403 role calls in
    // the subtree with 3 on the list leave 400 for the items.
    const auto items = [&](Member m) { return list_->SubtreeCalls(m) - list_->Calls(m); };
    ProviderCalls calls;
    calls.role = items(Member::Role);
    calls.name = items(Member::Name);
    calls.location = items(Member::Location);
    calls.child = items(Member::Child);
    calls.parent = items(Member::Parent);
    calls.state = items(Member::State);
    calls.identity = items(Member::IdentityString);
    calls.listLocation = list_->Calls(Member::Location);
    calls.listChild = list_->Calls(Member::Child);
    // Next, Skip and Reset are summed, so the figure covers an enumeration however the caller
    // steps through it.
    calls.listEnum = list_->Calls(Member::EnumNext) + list_->Calls(Member::EnumSkip) + list_->Calls(Member::EnumReset);
    return calls;
}

}  // namespace zpBench
