/*
 * Answers a script's questions about one accessibility element by calling its provider and turning
 * the answers into strings, numbers or further wrappers. Text reads go through TextAfterRead with
 * the accessible object and the stored child id; structural members start from ElementObject, and
 * those that return wrappers build them with NewWrapper, which also records them for Dispose.
 * InitAccessible has to run first, since the fields it sets are read without the lock. Created
 * objects and the location are shared state under ObjectLock. Where no object can be reached,
 * members as a rule return S_OK with an empty result, not an error.
 */
#include "legacy/accessible.h"

#include <string>
#include <vector>

#include "base/objects/release_and_dispose.h"
#include "legacy/legacy_switches.h"
#include "legacy/location.h"
#include "legacy/msaa_services.h"
#include "legacy/selection_collection.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

constexpr UINT kStateTextCharacters = 260;
constexpr LONG kHighestStateBit = 0x40000000;
// A selection enumerator that never ends is cut here.
constexpr size_t kMaxSelectedItems = 65536;

// Automation passes a left-out optional argument as this error code, not as VT_EMPTY.
bool IsOmitted(const VARIANT& argument) noexcept
{
    return argument.vt == VT_ERROR && argument.scode == DISP_E_PARAMNOTFOUND;
}

// Asks for the text of each set bit on its own, lowest first, and puts each on its own line. State
// 0x00100004 gives the text for 0x4, a line break, then the text for 0x00100000; state 0 gives an
// empty string.
std::wstring StateText(LONG state)
{
    std::wstring text;
    for (LONG bit = 1; bit != 0 && bit <= kHighestStateBit; bit <<= 1) {
        if (!(state & bit)) continue;
        wchar_t buffer[kStateTextCharacters] = {};
        const UINT length = GetStateTextW(static_cast<DWORD>(bit), buffer, kStateTextCharacters);
        if (length == 0) continue;
        if (!text.empty()) text += L"\r\n";
        // Caps the length at 259 characters, so that neither the terminator nor anything past the
        // buffer is appended.
        text.append(buffer, length < kStateTextCharacters ? length : kStateTextCharacters - 1);
    }
    return text;
}

// A missing wrapper is a valid answer: the caller gets null with S_OK. The out pointer is written
// untested, so callers check it first.
HRESULT HandOut(const ComPtr<IzpAccessible>& wrapper, IDispatch** out)
{
    *out = nullptr;
    if (wrapper) wrapper->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    return S_OK;
}

}  // namespace

void CzpCustomAccessible::InitAccessible(IUnknown* accessible, LONG childId, BSTR moniker, HWND pivotWindow)
{
    accessible_ = ComPtr<IUnknown>(accessible);
    childId_ = childId;
    moniker_.Reset(moniker ? UniqueBstr::From({moniker, SysStringLen(moniker)}).Release() : nullptr);
    pivotWindow_ = pivotWindow;
}

// Queried anew on each call and not cached, so an object that fails to answer once may still
// answer the next time.
ComPtr<IAccessible> CzpCustomAccessible::Accessible() const noexcept
{
    return MSAAGuardedAs<IAccessible>(accessible_.Get());
}

// Child id 0 returns the accessible object; child id 3 asks it for child 3 and returns that
// child's IAccessible. A null result can mean a simple child, a failed call or no accessible
// object at all, so callers that must tell these apart ask Accessible() as well.
ComPtr<IAccessible> CzpCustomAccessible::ElementObject() const noexcept
{
    ComPtr<IAccessible> object = Accessible();
    if (!object || childId_ == CHILDID_SELF) return object;
    ComPtr<IDispatch> child;
    if (FAILED(MSAACallGetChild(object.Get(), childId_, child)) || !child) return nullptr;
    return MSAAGuardedAs<IAccessible>(child.Get());
}

// Keyed by the IUnknown identity, which COM keeps the same for an object whichever interface it is
// reached through, so one object takes one entry. The query runs before the lock is taken.
void CzpCustomAccessible::Remember(IUnknown* object)
{
    ComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, identity.PutVoid());
    if (!identity) return;
    IUnknown* key = identity.Get();
    BaseKF::CsLock hold(ObjectLock());
    created_.emplace(key, std::move(identity));
}

