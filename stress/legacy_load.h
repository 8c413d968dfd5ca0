#pragma once
// The engine's load through the legacy module: a thread per window walks that window's legacy
// objects (the window object, its windowless control objects to a depth, the object at the
// window's centre) and reads what the engine and scripts read of each: Exists, name, type name,
// moniker and Id, and through the script instance the accessible wrapper's members, its
// location, its first child, and on the window the MSAA views (AsClient, AsWindow, MSAADisp).
// The module keeps one window object per window, and the wrappers and views are used by one
// thread at a time: so each window has one legacy thread of its own.

#include <atomic>
#include <cstddef>

#include "stress/engine_load.h"
#include "stress/load_figures.h"

namespace zpStress {

// Walks the window at windowIndex of the source's windows once (nothing when there are fewer).
void WalkLegacyOnce(const LoadSource& source, size_t windowIndex, int depth, LoadFigures& figures,
                    const std::atomic<bool>* stop = nullptr);

}  // namespace zpStress
