#pragma once
// The engine's host object: the IUnknown passed to the most recent Initialize, held with one
// reference until Finalize, process detach or process exit.

#include <unknwn.h>

namespace zpMSAAHook {

// Keeps host unless it is already the one held; the previous host is released.
void KeepHost(IUnknown* host) noexcept;
void ReleaseHost() noexcept;

}  // namespace zpMSAAHook
