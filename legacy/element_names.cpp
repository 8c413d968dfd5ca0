// The names of the legacy model's elements: role texts, item names, signatures, monikers, and
// the parent walk that monikers follow.

#include <string>

#include "legacy/msaa_services.h"
#include "msaa/element_key.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"
#include "msaa/identity.h"
#include "msaa/role_tables.h"
#include "plugin/frame/app_hook_module.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

constexpr wchar_t kMonikerRoot[] = L"NativeMSAA";
constexpr wchar_t kMonikerSeparator = L'!';
constexpr wchar_t kWindowMark = L'W';
// Opens a signature made from the screen rectangle, the fallback for an element without a usable
// provider identity.
constexpr wchar_t kLocationMark = L'R';
// A parent chain longer than this is taken for a cycle that the signatures did not catch.
constexpr int kMaxMonikerDepth = 256;

// ASCII only and independent of the locale: an accented letter or a punctuation mark ends the run
// that GetRoleText keeps.
bool IsRoleTextCharacter(wchar_t c) noexcept
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L' ' || c == L'_';
}

// Handles in the moniker are their 32-bit values in signed decimal.
std::wstring SignedDecimal(const void* handle)
{
    // Narrowing to LONG first drops the upper half in a 64-bit process and takes the sign from bit
    // 31: 0x80000010 becomes -2147483632.
    return std::to_wstring(static_cast<long long>(static_cast<LONG>(reinterpret_cast<LONG_PTR>(handle))));
}

bool IsWindowObject(IAccessible* object) noexcept { return MSAAGetRole(CHILDID_SELF, object) == ROLE_SYSTEM_WINDOW; }

}  // namespace

UniqueBstr CzpMSAAServices::GetRoleText(LONG childId, IAccessible* object) const
{
    // Declared outside the condition because text may point into this variant's string until the
    // result is built at the end.
    ScopedVariant role;
    std::wstring_view text;
    if (object && SUCCEEDED(MSAACallVariantGetter(object, &IAccessible::get_accRole, childId, role))) {
        if (role.Type() == VT_I4) {
            text = MSAAGetEnglishRoleText(role.Get().lVal);
        } else if (role.Type() == VT_BSTR) {
            // A null string is legal here: SysStringLen gives 0 for it, and the view is then
            // empty.
            const BSTR raw = role.Get().bstrVal;
            const std::wstring_view whole(raw ? raw : L"", SysStringLen(raw));
            size_t run = 0;
            while (run < whole.size() && IsRoleTextCharacter(whole[run])) ++run;
            // Cut at the first character that is not accepted, not filtered: "menu-item" gives
            // "menu", and a text that starts with a bracket gives nothing.
            text = whole.substr(0, run);
        }
    }
    return UniqueBstr::From(text);
}

UniqueBstr CzpMSAAServices::MakeItemName(IAccessible* object, LONG childId, bool withRole) const
{
    if (!object) return UniqueBstr();
    UniqueBstr accName;
    MSAACallTextGetter(object, &IAccessible::get_accName, childId, accName);
    const UniqueBstr roleText = GetRoleText(childId, object);
    // The role text goes into the key as well, so an element's item name can depend on its role
    // even when withRole is false.
    std::wstring name = MSAAComposeElementKey(accName.View(), roleText.View(), MSAALoneUnderscore::Keep);
    if (withRole) {
        name += L',';
        name += roleText.View();
    }
    return UniqueBstr::From(name);
}

UniqueBstr CzpMSAAServices::GetSignature(IAccessible* object, LONG childId) const
{
    std::wstring signature;
    ComPtr<IAccIdentity> identity;
    // An identity from the provider is preferred because it doesn't depend on where the element
    // is; the rectangle used otherwise changes when the element moves, and the signature with it.
    MSAAGuardedQuery(object, IID_IAccIdentity, identity.PutVoid());
    if (!identity || !MSAAAppendProviderIdentity(signature, identity.Get(), childId)) {
        MSAALocation location;
        MSAAGetLocation(childId, object, location);
        // Assigned, not appended, so nothing that a failed identity attempt may have written stays
        // in front of the mark.
        signature = kLocationMark;
        for (const LONG value : {location.left, location.top, location.width, location.height}) {
            // Length 1 means only the mark is there, so the first value gets no comma: left 10,
            // top 20, width 300, height 40 give "R10,20,300,40".
            if (signature.size() > 1) signature += L',';
            signature += std::to_wstring(value);
        }
    }
    signature += L',';
    // Name and role follow in both cases, so two elements with the same rectangle still differ
    // when their names or roles do.
    signature += MakeItemName(object, childId, true).View();
    return UniqueBstr::From(signature);
}

UniqueBstr CzpMSAAServices::BuildMoniker(LONG childId, IAccessible* object, HWND window) const
{
    // Built from the element up: each step's signature goes in front of those below it.
    std::wstring below;
    // Stays empty when the walk ends before it meets a window object, by a missing parent or by
    // the depth limit; the moniker then starts with the topmost signature reached. With a window
    // it reads "NativeMSAA!", the module instance, "!W", the window handle, "!", then the
    // signatures from the top down, each closed by "!".
    std::wstring root;
    ComPtr<IAccessible> current(object);
    LONG child = childId;
    for (int depth = 0; current && depth < kMaxMonikerDepth; ++depth) {
        // Only the object itself can be the window; a child id other than CHILDID_SELF gets its
        // own signature first, even when its container is a window object.
        if (child == CHILDID_SELF && IsWindowObject(current.Get())) {
            root = kMonikerRoot;
            root += kMonikerSeparator;
            root += SignedDecimal(zpOpenAppHook::Module().Instance());
            root += kMonikerSeparator;
            root += kWindowMark;
            // The caller's handle belongs to the element the walk starts from, so it can't stand
            // for a window object met further up.
            const bool known = window && depth == 0;
            // Otherwise asked here only, where the object is valid: asked again on another
            // window's thread it would reach that thread as a proxy, and under load such
            // proxies stayed.
            root += SignedDecimal(known ? window : CallWindowFromObject(current.Get()));
            root += kMonikerSeparator;
            break;
        }
        std::wstring step(GetSignature(current.Get(), child).View());
        step += kMonikerSeparator;
        below.insert(0, step);
        ComPtr<IAccessible> parent;
        // A simple child has no accessible object of its own: its parent is the object it was
        // addressed through, so the next round takes the same object with CHILDID_SELF.
        if (child != CHILDID_SELF)
            parent = current;
        else if (!GetParentElement(current.Get(), parent))
            break;
        current = std::move(parent);
        child = CHILDID_SELF;
    }
    return UniqueBstr::From(root + below);
}

bool CzpMSAAServices::GetParentElement(IAccessible* object, ComPtr<IAccessible>& parent) const
{
    // Cleared first, so the caller gets null with every false result.
    parent.Reset();
    if (!object) return false;
    ComPtr<IDispatch> container;
    if (FAILED(MSAACallGetParent(object, container)) || !container) return false;
    ComPtr<IAccessible> candidate = MSAAGuardedAs<IAccessible>(container.Get());
    if (!candidate) return false;
    const UniqueBstr own = GetSignature(object, CHILDID_SELF);
    const UniqueBstr theirs = GetSignature(candidate.Get(), CHILDID_SELF);
    // A provider may name an element as its own parent, perhaps through a different pointer, so
    // signatures are compared rather than addresses. Equal ones count as the top of the chain,
    // which ends the walk in BuildMoniker.
    if (VarBstrCmp(own.Get(), theirs.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ)) return false;
    parent = std::move(candidate);
    return true;
}

}  // namespace zpMSAAHook
