#pragma once
// The call name of a tree item, the name under which the engine records calls on it: the type
// name and the identifier folded into one camel-case word of at most 32 characters
// ("Button" + "Save as" -> "buttonSaveAs").

#include <string>
#include <string_view>

namespace zpMSAAHook {

// The identifier is left out when it equals the type name without regard to case. The result
// is empty when neither text contributes a letter or digit.
std::wstring MakeCallName(std::wstring_view typeName, std::wstring_view identifier);

}  // namespace zpMSAAHook
