/*
 * Turns a script's property reads, property writes and actions on a tree item into calls on the
 * item's accessible element. Most methods pass a lambda to ElementMethod, which supplies the
 * element, and name the part they mean with ChildId(); plain texts and single state flags take the
 * shorter ways ReadText and StateBits. Three paths differ: the type name needs no element, the
 * check box put repeats whole read and click calls with pauses between them, and the native object
 * is fetched in a step on the window's thread and handed over to the calling one.
 */
#include "roles/behaviours.h"

#include "base/thread_calls/interface_hand_off.h"
#include "base/thread_calls/window_thread_call.h"
#include "msaa/caption_cleaning.h"
#include "msaa/element_search.h"
#include "msaa/guarded_calls.h"
#include "msaa/window_accessibles.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

constexpr int kCheckboxAttempts = 3;
// Gives the element time to show its new state before the next read. It also follows the last
// click, so a box that never moves costs three pauses, 300 ms in all, besides the calls.
constexpr DWORD kCheckboxSettleMs = 100;

// These numbers are what scripts read and write. kIndeterminate is also the upper bound of the
// range check in put_State, so it has to stay the largest.
enum CheckboxState : LONG { kUnchecked = 0, kChecked = 1, kIndeterminate = 2 };

// The length comes from the BSTR itself, not from a search for the terminator, so text behind an
// embedded null is passed on too. Null gives an empty holder.
BaseKF::UniqueBstr CopyOf(BSTR text)
{
    if (!text) return {};
    return BaseKF::UniqueBstr::From({text, SysStringLen(text)});
}

}  // namespace

// ---- CzpTreeObject ---------------------------------------------------------------------------

CzpTreeObject::CzpTreeObject(BSTR typeName) : typeName_(CopyOf(typeName)) {}

// Each call allocates a fresh copy, because the caller frees what it gets while the member must
// last as long as the object.
STDMETHODIMP CzpTreeObject::get_ObjectType(BSTR* typeName)
{
    return BaseKF::ComMethod(BaseKF::Out(typeName), [&] {
        if (!typeName_) return S_OK;
        *typeName = SysAllocStringLen(typeName_.Get(), typeName_.Length());
        return *typeName ? S_OK : E_OUTOFMEMORY;
    });
}

// ---- CzpMSAAObject ---------------------------------------------------------------------------

CzpMSAAObject::CzpMSAAObject(const RoleTarget& target, LONG role) : ElementPart(target), role_(role) {}

STDMETHODIMP CzpMSAAObject::get_Caption(BSTR* caption)
{
    return ElementMethod(BaseKF::Out(caption), [&](IAccessible* element) {
        BaseKF::UniqueBstr name;
        // The result is not checked: whatever name holds afterwards goes through the suffix
        // stripping, and Release then passes ownership to the caller.
        MSAAGetName(element, ChildId(), name);
        *caption = MSAAStripCaptionSuffix(role_, std::move(name)).Release();
        return S_OK;
    });
}

STDMETHODIMP CzpMSAAObject::get_Description(BSTR* description) { return ReadText(&MSAAGetDescription, description); }

STDMETHODIMP CzpMSAAObject::DoDefaultAction()
{
    return ElementMethod(BaseKF::Out(), [&](IAccessible* element) {
        // Any failure code of the provider reaches the script as E_NOTIMPL, and any success code,
        // S_FALSE included, as S_OK.
        return FAILED(MSAADoDefaultAction(element, ChildId())) ? E_NOTIMPL : S_OK;
    });
}

STDMETHODIMP CzpMSAAObject::get_Value(BSTR* value) { return ReadText(&MSAAGetValue, value); }

STDMETHODIMP CzpMSAAObject::put_Value(BSTR value)
{
    return ElementMethod(BaseKF::Out(), [&](IAccessible* element) {
        // The result is dropped here, whereas put_Text makes the same call and returns it.
        MSAAPutValue(element, ChildId(), value);
        return S_OK;
    });
}

STDMETHODIMP CzpMSAAObject::get_ReadOnly(VARIANT_BOOL* readOnly) { return StateBits(STATE_SYSTEM_READONLY, readOnly); }

// ---- CzpMSAAControl --------------------------------------------------------------------------

CzpMSAAControl::CzpMSAAControl(const RoleTarget& target, LONG role) : ElementPart(target), role_(role) {}

STDMETHODIMP CzpMSAAControl::get_ControlIndex(LONG* index)
{
    return ElementMethod(BaseKF::Out(index), [&](IAccessible* element) {
        *index = MSAAGetControlIndex(element, ChildId());
        return S_OK;
    });
}

STDMETHODIMP CzpMSAAControl::get_ControlIndexInGroup(LONG* index)
{
    return ElementMethod(BaseKF::Out(index), [&](IAccessible* element) {
        *index = MSAAGetControlIndex(element, ChildId(), role_);
        return S_OK;
    });
}

// ---- Focus and selection ---------------------------------------------------------------------

STDMETHODIMP CzpMSAAObjectFocusable::get_Focused(VARIANT_BOOL* focused)
{
    return StateBits(STATE_SYSTEM_FOCUSED, focused);
}

STDMETHODIMP CzpMSAAObjectFocusable::SetFocus()
{
    return ElementMethod(BaseKF::Out(), [&](IAccessible* element) {
        // S_OK tells only that the element was asked, not that the focus moved.
        MSAASelect(element, ChildId(), SELFLAG_TAKEFOCUS);
        return S_OK;
    });
}

