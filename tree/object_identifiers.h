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

class CzpMSAAObjectIdentifier : public BaseKF::ObjectRoot,
                                public zpOpenAppHook::CMultiDispatchRoot,
                                public zpOpenAppHook::IDispatchMultiImpl<CzpMSAAObjectIdentifier, IzpMSAADispatch>,
                                public zpOpenAppHook::IDispatchMultiImpl<CzpMSAAObjectIdentifier, IzpMSAATreeItemIdentifier> {
public:
    explicit CzpMSAAObjectIdentifier(BaseKF::ScopedVariant value) noexcept : value_(std::move(value)) {}

    STDMETHODIMP get_ObjectIdentifier(VARIANT* value) override;

    using InterfaceEntries = BaseKF::InterfaceMap<BaseKF::Expose<IzpMSAADispatch, IDispatch>,
                                                  BaseKF::Expose<IzpMSAATreeItemIdentifier>>;

private:
    const BaseKF::ScopedVariant value_;  // read-only after construction
};

class CzpMSAAObjectIdentifier2 : public BaseKF::ObjectRoot,
                                 public zpOpenAppHook::CMultiDispatchRoot,
                                 public zpOpenAppHook::IDispatchMultiImpl<CzpMSAAObjectIdentifier2, IzpMSAADispatch>,
                                 public zpOpenAppHook::IDispatchMultiImpl<CzpMSAAObjectIdentifier2, IzpMSAATreeItemIdentifier2> {
public:
    explicit CzpMSAAObjectIdentifier2(BaseKF::ScopedVariant value) noexcept : value_(std::move(value)) {}

    STDMETHODIMP get_ObjectGroupIndex(VARIANT* value) override;

    using InterfaceEntries = BaseKF::InterfaceMap<BaseKF::Expose<IzpMSAADispatch, IDispatch>,
                                                  BaseKF::Expose<IzpMSAATreeItemIdentifier2>>;

private:
    const BaseKF::ScopedVariant value_;  // read-only after construction
};

}  // namespace zpMSAAHook
