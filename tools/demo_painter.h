#pragma once
// Paints a demo window's element tree the way the controls it describes look, so that the
// window's pixels (the HTML report's screenshot) show what the elements stand for.

#include <windows.h>

#include "fixtures/element.h"

namespace zpInspect {

// Subclasses the window to paint the tree below root (screen locations). Call on the window's
// GUI thread; root must outlive the window.
void AttachDemoPainter(HWND window, const zpFixtures::ElementPtr& root);

}  // namespace zpInspect
