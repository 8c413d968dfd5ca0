#pragma once
// The interfaces that an object which lends other objects' interfaces never lends: those
// through which COM marshals the object itself, and the global-object marker. Borrowing them
// would make COM marshal, or the plug-in unwrap, the lender as if it were the borrowed object.

#include <objidl.h>

#include "base/com_object.h"
#include "zpOpenAppServices.h"

// Declared by the system's IDL but not by this compiler's headers.
struct IIdentityUnmarshal;
__CRT_UUID_DECL(IIdentityUnmarshal, 0x0000001b, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

namespace BaseKF {

using RefuseNeverBorrowed = Refuse<IMarshal, IIdentityUnmarshal, IStdMarshalInfo, IExternalConnection, IkfGlobalObject>;

}  // namespace BaseKF
