// The children listing of tree items: known children keep the order in which they were handed
// out before, new ones are appended, and finding new children moves the children generation so
// that the items of earlier listings stop existing.

#include "base/string_table.h"
#include "base/thread_calls/window_thread_call.h"
#include "msaa/children.h"
#include "msaa/guarded_reads.h"
#include "tree/child_list_cache.h"
#include "tree/destroyed_windows.h"
#include "tree/item_generation.h"
#include "tree/tree_item.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

}  // namespace

void CzpMSAATreeItem::BuildChildren(std::vector<BaseKF::ComPtr<IDispatch>>& children)
{
    if (childId_ != CHILDID_SELF) return;
    if (!BaseKF::RunStepOnWindowThread(pivotWindow_, [&] { ListChildrenHere(children); })) children.clear();
}

void CzpMSAATreeItem::ListChildrenHere(std::vector<BaseKF::ComPtr<IDispatch>>& children)
{
    std::vector<CMSAAElementRef> parents;
    GetElementRefs(parents);
    DropStateOfDestroyedWindows();
    auto cache = ChildListCacheFor(pivotWindow_, moniker_.View());
    CChildListCache::Listing listing(*cache);
    if (!listing.Claimed()) return;

    BaseKF::ComPtr<IzpGeneration> generation;
    {
        BaseKF::CsLock hold(ObjectLock());
        generation = childrenGeneration_;
    }
    const bool generationIsNew = !generation;
    if (generationIsNew) {
        generation = CreateItemGeneration(pivotWindow_, parents);
        BaseKF::CsLock hold(ObjectLock());
        childrenGeneration_ = generation;
    }

    std::vector<CMSAAElementRef> found;
    BaseKF::UniqueBstr signature;
    BaseKF::StringTable foundIdentities;
    MSAACollectChildren(parents, found, &signature, &foundIdentities);

    // The collected children that the item lists (their items take the references over), and
    // their identity strings.
    std::vector<CMSAAElementRef*> accepted;
    std::vector<std::wstring_view> identities;
    accepted.reserve(found.size());
    identities.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        CMSAAElementRef& ref = found[i];
        // On the thread that collected it: the direct pointer.
        auto object = ref.GetAccessible();
        if (!object) continue;
        if (!AcceptChild(ref.ChildId(), object.Get(), ref.Reads().role)) continue;
        identities.emplace_back(foundIdentities.KeyAt(i));
        accepted.push_back(&ref);
    }

    const auto arrangement = listing.Arrange(identities);
    if (!generationIsNew && arrangement.anyNew) {
        generation->Invalidate();
        generation = CreateItemGeneration(pivotWindow_, parents);
        BaseKF::CsLock hold(ObjectLock());
        childrenGeneration_ = generation;
    }

    CSiblingNameRegistry siblings(arrangement.handOut.size());
    children.reserve(children.size() + arrangement.handOut.size());
    LONG counter = 0;
    for (size_t index : arrangement.handOut) {
        CMSAAElementRef* const child = accepted[index];
        TreeItemInit init;
        init.internalObject = internal_.Get();
        init.parentGeneration = generation.Get();
        init.pivotWindow = pivotWindow_;
        init.baseMoniker = moniker_.Get();
        init.collected = child;
        init.id = counter++;
        // The role the identity string read: one read per child and listing.
        init.role = child->Reads().role;
        init.siblings = &siblings;
        BaseKF::ComPtr<IDispatch> item;
        BaseKF::ThrowIfFailed(CreateTreeItem(init, item.Put()));
        children.push_back(std::move(item));
    }

    if (auto content = generation.As<IzpGenerationContent>()) content->SetValue(signature.Get());
    listing.Commit(identities, arrangement, &foundIdentities);
}

}  // namespace zpMSAAHook
