/*
 * Builds a short key by cleaning the name into an identifier, putting a role prefix before it and
 * cleaning the result again. The element overload reads both texts from the provider and fixes the
 * underscore mode, so that its keys are comparable with each other.
 */
#include "msaa/element_key.h"

#include "msaa/guarded_reads.h"
#include "msaa/role_tables.h"

namespace zpMSAA {

std::wstring MSAAComposeElementKey(std::wstring_view accName, std::wstring_view roleText,
                                   MSAALoneUnderscore loneUnderscore)
{
    std::wstring name = MSAAMakeIdentifier(accName, loneUnderscore);
    const std::wstring_view prefix = name.empty() ? roleText : MSAAGetRoleAbbreviation(roleText);
    if (!name.empty() && !prefix.empty()) name.insert(0, L"_");
    name.insert(0, prefix);

    // The prefix went in uncleaned: a nameless "push button" becomes "push_button" only here.
    name = MSAAMakeIdentifier(name, loneUnderscore);
    if (name.empty()) name = L"Item";
    return name;
}

BaseKF::UniqueBstr MSAAMakeElementKey(IAccessible* object, LONG childId)
{
    if (!object) return BaseKF::UniqueBstr();
    BaseKF::UniqueBstr accName;
    MSAAGetName(object, childId, accName);
    const BaseKF::UniqueBstr roleText = MSAAGetRoleText(childId, object);
    return BaseKF::UniqueBstr::From(MSAAComposeElementKey(accName.View(), roleText.View(), MSAALoneUnderscore::Drop));
}

}  // namespace zpMSAA
