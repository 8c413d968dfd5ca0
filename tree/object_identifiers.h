#pragma once
// The identification objects of a tree item's script object: the item's ObjectIdentifier and
// ObjectGroupIndex as the read-only script properties of the same names, copied when the
// script object is built.

#include <windows.h>

#include "base/automation.h"
#include "base/com_object.h"
#include "dispatch/multi_dispatch.h"
#include "zpMSAAAppHook.h"

namespace zpMSAAHook {

// A script object part that answers one value, held from construction, through the getter
// of one identification interface; Derived implements that getter with CopyValue.
template <class Derived, class Identifier>
using HeldValueInterfaces =
    BaseKF::Implements<BaseKF::AlsoAnswers<zpOpenAppHook::IDispatchMultiImpl<Derived, IzpMSAADispatch>, IDispatch>,
                       zpOpenAppHook::IDispatchMultiImpl<Derived, Identifier>>;

template <class Derived, class Identifier>
class HeldValuePart : public BaseKF::ObjectRoot,
                      public zpOpenAppHook::CMultiDispatchRoot,
                      public HeldValueInterfaces<Derived, Identifier> {
public:
    explicit HeldValuePart(BaseKF::ScopedVariant value) noexcept : value_(std::move(value)) {}

    using InterfaceEntries = typename HeldValueInterfaces<Derived, Identifier>::Map;

protected:
    HRESULT CopyValue(VARIANT* out) const noexcept
    {
        return BaseKF::ComMethod(BaseKF::Out(out), [&] {
            return VariantCopy(out, const_cast<VARIANT*>(&value_.Get()));
        });
    }

private:
    const BaseKF::ScopedVariant value_;
};

class CzpMSAAObjectIdentifier : public HeldValuePart<CzpMSAAObjectIdentifier, IzpMSAATreeItemIdentifier> {
public:
    using HeldValuePart::HeldValuePart;

    STDMETHODIMP get_ObjectIdentifier(VARIANT* value) override;
};

class CzpMSAAObjectIdentifier2 : public HeldValuePart<CzpMSAAObjectIdentifier2, IzpMSAATreeItemIdentifier2> {
public:
    using HeldValuePart::HeldValuePart;

    STDMETHODIMP get_ObjectGroupIndex(VARIANT* value) override;
};

}  // namespace zpMSAAHook
