#pragma once
// What every part of a tree item's script object is made of: a small automation object of the
// single-threaded model (no free-threaded marshaler) with one dual interface, dispatched by
// the multi-interface dispatch. Parts that act on the item's element hold it as an element
// reference of their own and fetch it on every call, so that any engine thread may call them.

#include <windows.h>
#include <oleacc.h>

#include "base/com_object.h"
#include "base/com_ptr.h"
#include "dispatch/multi_dispatch.h"
#include "msaa/element_ref.h"
#include "msaa/guarded_reads.h"

namespace zpMSAAHook {

// The element a part acts on, as the tree item hands it over on the building thread.
struct RoleTarget {
    IAccessible* element = nullptr;  // valid on the calling thread
    LONG childId = CHILDID_SELF;
    HWND window = nullptr;  // the item's pivot window
};

// The item's element, registered anew in the global interface table, with the item's window
// and that window's thread. Read-only after construction.
class BoundElement {
public:
    // Throws the table's HRESULT when the element cannot be registered.
    explicit BoundElement(const RoleTarget& target)
        : element_(target.element, target.childId, zpMSAA::MSAARegistration::AtOnce),
          window_(target.window),
          windowThread_(GetWindowThreadProcessId(target.window, nullptr))
    {
    }

    // The element on the calling thread; null when it cannot be had.
    BaseKF::ComPtr<IAccessible> Fetch() const noexcept { return element_.GetAccessible(); }
    const zpMSAA::CMSAAElementRef& Reference() const noexcept { return element_; }
    LONG ChildId() const noexcept { return element_.ChildId(); }
    HWND Window() const noexcept { return window_; }
    DWORD WindowThread() const noexcept { return windowThread_; }

private:
    const zpMSAA::CMSAAElementRef element_;
    const HWND window_;
    const DWORD windowThread_;
};

template <class Derived, class Interface>
class RolePart : public BaseKF::ObjectRoot,
                 public zpOpenAppHook::CMultiDispatchRoot,
                 public zpOpenAppHook::IDispatchMultiImpl<Derived, Interface> {
public:
    using InterfaceEntries = BaseKF::InterfaceMap<BaseKF::Expose<Interface, IDispatch>>;
};

// A part over the item's element.
template <class Derived, class Interface>
class ElementPart : public RolePart<Derived, Interface> {
protected:
    explicit ElementPart(const RoleTarget& target) : bound_(target) {}

    // The opening of every member: ComMethod's (out values cleared, E_POINTER for a null one),
    // then the body gets the element on the calling thread (E_FAIL without it).
    template <class... T, class Body>
    HRESULT ElementMethod(BaseKF::OutValues<T...> out, Body&& body) const noexcept
    {
        return BaseKF::ComMethod(out, [&] {
            const BaseKF::ComPtr<IAccessible> element = bound_.Fetch();
            if (!element) return E_FAIL;
            return body(element.Get());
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
