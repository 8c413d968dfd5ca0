#pragma once
// An IEnumVARIANT over a copy of values, taken when the enumerator is made; clones share the
// values and copy the position.

#include <oaidl.h>
#include <memory>
#include <vector>

#include "base/automation.h"
#include "base/com_object.h"

namespace BaseKF {

class CEnumVariant : public ObjectRoot, public Implements<IEnumVARIANT> {
public:
    using Values = std::vector<ScopedVariant>;

    CEnumVariant(std::shared_ptr<const Values> values, ULONG position) noexcept
        : values_(std::move(values)), position_(position)
    {
    }

    STDMETHODIMP Next(ULONG count, VARIANT* out, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumVARIANT** out) override;

    using InterfaceEntries = Implements::Map;

private:
    // Shared with the clones, never written.
    const std::shared_ptr<const Values> values_;
    ULONG position_;                              // guarded by ObjectLock()
};

// An enumerator over values (moved in), positioned at the start.
HRESULT CreateVariantEnumerator(CEnumVariant::Values values, IEnumVARIANT** out) noexcept;

}  // namespace BaseKF
