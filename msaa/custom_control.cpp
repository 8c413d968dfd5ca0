/*
 * Derives the control key and the value that a tree item reports to generic drivers. The key is
 * changed in one case alone, after a search below the element. For the value, the exact key
 * selects one of three readers; each builds an owned VARIANT that is moved out last, so an
 * exception on the way leaves the caller's output untouched.
 */
#include "msaa/custom_control.h"

#include <string_view>

#include "base/com_ptr.h"
#include "base/hresult.h"
#include "msaa/caption_cleaning.h"
#include "msaa/element_search.h"
#include "msaa/guarded_reads.h"

namespace zpMSAA {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

constexpr wchar_t kComboBoxKey[] = L"GENERIC@COMBOBOX";
constexpr wchar_t kCustomComboBoxKey[] = L"CUSTOM@COMBOBOX";
constexpr std::wstring_view kCheckBoxKey = L"GENERIC@CHECKBOX";
constexpr std::wstring_view kPageTabKey = L"GENERIC@PAGETAB";
constexpr std::wstring_view kListItemKey = L"GENERIC@LISTITEM";

// The roles through which the combo box driver opens a drop-down, in the order it tries them.
constexpr LONG kDropDownOpeners[] = {ROLE_SYSTEM_BUTTONDROPDOWN, ROLE_SYSTEM_PUSHBUTTON};

bool IsComboBoxKey(BSTR key)
{
    const UniqueBstr comboBoxKey = UniqueBstr::From(kComboBoxKey);
    // VarBstrCmp reports equality as VARCMP_EQ, which is 1 and not 0, and treats a null key as an
    // empty string.
    return VarBstrCmp(key, comboBoxKey.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ);
}

bool HasDropDownOpener(IAccessible* object)
{
    // Each role gets its own search without a depth limit, so an element with neither kind costs
    // two searches; the first hit ends the loop.
    for (const LONG role : kDropDownOpeners) {
        ComPtr<IAccessible> found;
        LONG foundChildId = 0;
        if (MSAAFindByRole(object, role, found, foundChildId, false, kMSAANoDepthLimit)) return true;
    }
    return false;
}

// Null stays null instead of becoming an empty string, and the stored length keeps embedded NULs.
UniqueBstr CopyOf(BSTR text)
{
    if (!text) return UniqueBstr();
    return UniqueBstr::From(std::wstring_view(text, SysStringLen(text)));
}

// The view borrows the BSTR and must not outlive it; a null key gives an empty view.
std::wstring_view KeyOf(BSTR key) noexcept { return {key ? key : L"", SysStringLen(key)}; }

UniqueBstr ReadName(IAccessible* object, LONG childId)
{
    UniqueBstr name;
    MSAAGetName(object, childId, name);
    return name;
}

ScopedVariant CheckBoxValue(const MSAAGenericValueSource& source)
{
    ScopedVariant value;
    // A source without an isEnabled function counts as disabled, and the state is then not read at
    // all.
    if (!source.isEnabled || !source.isEnabled()) {
        value.Ptr()->vt = VT_NULL;
        return value;
    }
    const LONG state = MSAAGetState(source.childId, source.object);
    // 0 stands for checked; unchecked and mixed boxes both read 1.
    const bool checked = (state & STATE_SYSTEM_CHECKED) && !(state & STATE_SYSTEM_MIXED);
    return ScopedVariant::OfI4(checked ? 0 : 1);
}

ScopedVariant PageTabValue(const MSAAGenericValueSource& source)
{
    UniqueBstr text = MSAAStripPositionSuffix(ReadName(source.object, source.childId));
    // The key alone does not decide this: an item with the page tab key but another role keeps its
    // "Tab". For a real page tab, "OptionsTab, 3 of 12" becomes "OptionsTab" and then "Options".
    if (source.role == ROLE_SYSTEM_PAGETAB) text = MSAAStripTabSuffix(std::move(text));
    ScopedVariant value;
    value.Ptr()->vt = VT_BSTR;
    value.Ptr()->bstrVal = text.Release();
    return value;
}

ScopedVariant TextValue(const MSAAGenericValueSource& source)
{
    UniqueBstr text;
    MSAAGetValue(source.object, source.childId, text);
    // Only a null value falls back to the name; an empty but non-null one is kept as the text.
    if (!text) {
        text = MSAAStripCaptionSuffix(source.role, ReadName(source.object, source.childId));
    }
    if (KeyOf(source.key) == kListItemKey && text.Length() == 0 && source.objectIdentifier)
        return ScopedVariant::OfCopy(*source.objectIdentifier);
    ScopedVariant value;
    value.Ptr()->vt = VT_BSTR;
    value.Ptr()->bstrVal = text.Release();
    return value;
}

}  // namespace

UniqueBstr MSAAGetGenericKey(IAccessible* object, BSTR itemKey)
{
    // The key is compared first, so that other items do not pay for the search through the
    // provider.
    if (IsComboBoxKey(itemKey) && !HasDropDownOpener(object)) return UniqueBstr::From(kCustomComboBoxKey);
    return CopyOf(itemKey);
}

HRESULT MSAAGetGenericValue(const MSAAGenericValueSource& source, VARIANT* value)
{
    if (!source.object) return S_FALSE;
    const std::wstring_view key = KeyOf(source.key);
    ScopedVariant result = key == kCheckBoxKey ? CheckBoxValue(source)
                           : key == kPageTabKey ? PageTabValue(source)
                                                : TextValue(source);
    result.MoveTo(value);
    return S_OK;
}

}  // namespace zpMSAA
