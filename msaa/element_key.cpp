#include "msaa/element_key.h"

#include <string>

#include "msaa/guarded_reads.h"
#include "msaa/identifiers.h"
#include "msaa/role_tables.h"

namespace zpMSAA {

BaseKF::UniqueBstr MSAAMakeElementKey(IAccessible* object, LONG childId)
{
    if (!object) return BaseKF::UniqueBstr();
    BaseKF::UniqueBstr accName;
    MSAAGetName(object, childId, accName);
    std::wstring name = MSAAMakeIdentifier(accName.View());

    const BaseKF::UniqueBstr roleText = MSAAGetRoleText(childId, object);
    const std::wstring_view prefix = name.empty() ? roleText.View() : MSAAGetRoleAbbreviation(roleText.View());
    if (!name.empty() && !prefix.empty()) name.insert(0, L"_");
    name.insert(0, prefix);

    name = MSAAMakeIdentifier(name);
    if (name.empty()) name = L"Item";
    return BaseKF::UniqueBstr::From(name);
}

}  // namespace zpMSAA
