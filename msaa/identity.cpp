/*
 * Builds the identity string by appending fields to the caller's buffer in a fixed order: child
 * id, role, provider identity or name, position. The role is read before the rest because it
 * decides whether the provider's identity is asked for and whether a name may replace it. The
 * helpers append nothing when their read fails, so a string only gets shorter and the remaining
 * fields keep their order. The order and the separators must stay the same for all elements that
 * are compared with each other.
 */
#include "msaa/identity.h"

#include <string>

#include "base/com_ptr.h"
#include "base/decimal_text.h"
#include "base/seh_guard.h"
#include "msaa/element_ref.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"
#include "msaa/sibling_names.h"

namespace zpMSAA {
namespace {

using BaseKF::ComPtr;

// The number and a comma, after a letter when one is given.
void AppendNumber(std::wstring& text, std::wstring_view letter, LONG value)
{
    text += letter;
    text += BaseKF::DecimalText(value).View();
    text += L',';
}

void AppendHexBytes(std::wstring& text, const BYTE* bytes, DWORD count)
{
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    for (DWORD i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
}

void AppendUpperCaseName(std::wstring& text, const BaseKF::UniqueBstr& name)
{
    if (!name) return;
    // Only the part from here on is upper-cased; the fields already in the buffer, and whatever
    // the caller had there, stay as they are.
    const size_t start = text.size();
    text += name.View();
    ToUpperInPlace(text.data() + start, text.size() - start);
    text += L',';
}

// The element's position relative to its parent's; screen coordinates when there is no parent.
void AppendPosition(std::wstring& text, IAccessible* object, LONG childId)
{
    MSAALocation own;
    // An element without an area gets no position fields at all, just like one whose location
    // cannot be read.
    if (!MSAAGetLocation(childId, object, own) || own.width == 0 || own.height == 0) return;
    LONG left = own.left, top = own.top;
    ComPtr<IAccessible> parent;
    if (object && MSAAGetParent(childId, object, parent)) {
        MSAALocation outer;
        if (MSAAGetLocation(CHILDID_SELF, parent.Get(), outer)) {
            // An element at (520, 245) in a parent at (400, 200) gives L120 and T45, so moving the
            // whole window leaves the string unchanged.
            left -= outer.left;
            top -= outer.top;
        }
    }
    AppendNumber(text, L"L", left);
    AppendNumber(text, L"T", top);
}

}  // namespace

bool MSAAAppendProviderIdentity(std::wstring& text, IAccIdentity* identity, LONG childId)
{
    BYTE* bytes = nullptr;
    DWORD count = 0;
    HRESULT hr = E_FAIL;
    if (!BaseKF::Guarded([&] { hr = identity->GetIdentityString(static_cast<DWORD>(childId), &bytes, &count); }))
        return false;
    const bool appended = SUCCEEDED(hr) && bytes && count > 0;
    if (appended) AppendHexBytes(text, bytes, count);
    CoTaskMemFree(bytes);
    return appended;
}

BaseKF::UniqueBstr MSAAGetIdentityString(IAccessible* object, LONG childId, MSAAElementReads* reads)
{
    std::wstring text;
    MSAAAppendIdentityString(text, object, childId, reads);
    return BaseKF::UniqueBstr::From(text);
}

void MSAAAppendIdentityString(std::wstring& text, IAccessible* object, LONG childId, MSAAElementReads* reads)
{
    // The object itself has no child id field, so its string begins with the role.
    if (childId != CHILDID_SELF) AppendNumber(text, {}, childId);
    const LONG role = MSAAGetRole(childId, object);
    AppendNumber(text, {}, role);

    // An outline item is identified by its name even when its provider offers an identity.
    ComPtr<IAccIdentity> identity;
    // For an outline item the query is skipped and identity stays null, which leads to the name
    // branch below.
    if (role != ROLE_SYSTEM_OUTLINEITEM && MSAAGuardedQuery(object, IID_IAccIdentity, identity.PutVoid()) != S_OK)
        identity.Reset();

    BaseKF::UniqueBstr name;
    const bool withName = !identity && role != ROLE_SYSTEM_STATICTEXT;
    if (identity) {
        // The result is not needed: once the provider offers the interface, the name is not read,
        // even if no bytes come back.
        MSAAAppendProviderIdentity(text, identity.Get(), childId);
    } else if (withName) {
        MSAAGetName(object, childId, name);
        AppendUpperCaseName(text, name);
    }

    AppendPosition(text, object, childId);
    if (reads) {
        reads->role = role;
        // Tells the caller that the name was asked for, so a null name here need not be read
        // again.
        reads->nameRead = withName;
        reads->name = std::move(name);
    }
}

}  // namespace zpMSAA
