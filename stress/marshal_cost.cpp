#include "stress/marshal_cost.h"

#include <windows.h>
#include <objbase.h>
#include <oleacc.h>

#include <algorithm>

#include "base/com_ptr.h"
#include "fixtures/heap_usage.h"

namespace zpStress {
namespace {

// Marshals object into a fresh stream and releases the marshaled data, as a served object's
// marshaling does when its client never unmarshals it.
void MarshalAndRelease(IAccessible* object)
{
    BaseKF::ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()))) return;
    if (FAILED(CoMarshalInterface(stream.Get(), IID_IAccessible, object, MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL))) return;
    const LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    CoReleaseMarshalData(stream.Get());
}

}  // namespace

double HeapBytesPerMarshaling()
{
    constexpr int kWarmUp = 100;
    constexpr int kMeasured = 1000;
    // An accessible object as windows serve them, marshaled as they are.
    BaseKF::ComPtr<IAccessible> object;
    if (FAILED(CreateStdAccessibleObject(GetDesktopWindow(), OBJID_WINDOW, IID_IAccessible,
                                         object.PutVoid())))
        return 0;
    for (int i = 0; i < kWarmUp; ++i) MarshalAndRelease(object.Get());
    const double before = zpFixtures::HeapBytesInUse();
    for (int i = 0; i < kMeasured; ++i) MarshalAndRelease(object.Get());
    return std::max(0.0, (zpFixtures::HeapBytesInUse() - before) / kMeasured);
}

}  // namespace zpStress