STDMETHODIMP CzpMSAAObjectSelectable::get_Selected(VARIANT_BOOL* selected)
{
    return StateBits(STATE_SYSTEM_SELECTED, selected);
}

STDMETHODIMP CzpMSAAObjectSelectable::put_Selected(VARIANT_BOOL selected)
{
    return ElementMethod(BaseKF::Out(), [&](IAccessible* element) {
        // VARIANT_TRUE is -1, so a C++ caller that passes 1 removes the selection. Taking it also
        // deselects the element's siblings.
        MSAASelect(element, ChildId(), selected == VARIANT_TRUE ? SELFLAG_TAKESELECTION : SELFLAG_REMOVESELECTION);
        return S_OK;
    });
}

// ---- Role parts ------------------------------------------------------------------------------

STDMETHODIMP CzpMSAAOutlineObject::get_Expanded(VARIANT_BOOL* expanded)
{
    return StateBits(STATE_SYSTEM_EXPANDED, expanded);
}

STDMETHODIMP CzpMSAAOutlineObject::put_Expanded(VARIANT_BOOL expanded)
{
    return ElementMethod(BaseKF::Out(), [&](IAccessible* element) {
        // The default action toggles, so the state is read first: a click on an item already
        // expanded would collapse it.
        const VARIANT_BOOL current =
            (MSAAGetState(ChildId(), element) & STATE_SYSTEM_EXPANDED) ? VARIANT_TRUE : VARIANT_FALSE;
        if (expanded == current) return S_OK;
        return MSAADoDefaultAction(element, ChildId());
    });
}

STDMETHODIMP CzpMSAAButtonObject::get_Default(VARIANT_BOOL* isDefault)
{
    return StateBits(STATE_SYSTEM_DEFAULT, isDefault);
}

STDMETHODIMP CzpMSAAButtonObject::get_Pressed(VARIANT_BOOL* pressed)
{
    return StateBits(STATE_SYSTEM_PRESSED | STATE_SYSTEM_CHECKED, pressed);
}

STDMETHODIMP CzpMSAAEditObject::get_Text(BSTR* text) { return ReadText(&MSAAGetValue, text); }

STDMETHODIMP CzpMSAAEditObject::put_Text(BSTR text)
{
    return ElementMethod(BaseKF::Out(), [&](IAccessible* element) {
        return MSAAPutValue(element, ChildId(), text);
    });
}

STDMETHODIMP CzpMSAAMenuItemObject::get_Checked(VARIANT_BOOL* checked)
{
    return StateBits(STATE_SYSTEM_CHECKED, checked);
}

STDMETHODIMP CzpMSAACheckboxObject::get_State(LONG* state)
{
    return ElementMethod(BaseKF::Out(state), [&](IAccessible* element) {
        // The mixed bit is tested before the checked one, so an element that reports both gives 2,
        // not 1.
        const LONG bits = MSAAGetState(ChildId(), element);
        *state = (bits & STATE_SYSTEM_MIXED) ? kIndeterminate : (bits & STATE_SYSTEM_CHECKED) ? kChecked : kUnchecked;
        return S_OK;
    });
}

STDMETHODIMP CzpMSAACheckboxObject::put_State(LONG state)
{
    // Compared without sign: a negative value is out of range too.
    if (static_cast<ULONG>(state) > kIndeterminate) return E_INVALIDARG;
    return BaseKF::ComMethod(BaseKF::Out(), [&] {
        // A click moves a check box on by one state, so two or three clicks may be needed; a box
        // that does not move (read-only) ends after the attempts. The waits are the engine
        // thread's: the window's thread handles the clicks meanwhile.
        for (int attempt = 0; attempt < kCheckboxAttempts; ++attempt) {
            LONG current = kUnchecked;
            const HRESULT read = get_State(&current);
            // A failure on the first read means nothing was done and is reported. Later a click
            // has already gone out, so the put ends with S_OK.
            if (FAILED(read)) return attempt == 0 ? read : S_OK;
            // On a box that cycles 0, 1, 2, going from 1 to 0 reads 1 and clicks, reads 2 and
            // clicks, then reads 0 and stops here on the third pass.
            if (current == state) break;
            const HRESULT clicked = ElementMethod(BaseKF::Out(), [&](IAccessible* element) {
                return MSAADoDefaultAction(element, ChildId());
            });
            if (FAILED(clicked)) break;
            Sleep(kCheckboxSettleMs);
        }
        return S_OK;
    });
}

// ---- CzpMSAANativeOMDisp ---------------------------------------------------------------------

STDMETHODIMP CzpMSAANativeOMDisp::get_NativeObject(IDispatch** object)
{
    return BaseKF::ComMethod(BaseKF::Out(object), [&] {
        // Asked on the window's thread: the platform sends the window a message, which a thread
        // that does not pump would never answer.
        const DWORD receiver = GetCurrentThreadId();
        // Declared outside the step because it is filled on the window's thread and emptied on
        // this one. The receiver's id is taken beforehand too: inside the step it would name the
        // window's thread.
        BaseKF::CInterfaceHandOff handed;
        if (!BaseKF::RunStepOnWindowThread(window_, [&] {
                const auto native = MSAAGuardedAs<IDispatch>(MSAAObjectOfWindow(window_, OBJID_NATIVEOM).Get());
                handed = BaseKF::CInterfaceHandOff(native.Get(), IID_IDispatch, receiver);
            }))
            return E_FAIL;
        *object = handed.Take<IDispatch>().Detach();
        return S_OK;
    });
}

}  // namespace zpMSAAHook
