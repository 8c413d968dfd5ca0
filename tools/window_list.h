#pragma once
// --list: the visible top-level windows of every process, so that a user can find the
// process to inspect: process id, program, window handle, class and title, one line each.

#include <string>

namespace zpInspect {

std::wstring FormatWindowList();

}  // namespace zpInspect
