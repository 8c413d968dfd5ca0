#pragma once
// Text crosses into the outside world as UTF-8.

#include <string>
#include <string_view>

namespace zpInspect {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

}  // namespace zpInspect
