#include "msaa/children.h"

#include <string>

#include "base/hresult.h"
#include "base/string_table.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"
#include "msaa/identity.h"

namespace zpMSAA {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;


namespace {

// The most entries one call of the listing asks for.
constexpr LONG kSlotsPerCall = 65536;

// What a step of the listing met in the provider.
struct ListingFaults {
    bool any = false;           // some provider call faulted (its failure was taken instead)
    bool slotsWritten = false;  // the enumerator faulted while writing the slots: they may hold anything
};

// AccessibleChildren (object, start, wanted, slots, obtained), step by step as the platform
// makes it, so that each call into the provider runs under the guard where it is made: inside
// the platform function a fault would jump over its frames and the references they hold.
HRESULT ListEntries(IAccessible* object, LONG start, LONG wanted, VARIANT* slots, LONG& obtained, ListingFaults& faults)
{
    obtained = 0;
    bool faulted = false;
    auto call = [&](auto&& providerCall) {
        const HRESULT hr = MSAAGuardedCall(providerCall, &faulted);
        faults.any = faults.any || faulted;
        return hr;
    };
    IEnumVARIANT* rawEnumerator = nullptr;
    if (call([&] { return object->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&rawEnumerator)); }) ==
            S_OK &&
        rawEnumerator) {
        const auto enumerator = ComPtr<IEnumVARIANT>::Attach(rawEnumerator);
        HRESULT hr = call([&] { return enumerator->Reset(); });
        if (SUCCEEDED(hr)) hr = call([&] { return enumerator->Skip(static_cast<ULONG>(start)); });
        if (FAILED(hr)) return hr;
        ULONG fetched = 0;
        hr = call([&] { return enumerator->Next(static_cast<ULONG>(wanted), slots, &fetched); });
        faults.slotsWritten = faulted;
        if (!faulted) obtained = static_cast<LONG>(fetched);
        return hr;
    }
    // Without an enumerator every child is a child id, and an object when the parent hands one
    // out for it.
    LONG count = 0;
    const HRESULT hr = call([&] { return object->get_accChildCount(&count); });
    if (FAILED(hr)) return hr;
    LONG i = 0;
    for (; i < wanted && i < count - start; ++i) {
        VARIANT id = MSAAChildVariant(start + i + 1);
        IDispatch* child = nullptr;
        const HRESULT asked = call([&] { return object->get_accChild(id, &child); });
        // The provider's own word that the id names no child: its count claimed more children
        // than it has, and the ids after it are further beyond them.
        if (asked == E_INVALIDARG) break;
        if (SUCCEEDED(asked) && child) {
            id.vt = VT_DISPATCH;
            id.pdispVal = child;
        }
        slots[i] = id;
    }
    obtained = i;
    return i == wanted ? S_OK : S_FALSE;
}

}  // namespace

bool MSAAGetChildren(IAccessible* object, std::vector<ScopedVariant>& children)
{
    if (!object) return true;
    LONG count = 0;
    bool faulted = false;
    if (FAILED(MSAAGuardedCall([&] { return object->get_accChildCount(&count); }, &faulted)) || count <= 0)
        return !faulted;
    // One buffer for every call: the slots a call filled are cleared after copying, so the rest
    // is still empty for the next call. The count is the provider's claim, not a size to
    // allocate: a call asks for one buffer's worth at most.
    const size_t buffer = static_cast<size_t>(count < kSlotsPerCall ? count : kSlotsPerCall);
    BaseKF::VariantArray slots(buffer);
    children.reserve(children.size() + buffer);
    VARIANT* const data = slots.Data();
    LONG start = 0;
    LONG wanted = count;
    ListingFaults faults;
    while (wanted > 0) {
        LONG obtained = 0;
        const LONG asked = wanted < kSlotsPerCall ? wanted : kSlotsPerCall;
        const HRESULT hr = ListEntries(object, start, asked, data, obtained, faults);
        if (faults.slotsWritten) {
            // Nothing of this call is used, nothing freed.
            slots.Abandon();
            return false;
        }
        if (FAILED(hr)) obtained = 0;
        // A provider that claims more than it was asked for wrote nothing beyond the buffer we
        // gave; trust only what fits.
        if (obtained > asked) obtained = asked;
        if (obtained <= 0) break;
        for (LONG i = 0; i < obtained; ++i) {
            children.push_back(ScopedVariant::OfCopy(slots[i]));
            BaseKF::ClearVariant(slots[i]);
        }
        start += obtained;
        wanted -= obtained;
    }
    return !faults.any;
}

