/*
 * Answers each of the four properties by fetching the element's whole rectangle and picking one
 * field through a member pointer. Nothing is kept between calls, so four reads of a moving element
 * may mix two positions.
 */
#include "legacy/location.h"

#include "msaa/guarded_reads.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

using Field = LONG MSAALocation::*;

HRESULT Read(IAccessible* accessible, LONG childId, Field field, LONG* out) noexcept
{
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(out), [&] {
        MSAALocation location;
        // A failed location read still returns S_OK and leaves the value prepared for the out
        // pointer.
        if (MSAAGetLocation(childId, accessible, location)) *out = location.*field;
        return S_OK;
    });
}

}  // namespace

STDMETHODIMP CzpLocation::get_SLeft(LONG* left) { return Read(accessible_.Get(), childId_, &MSAALocation::left, left); }

STDMETHODIMP CzpLocation::get_STop(LONG* top) { return Read(accessible_.Get(), childId_, &MSAALocation::top, top); }

STDMETHODIMP CzpLocation::get_Width(LONG* width) { return Read(accessible_.Get(), childId_, &MSAALocation::width, width); }

STDMETHODIMP CzpLocation::get_Height(LONG* height)
{
    return Read(accessible_.Get(), childId_, &MSAALocation::height, height);
}

}  // namespace zpMSAAHook
