#pragma once
// What every part of a tree item's script object is made of: a small automation object of the
// single-threaded model (no free-threaded marshaler) with one dual interface, dispatched by
// the multi-interface dispatch. Parts that act on the item's element share the item's reference
// and read the element on the item's window thread, so that any engine thread may call them and
// none waits for a window thread beyond the start-wait time-out.

#include <windows.h>
#include <oleacc.h>

#include <memory>

#include "base/com_object.h"
#include "base/com_ptr.h"
#include "dispatch/multi_dispatch.h"
#include "msaa/element_ref.h"
#include "msaa/guarded_reads.h"

namespace zpMSAAHook {

// The element a part acts on, as the tree item hands it over: the item's own reference, shared.
struct RoleTarget {
    std::shared_ptr<const zpMSAA::CMSAAElementRef> element;  // null when the item has none
    HWND window = nullptr;  // the item's pivot window
    LONG ChildId() const noexcept { return element ? element->ChildId() : CHILDID_SELF; }
};

// The item's element and window. Every read of the element runs on the window's thread, where
// the reference gives its object without a call into another apartment (the listing made it
// there). Read-only after construction.
class BoundElement {
public:
    explicit BoundElement(const RoleTarget& target) noexcept : target_(target) {}

    // MSAAWithElementOnWindowThread on the window.
    template <class F>
    HRESULT OnWindowThread(F&& call) const
    {
        return zpMSAA::MSAAWithElementOnWindowThread(target_.element.get(), target_.window, call);
    }
    LONG ChildId() const noexcept { return target_.ChildId(); }
    HWND Window() const noexcept { return target_.window; }

private:
    const RoleTarget target_;
};

template <class Derived, class Interface>
using RolePartInterfaces =
    BaseKF::Implements<BaseKF::AlsoAnswers<zpOpenAppHook::IDispatchMultiImpl<Derived, Interface>, IDispatch>>;

template <class Derived, class Interface>
class RolePart : public BaseKF::ObjectRoot,
                 public zpOpenAppHook::CMultiDispatchRoot,
                 public RolePartInterfaces<Derived, Interface> {
public:
    using InterfaceEntries = typename RolePartInterfaces<Derived, Interface>::Map;
};

// A part over the item's element.
template <class Derived, class Interface>
class ElementPart : public RolePart<Derived, Interface> {
protected:
    explicit ElementPart(const RoleTarget& target) : bound_(target) {}

    // The opening of every member: ComMethod's (out values cleared, E_POINTER for a null one),
    // then the body runs on the window's thread with the element there (E_FAIL without it, or
    // when that thread does not take the step).
    template <class... T, class Body>
    HRESULT ElementMethod(BaseKF::OutValues<T...> out, Body&& body) const noexcept
    {
        return BaseKF::ComMethod(out, [&] {
            HRESULT result = E_FAIL;
            if (bound_.OnWindowThread([&](IAccessible* element) { result = body(element); }) != S_OK) return E_FAIL;
            return result;
        });
    }

    // A member that tells whether any of the state bits is set.
    HRESULT StateBits(LONG bits, VARIANT_BOOL* out) const noexcept
    {
        return ElementMethod(BaseKF::Out(out), [&](IAccessible* element) {
            *out = (zpMSAA::MSAAGetState(ChildId(), element) & bits) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }

    // A member that reads one text of the element; a failed read gives a null string.
    using TextRead = HRESULT (*)(IAccessible*, LONG, BaseKF::UniqueBstr&) noexcept;
    HRESULT ReadText(TextRead read, BSTR* out) const noexcept
    {
        return ElementMethod(BaseKF::Out(out), [&](IAccessible* element) {
            BaseKF::UniqueBstr text;
            read(element, ChildId(), text);
            *out = text.Release();
            return S_OK;
        });
    }

    LONG ChildId() const noexcept { return bound_.ChildId(); }
    const BoundElement& Bound() const noexcept { return bound_; }

private:
    const BoundElement bound_;
};

// Creates a part and hands out its IDispatch face; throws on failure.
template <class Part, class... A>
BaseKF::ComPtr<IDispatch> MakePart(A&&... args)
{
    BaseKF::ComPtr<IDispatch> part;
    BaseKF::ThrowIfFailed(BaseKF::CreateAndQuery<Part>(part.Put(), std::forward<A>(args)...));
    return part;
}

}  // namespace zpMSAAHook