ComPtr<IzpAccessible> CzpCustomAccessible::NewWrapper(IUnknown* accessible, LONG childId)
{
    auto wrapper = BaseKF::MakeObject<CzpAccessible>();
    wrapper->InitAccessible(accessible, childId, moniker_.Get(), pivotWindow_);
    // The new wrapper ends up with two holders, the created_ map and the caller, so it lives on
    // here even after the script lets go of it.
    ComPtr<IzpAccessible> face(static_cast<IzpAccessible*>(wrapper.Get()));
    Remember(face.Get());
    return face;
}

ComPtr<IzpAccessible> CzpCustomAccessible::WrapEntry(IAccessible* element, const VARIANT& entry)
{
    // The temporary from MSAAGuardedAs lives until the whole call has returned, long enough for
    // the new wrapper to take its own reference. An object that does not answer as IAccessible
    // still gets a wrapper, but one that holds no object.
    if (entry.vt == VT_DISPATCH || entry.vt == VT_UNKNOWN)
        return NewWrapper(MSAAGuardedAs<IAccessible>(entry.punkVal).Get(), CHILDID_SELF);
    // The id counts within the element that gave the entry: 3 becomes the pair (element, 3), and 0
    // becomes the element itself.
    if (entry.vt == VT_I4) return NewWrapper(element, entry.lVal);
    return nullptr;
}

// The provider is called even when the out pointer is null; E_POINTER comes afterwards. The text
// stays owned by the local until it is handed over, so an exception leaves the caller's pointer
// null. Without an accessible object the result is S_OK and a null string.
template <class Read>
HRESULT CzpCustomAccessible::TextAfterRead(BSTR* out, Read&& read)
{
    if (out) *out = nullptr;
    return BaseKF::ComBoundary([&] {
        UniqueBstr text;
        if (const ComPtr<IAccessible> object = Accessible()) text = read(object.Get());
        if (!out) return E_POINTER;
        *out = text.Release();
        return S_OK;
    });
}

// ---- Element reads ------------------------------------------------------------------------

namespace {

// The string a provider's text getter left, whatever its result.
auto ProviderText(MSAATextGetter member, LONG childId)
{
    // Captured by value, because the returned lambda runs after this function's parameters are
    // gone.
    return [member, childId](IAccessible* object) {
        UniqueBstr text;
        MSAACallTextGetter(object, member, childId, text);
        return text;
    };
}

}  // namespace

STDMETHODIMP CzpCustomAccessible::get_AName(BSTR* name)
{
    return TextAfterRead(name, ProviderText(&IAccessible::get_accName, childId_));
}

STDMETHODIMP CzpCustomAccessible::get_Value(BSTR* value)
{
    return TextAfterRead(value, ProviderText(&IAccessible::get_accValue, childId_));
}

STDMETHODIMP CzpCustomAccessible::get_Description(BSTR* description)
{
    return TextAfterRead(description, ProviderText(&IAccessible::get_accDescription, childId_));
}

STDMETHODIMP CzpCustomAccessible::get_Help(BSTR* help)
{
    return TextAfterRead(help, ProviderText(&IAccessible::get_accHelp, childId_));
}

STDMETHODIMP CzpCustomAccessible::get_DefaultAction(BSTR* action)
{
    return TextAfterRead(action, ProviderText(&IAccessible::get_accDefaultAction, childId_));
}

// Members of the legacy object that take only an out value answer E_INVALIDARG for a null one,
// as the object model's contract says.
STDMETHODIMP CzpCustomAccessible::get_KeyboardShortcut(BSTR* shortcut)
{
    // The null test comes before the read here, so the later one in TextAfterRead is not reached
    // with a null pointer.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(shortcut), [&] {
        return TextAfterRead(shortcut, ProviderText(&IAccessible::get_accKeyboardShortcut, childId_));
    });
}

STDMETHODIMP CzpCustomAccessible::get_Role(BSTR* role)
{
    return TextAfterRead(role, [&](IAccessible* object) { return MSAAServices().GetRoleText(childId_, object); });
}