bool MSAAChildIdOfEntry(const VARIANT& entry, LONG& childId) noexcept
{
    childId = CHILDID_SELF;
    // The common entry: a listing of simple elements meets one per child.
    if (entry.vt == VT_I4) {
        childId = entry.lVal;
        return true;
    }
    // The other whole-number types, converted.
    switch (entry.vt) {
    case VT_I1:
    case VT_I2:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        break;
    default:
        return false;
    }
    VARIANT id;
    VariantInit(&id);
    if (FAILED(VariantChangeType(&id, const_cast<VARIANT*>(&entry), 0, VT_I4))) return false;
    childId = id.lVal;
    return true;
}

bool MSAAResolveChildEntry(IAccessible* parent, const VARIANT& entry, bool askParent, ComPtr<IAccessible>& child,
                           LONG& childId)
{
    child.Reset();
    childId = CHILDID_SELF;
    if (MSAAIsObjectEntry(entry)) {
        child = MSAAGuardedAs<IAccessible>(entry.vt == VT_DISPATCH ? entry.pdispVal : entry.punkVal);
        return bool(child);
    }
    LONG id = CHILDID_SELF;
    if (!MSAAChildIdOfEntry(entry, id)) return false;
    if (askParent) {
        ComPtr<IDispatch> own;
        if (MSAACallGetChild(parent, id, own) == S_OK && own) {
            child = MSAAGuardedAs<IAccessible>(own.Get());
            return bool(child);
        }
    }
    child = ComPtr<IAccessible>(parent);
    childId = id;
    return true;
}

void MSAAGetChildrenWithClient(IAccessible* object, std::vector<ScopedVariant>& children)
{
    const size_t first = children.size();
    MSAAGetChildren(object, children);
    const size_t end = children.size();
    for (size_t i = first; i < end; ++i) {
        ComPtr<IAccessible> child;
        LONG childId = CHILDID_SELF;
        if (!MSAAResolveChildEntry(object, children[i].Get(), true, child, childId)) continue;
        if (MSAAGetRole(childId, child.Get()) != ROLE_SYSTEM_CLIENT) continue;
        MSAAGetChildren(child.Get(), children);
        return;
    }
}

bool MSAACollectChildren(const std::vector<CMSAAElementRef>& parents, std::vector<CMSAAElementRef>& children,
                         UniqueBstr* signature, BaseKF::StringTable* identities)
{
    children.clear();
    BaseKF::StringTable ownTable;
    // The identity strings, each entered once: the table is also the set of elements met.
    BaseKF::StringTable& seen = identities ? *identities : ownTable;
    std::wstring accumulated;
    // Every child's identity string is built here before it is entered.
    std::wstring identity;
    for (const CMSAAElementRef& parentRef : parents) {
        if (parentRef.ChildId() != CHILDID_SELF) continue;
        const ComPtr<IAccessible> parent = parentRef.GetAccessible();
        if (!parent) continue;
        std::vector<ScopedVariant> entries;
        MSAAGetChildren(parent.Get(), entries);
        seen.Reserve(seen.Size() + entries.size());
        children.reserve(children.size() + entries.size());
        for (const ScopedVariant& entry : entries) {
            ComPtr<IAccessible> child;
            LONG childId = CHILDID_SELF;
            if (!MSAAResolveChildEntry(parent.Get(), entry.Get(), true, child, childId)) continue;
            if (childId == CHILDID_SELF && child.Get() == parent.Get()) continue;
            MSAAElementReads reads;
            identity.clear();
            MSAAAppendIdentityString(identity, child.Get(), childId, &reads);
            if (!seen.Insert(identity, static_cast<LONG>(seen.Size()))) continue;
            if (signature) {
                accumulated += identity;
                accumulated += L'\n';
            }
            children.emplace_back(child.Get(), childId).SetReads(std::move(reads));
        }
    }
    if (signature) *signature = UniqueBstr::From(accumulated.empty() ? std::wstring_view(L"//EMPTY") : accumulated);
    return !children.empty();
}

}  // namespace zpMSAA
