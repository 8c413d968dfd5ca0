#pragma once
// A window item lists the children of its window object and those of its client object in
// one list (the engine gets both), so every windowless element of the client area appears
// twice: under the client object and again beside it, with another moniker. The outputs show
// the second appearance as the same element reached another way.

#include "tools/inspection.h"

namespace zpInspect {

// Numbers every element in document order, then marks each second appearance with the id of
// the first. Run once on a finished inspection, before it is shown.
void FinishInspection(Inspection& inspection);

}  // namespace zpInspect