STDMETHODIMP CzpCustomAccessible::get_State(BSTR* state)
{
    return TextAfterRead(state, [&](IAccessible* object) {
        ScopedVariant bits;
        std::wstring text;
        // A failed call, or a state of a type other than VT_I4, gives empty text, not an error.
        if (SUCCEEDED(MSAACallVariantGetter(object, &IAccessible::get_accState, childId_, bits)) && bits.Type() == VT_I4)
            text = StateText(bits.Get().lVal);
        return UniqueBstr::From(text);
    });
}

STDMETHODIMP CzpCustomAccessible::get_HelpFile(BSTR* file)
{
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(file), [&] {
        if (const ComPtr<IAccessible> object = Accessible()) {
            UniqueBstr path;
            LONG topic = 0;
            // The provider returns file and topic in one call; the topic is dropped here, as the
            // file is in get_HelpTopic, and the call's result is ignored in both.
            MSAACallHelpTopic(object.Get(), childId_, path, topic);
            *file = path.Release();
        }
        return S_OK;
    });
}

STDMETHODIMP CzpCustomAccessible::get_HelpTopic(LONG* topic)
{
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(topic), [&] {
        if (const ComPtr<IAccessible> object = Accessible()) {
            UniqueBstr path;
            MSAACallHelpTopic(object.Get(), childId_, path, *topic);
        }
        return S_OK;
    });
}

STDMETHODIMP CzpCustomAccessible::put_AName(BSTR name)
{
    // Setters pass the provider's result on, unlike the reads, so a script can see a refused
    // change. With no object to write to, they report S_OK.
    const ComPtr<IAccessible> object = Accessible();
    return object ? MSAACallTextSetter(object.Get(), &IAccessible::put_accName, childId_, name) : S_OK;
}

STDMETHODIMP CzpCustomAccessible::put_Value(BSTR value)
{
    const ComPtr<IAccessible> object = Accessible();
    return object ? MSAACallTextSetter(object.Get(), &IAccessible::put_accValue, childId_, value) : S_OK;
}

STDMETHODIMP CzpCustomAccessible::get_Location(IzpLocation** location)
{
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(location), [&] {
        ComPtr<IzpLocation> kept;
        {
            // The lock covers just this copy. Making the location calls the provider, which must
            // not happen under it, so a second check follows below.
            BaseKF::CsLock hold(ObjectLock());
            kept = location_;
        }
        if (!kept) {
            const ComPtr<IAccessible> object = Accessible();
            auto made = BaseKF::MakeObject<CzpLocation>(object, childId_);
            ComPtr<IzpLocation> face(static_cast<IzpLocation*>(made.Get()));
            // One made while the provider did not answer for its element is not kept: the
            // next one may read the element.
            if (!object) {
                face.CopyTo(location);
                return S_OK;
            }
            BaseKF::CsLock hold(ObjectLock());
            // Another thread may have stored a location in the meantime. The first one stored wins
            // and both callers receive it; the spare is released after the lock, as it was
            // declared before it.
            if (!location_) location_ = std::move(face);
            kept = location_;
        }
        kept.CopyTo(location);
        return S_OK;
    });
}

// ---- Structural members -------------------------------------------------------------------

STDMETHODIMP CzpCustomAccessible::get_Parent(IDispatch** parent)
{
    return BaseKF::ComMethod(BaseKF::Out(parent), [&] {
        ComPtr<IzpAccessible> wrapper;
        // For an element with an object of its own the services find the container. For child id 3
        // without one, the parent is the accessible object itself, wrapped with child id 0.
        if (const ComPtr<IAccessible> element = ElementObject()) {
            ComPtr<IAccessible> container;
            if (MSAAServices().GetParentElement(element.Get(), container))
                wrapper = NewWrapper(container.Get(), CHILDID_SELF);
        } else if (const ComPtr<IAccessible> object = Accessible()) {
            // A simple child: the object that contains it.
            wrapper = NewWrapper(object.Get(), CHILDID_SELF);
        }
        return HandOut(wrapper, parent);
    });
}

STDMETHODIMP CzpCustomAccessible::get_AChild(LONG index, IDispatch** child)
{
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(child), [&] {
        const ComPtr<IAccessible> element = ElementObject();
        // The index counts from 0. A negative or too large one gives a null child with S_OK, so a
        // script can walk on until it gets null.
        if (!element || index < 0) return S_OK;
        std::vector<ScopedVariant> children;
        // The list is built afresh on each call, so an index holds just for this one reading, and
        // walking n children costs n listings.
        MSAAServices().GetChildren(element.Get(), pivotWindow_, children);
        if (static_cast<size_t>(index) >= children.size()) return S_OK;
        return HandOut(WrapEntry(element.Get(), children[static_cast<size_t>(index)].Get()), child);
    });
}

