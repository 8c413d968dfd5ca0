#pragma once
// IExternalConnection for the plug-in's free-threaded objects: counts the connections that
// COM's stubs hold and keeps the object in the connection registry exactly while the count is
// above 0, so that every exported object can be disconnected when the plug-in stops.

#include <objidl.h>

#include "base/com_object.h"

namespace BaseKF {

class CzpIExternalConnectionImpl : public IExternalConnection {
public:
    using ExposedInterface = IExternalConnection;

    CzpIExternalConnectionImpl(const CzpIExternalConnectionImpl&) = delete;
    CzpIExternalConnectionImpl& operator=(const CzpIExternalConnectionImpl&) = delete;

    // Every connection kind counts.
    STDMETHODIMP_(DWORD) AddConnection(DWORD kind, DWORD reserved) override;
    // The last release never disconnects or destroys the object: references decide that.
    STDMETHODIMP_(DWORD) ReleaseConnection(DWORD kind, DWORD reserved, BOOL lastReleaseCloses) override;

    DWORD ConnectionCount() noexcept;

protected:
    CzpIExternalConnectionImpl() noexcept = default;
    // Leaves the registry if a connection was never released, before the memory goes.
    ~CzpIExternalConnectionImpl();

    // The root of the object that this face belongs to; the registry revives the object
    // through it only while the object is alive.
    virtual ObjectRoot& ConnectedRoot() noexcept = 0;

private:
    // Guards connections_ together with the registration that its 0 <-> 1 transitions make,
    // so that the registry membership always matches the count. Taken before the registry's
    // own lock, never the other way round.
    CriticalSection connectionLock_;
    DWORD connections_ = 0;
};

}  // namespace BaseKF
