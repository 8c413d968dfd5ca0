#include "base/objects/external_connection.h"

#include "plugin/frame/stub_manager.h"

namespace BaseKF {

DWORD CzpIExternalConnectionImpl::AddConnection(DWORD, DWORD)
{
    CsLock hold(connectionLock_);
    if (connections_ == 0) {
        if (auto* registry = zpOpenAppHook::ConnectionRegistry()) {
            try {
                registry->RegisterObject(static_cast<IExternalConnection*>(this), &ConnectedRoot());
            } catch (...) {
                // Out of memory: the connection still counts; the object only cannot be
                // disconnected at stop.
            }
        }
    }
    return ++connections_;
}

DWORD CzpIExternalConnectionImpl::ReleaseConnection(DWORD, DWORD, BOOL)
{
    CsLock hold(connectionLock_);
    // More releases than connections would wrap the count and leave a stale registration.
    if (connections_ == 0) return 0;
    if (--connections_ == 0) {
        if (auto* registry = zpOpenAppHook::ConnectionRegistry()) registry->UnregisterObject(static_cast<IExternalConnection*>(this));
    }
    return connections_;
}

DWORD CzpIExternalConnectionImpl::ConnectionCount() noexcept
{
    CsLock hold(connectionLock_);
    return connections_;
}

CzpIExternalConnectionImpl::~CzpIExternalConnectionImpl()
{
    if (connections_ == 0) return;
    if (auto* registry = zpOpenAppHook::ConnectionRegistry()) registry->UnregisterObject(static_cast<IExternalConnection*>(this));
}

}  // namespace BaseKF