STDMETHODIMP CzpCustomAccessible::get_AChildCount(LONG* count)
{
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(count), [&] {
        const ComPtr<IAccessible> element = ElementObject();
        if (!element) return S_OK;
        MSAAGetChildCount(element.Get(), *count);
        const LONG limit = LegacyMaxChildCount();
        // A count above the limit is reported as 0, not cut down to it: with a limit of 100, a
        // count of 100 stays and 101 becomes 0. A limit of -1 turns the test off. The count does
        // not come from the list that get_AChild indexes, so the two need not agree.
        if (limit != -1 && *count > limit) *count = 0;
        return S_OK;
    });
}

STDMETHODIMP CzpCustomAccessible::get_Selection(VARIANT* selection)
{
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(selection), [&] {
        const ComPtr<IAccessible> element = ElementObject();
        ScopedVariant selected;
        if (!element || FAILED(MSAACallVariantReader(element.Get(), &IAccessible::get_accSelection, selected))) {
            // VT_NULL says that the provider could not be asked. An answer of VT_EMPTY, nothing
            // selected, is passed on as VT_EMPTY by ConvertSelection.
            selection->vt = VT_NULL;
            return S_OK;
        }
        return ConvertSelection(element.Get(), selected.Get(), selection);
    });
}

// A single child becomes one wrapper, an enumerator becomes a collection of wrappers, and a value
// of another type is copied unchanged.
HRESULT CzpCustomAccessible::ConvertSelection(IAccessible* element, const VARIANT& selected, VARIANT* out)
{
    if (selected.vt == VT_I4 || selected.vt == VT_DISPATCH) {
        const ComPtr<IzpAccessible> wrapper = WrapEntry(element, selected);
        ScopedVariant::OfDispatch(wrapper.Get()).MoveTo(out);
        return S_OK;
    }
    // VariantCopy clears its destination first, so the out variant must already be initialised on
    // entry.
    if (selected.vt != VT_UNKNOWN) return VariantCopy(out, const_cast<VARIANT*>(&selected));

    // Several selected children.
    const ComPtr<IEnumVARIANT> enumerator = MSAAGuardedAs<IEnumVARIANT>(selected.punkVal);
    if (!enumerator) return S_OK;
    CzpSelectionCollection::Items items;
    // Holds a reference to the last item, so its address cannot be reused by a new object while
    // the two are compared. Ids 3, 5, 5 end the loop with two wrappers; a longer cycle such as 3,
    // 5, 3, 5 is stopped by the item limit alone.
    ScopedVariant previous;
    while (items.size() < kMaxSelectedItems) {
        ScopedVariant item;
        ULONG fetched = 0;
        HRESULT hr = E_FAIL;
        // A failure part way ends the loop but keeps the items gathered so far.
        if (!MSAACallEnumNext(enumerator.Get(), item, fetched, hr) || hr != S_OK || fetched != 1) break;
        // An enumerator that hands out the same item again has nothing more to tell.
        if (previous.Type() == item.Type() && previous.Type() != VT_EMPTY &&
            (item.Type() == VT_I4 ? previous.Get().lVal == item.Get().lVal : previous.Get().punkVal == item.Get().punkVal))
            break;
        if (item.Type() == VT_I4 || item.Type() == VT_DISPATCH) items.push_back(ScopedVariant::OfDispatch(WrapEntry(element, item.Get()).Get()));
        previous = std::move(item);
    }
    auto collection = BaseKF::MakeObject<CzpSelectionCollection>(std::move(items));
    IDispatch* face = static_cast<IDispatch*>(collection.Get());
    // The item wrappers were recorded when they were made; the collection needs an entry of its
    // own for Dispose to reach it.
    Remember(face);
    ScopedVariant::OfDispatch(face).MoveTo(out);
    return S_OK;
}

