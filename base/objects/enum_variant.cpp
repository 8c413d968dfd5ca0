/*
 * Hands out copies from a shared, unchanging vector; position_ is the only state that moves. It
 * never exceeds the vector's size, which keeps the subtractions in Next and Skip from wrapping.
 */
#include "base/objects/enum_variant.h"

#include <algorithm>

namespace BaseKF {

STDMETHODIMP CEnumVariant::Next(ULONG count, VARIANT* out, ULONG* fetched)
{
    if (fetched) *fetched = 0;
    if (!out || (!fetched && count != 1)) return E_POINTER;
    // Slots beyond the values delivered stay VT_EMPTY.
    for (ULONG i = 0; i < count; ++i) VariantInit(&out[i]);
    CsLock hold(ObjectLock());
    const ULONG available = static_cast<ULONG>(values_->size()) - position_;
    // With 5 values and position 3, a request for 4 copies 2, moves to 5 and returns S_FALSE.
    const ULONG n = std::min(count, available);
    for (ULONG i = 0; i < n; ++i) {
        const HRESULT hr = VariantCopy(&out[i], const_cast<VARIANT*>(&(*values_)[position_ + i].Get()));
        if (FAILED(hr)) {
            // A failed copy undoes the earlier ones and leaves position_ alone, so the same values
            // can be requested again.
            for (ULONG j = 0; j < i; ++j) VariantClear(&out[j]);
            return hr;
        }
    }
    position_ += n;
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumVariant::Skip(ULONG count)
{
    CsLock hold(ObjectLock());
    const ULONG available = static_cast<ULONG>(values_->size()) - position_;
    // Clamping before adding keeps a huge count from overflowing position_.
    position_ += std::min(count, available);
    return count <= available ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumVariant::Reset()
{
    CsLock hold(ObjectLock());
    position_ = 0;
    return S_OK;
}

STDMETHODIMP CEnumVariant::Clone(IEnumVARIANT** out)
{
    return ComMethod(Out(out), [&] {
        ULONG position = 0;
        {
            CsLock hold(ObjectLock());
            position = position_;
        }
        return CreateAndQuery<CEnumVariant>(out, values_, position);
    });
}

HRESULT CreateVariantEnumerator(CEnumVariant::Values values, IEnumVARIANT** out) noexcept
{
    return ComMethod(Out(out), [&] {
        auto shared = std::make_shared<const CEnumVariant::Values>(std::move(values));
        return CreateAndQuery<CEnumVariant>(out, std::move(shared), 0UL);
    });
}

}  // namespace BaseKF
