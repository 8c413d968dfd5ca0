#pragma once
// Where the inspector's own files are, and how it hands a program its arguments.

#include <string>

namespace zpInspect {

// The directory of this process's program file.
std::wstring ThisProgramDirectory();

// One argument written so that the program's command line parser reads it back unchanged.
std::wstring QuotedArgument(const std::wstring& argument);

}  // namespace zpInspect