// As with the text reads, the provider is asked before a null out pointer is refused. A focus
// entry of child id 0 gives a wrapper of the element itself; an entry that is neither an id nor an
// object gives null.
STDMETHODIMP CzpCustomAccessible::get_Focus(IDispatch** focus)
{
    if (focus) *focus = nullptr;
    return BaseKF::ComBoundary([&] {
        ComPtr<IzpAccessible> wrapper;
        if (const ComPtr<IAccessible> element = ElementObject()) {
            ScopedVariant focused;
            if (SUCCEEDED(MSAACallVariantReader(element.Get(), &IAccessible::get_accFocus, focused)))
                wrapper = WrapEntry(element.Get(), focused.Get());
        }
        if (!focus) return E_POINTER;
        return HandOut(wrapper, focus);
    });
}

// Works on the accessible object with the stored child id, not on the element object, so it also
// reaches a simple child. The provider's result is dropped.
STDMETHODIMP CzpCustomAccessible::Select(LONG flags, VARIANT child)
{
    const ComPtr<IAccessible> object = Accessible();
    if (!object) return S_OK;
    // Without a child argument, the wrapper's own element is meant.
    MSAACallSelect(object.Get(), flags, IsOmitted(child) ? MSAAChildVariant(childId_) : child);
    return S_OK;
}

template <class Call>
HRESULT CzpCustomAccessible::ProviderAnswer(VARIANT* out, Call&& call)
{
    return BaseKF::ComMethod(BaseKF::Out(out), [&] {
        const ComPtr<IAccessible> element = ElementObject();
        if (!element) {
            out->vt = VT_NULL;
            return S_OK;
        }
        // The answer goes out as the provider gave it. An object in it is not wrapped or recorded,
        // so Dispose leaves it alone.
        return call(element.Get());
    });
}

STDMETHODIMP CzpCustomAccessible::Navigate(LONG direction, VARIANT start, VARIANT* end)
{
    return ProviderAnswer(end, [&](IAccessible* element) { return MSAACallNavigate(element, direction, start, end); });
}

STDMETHODIMP CzpCustomAccessible::HitTest(LONG x, LONG y, VARIANT* hit)
{
    return ProviderAnswer(hit, [&](IAccessible* element) { return MSAACallHitTest(element, x, y, hit); });
}

STDMETHODIMP CzpCustomAccessible::DoDefaultAction(VARIANT child)
{
    if (const ComPtr<IAccessible> element = ElementObject()) {
        // Without a child argument (or with a null one), the element itself.
        const bool self = child.vt == VT_NULL || IsOmitted(child);
        // Ids count from the element object here, so the element itself is child id 0 even if this
        // wrapper's stored id is 3.
        MSAACallDoDefaultAction(element.Get(), self ? MSAAChildVariant(CHILDID_SELF) : child);
    } else if (const ComPtr<IAccessible> object = Accessible()) {
        // A simple child: its own default action, whatever the argument says.
        MSAACallDoDefaultAction(object.Get(), MSAAChildVariant(childId_));
    }
    return S_OK;
}

// ---- Disposal -----------------------------------------------------------------------------

STDMETHODIMP CzpCustomAccessible::Dispose()
{
    std::map<IUnknown*, ComPtr<IUnknown>> created;
    ComPtr<IzpLocation> location;
    {
        BaseKF::CsLock hold(ObjectLock());
        // Both members are emptied under the lock and disposed of after it, since disposal runs
        // other objects' code. A second call finds nothing left to do. The accessible object is
        // kept, so members still work afterwards and record anew what they create.
        created.swap(created_);
        location = std::move(location_);
    }
    for (auto& entry : created) BaseKF::ReleaseAndDispose(entry.second);
    BaseKF::ReleaseAndDispose(location);
    return S_OK;
}

// The result is in no other wrapper's created_ map, so disposing of it is up to the caller. The
// local reference ends on return; if the query fails, the wrapper goes with it.
HRESULT CreateAccessibleWrapper(IUnknown* accessible, LONG childId, BSTR moniker, HWND pivotWindow,
                                IzpAccessible** out) noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(out), [&] {
        auto wrapper = BaseKF::MakeObject<CzpAccessible>();
        wrapper->InitAccessible(accessible, childId, moniker, pivotWindow);
        return wrapper->QueryInterface(__uuidof(IzpAccessible), reinterpret_cast<void**>(out));
    });
}

}  // namespace zpMSAAHook
