/*
 * Lists the elements below an accessible object as control objects with names a script can use.
 * CollectChildObjects resets the object's generation, finds the accessible object to start from
 * and runs Discovery over it, then over the client area if the object is a window. Discovery
 * filters the raw entries, settles which object and child id stand for each, and adds those whose
 * signature the generation does not turn down. The generation and the position counter are shared
 * by both passes, while sibling names start afresh in each.
 */
#include "legacy/child_discovery.h"

#include <cwctype>
#include <string>

#include "legacy/msaa_object_control.h"
#include "legacy/msaa_services.h"
#include "msaa/children.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"
#include "msaa/sibling_names.h"

using namespace zpMSAA;

namespace zpMSAAHook {

namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

constexpr size_t kLongestChildName = 255;

struct Discovery {
    IzpMSAAObjectGeneration* generation;
    IzpModule* module;
    HWND pivot;
    // Counts from 1 and runs on into the second pass: after three children in the first, the next
    // one gets 4.
    LONG position = 1;
    std::vector<ScopedVariant>& children;

    // The children of one accessible object; each pass names its children on its own.
    void ListChildrenOf(IAccessible* parent)
    {
        CzpMSAAServices& services = MSAAServices();
        std::vector<ScopedVariant> raw;
        services.GetChildren(parent, pivot, raw);
        if (raw.empty()) return;
        CSiblingNameRegistry siblings;
        for (const ScopedVariant& entry : raw) {
            ComPtr<IAccessible> object;
            LONG childId = CHILDID_SELF;
            if (entry.Type() == VT_DISPATCH || entry.Type() == VT_UNKNOWN) {
                object = MSAAGuardedAs<IAccessible>(entry.Get().punkVal);
                if (!object) continue;
                // Child windows are listed by the engine as windows.
                if (MSAAGetRole(CHILDID_SELF, object.Get()) == ROLE_SYSTEM_WINDOW) continue;
            } else {
                LONG id = CHILDID_SELF;
                if (!MSAAChildIdOfEntry(entry.Get(), id)) continue;
                // A simple child that has an object of its own is listed as that object.
                ComPtr<IDispatch> own;
                MSAACallGetChild(parent, id, own);
                object = MSAAGuardedAs<IAccessible>(own.Get());
                if (object) {
                    if (MSAAGetRole(CHILDID_SELF, object.Get()) == ROLE_SYSTEM_WINDOW) continue;
                } else {
                    // A simple child is addressed through its parent, so the pair is (parent, id)
                    // and not (child, 0).
                    object = ComPtr<IAccessible>(parent);
                    childId = id;
                }
            }
            Add(object.Get(), childId, siblings);
        }
    }

    void Add(IAccessible* object, LONG childId, CSiblingNameRegistry& siblings)
    {
        CzpMSAAServices& services = MSAAServices();
        UniqueBstr signature = services.GetSignature(object, childId);
        // Tested before the position is taken, so skipped elements leave no gaps in the numbering.
        if (generation->CheckMoniker(signature.Get()) == 1) return;
        generation->RegisterChild(signature.Get());

        UniqueBstr name = services.MakeItemName(object, childId, false);
        // An unnamed child stays unnamed and takes no part in the sibling naming. A name that was
        // not empty is still not empty after cleaning.
        if (name.Length()) name = siblings.Enter(CleanChildName(name.View())).name;
        const UniqueBstr moniker = services.BuildMoniker(childId, object);

        const auto child = BaseKF::MakeObject<CzpMSAAObjectWindowlessControl>();
        child->InitListed(MSAAObjectInit{name.Get(), module, object, childId, moniker.Get()},
                          CzpMSAAObjectWindowlessControl::Listing{generation, pivot, position++, signature.Get()});
        children.push_back(ScopedVariant::OfDispatch(child.As<IDispatch>().Get()));
    }
};

}  // namespace

// Drops what precedes the first letter, keeps letters and digits, and turns each run of other
// characters into one underscore: "1. Save as..." becomes "Save_as_". With no letter at all, as in
// "42", the result is "Item". The length stops at 255 characters.
std::wstring CleanChildName(std::wstring_view name)
{
    std::wstring cleaned;
    bool seenLetter = false;
    bool inRun = false;
    for (const wchar_t c : name) {
        if (cleaned.size() >= kLongestChildName) break;
        const bool letter = std::iswalpha(c) != 0;
        if (!seenLetter && !letter) continue;
        seenLetter = true;
        if (letter || std::iswdigit(c)) {
            cleaned.push_back(c);
            inRun = false;
        } else if (!inRun) {
            cleaned.push_back(L'_');
            inRun = true;
        }
    }
    return cleaned.empty() ? std::wstring(L"Item") : cleaned;
}

void CollectChildObjects(IUnknown* object, IzpModule* module, std::vector<ScopedVariant>& children)
{
    const auto legacy = ComPtr<IUnknown>(object).As<IzpMSAAObject>();
    if (!legacy) return;
    ComPtr<IzpMSAAObjectGeneration> generation;
    legacy->GetObjectGeneration(generation.Put());
    if (!generation) return;
    // Cleared before the exits below, so an object that no longer answers does not keep the
    // entries of an earlier listing.
    generation->Clear();

    ComPtr<IAccessible> accessible;
    legacy->GetAccessible(accessible.Put());
    if (!accessible) return;
    LONG childId = CHILDID_SELF;
    legacy->GetChildID(&childId);
    if (childId != CHILDID_SELF) {
        ComPtr<IDispatch> own;
        // A simple child has no object of its own and so nothing to list; the caller's vector is
        // left as it was.
        if (FAILED(MSAACallGetChild(accessible.Get(), childId, own))) return;
        accessible = MSAAGuardedAs<IAccessible>(own.Get());
        if (!accessible) return;
    }

    Discovery discovery{generation.Get(), module, reinterpret_cast<HWND>(legacy->GetPivotWindow()), 1, children};
    discovery.ListChildrenOf(accessible.Get());
    if (const auto window = legacy.As<IzpMSAAObjectWindow>()) {
        const HWND handle = reinterpret_cast<HWND>(window->GetHandle());
        // The client area has an accessible object separate from the window's, so its children
        // need a pass of their own; they are appended after the first ones.
        const auto client = MSAAServices().AccessibleFromWindow(handle, OBJID_CLIENT).As<IAccessible>();
        if (client) discovery.ListChildrenOf(client.Get());
    }
}

}  // namespace zpMSAAHook
