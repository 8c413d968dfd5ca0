#pragma once
// The vocabulary by which the engine sees MSAA elements: the type name and the recorded action
// kind of each role, and the short abbreviations of role texts used in element keys.
//
// The tables are constant data: any thread may read them.

#include <windows.h>

#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "base/automation.h"

namespace zpMSAA {

// The type name of a role; "Panel" for a role outside the table. Constant text.
std::wstring_view MSAAGetTypeName(LONG role) noexcept;

// True, with the action kind in actionKind, when the role has one; false and actionKind
// untouched otherwise. Throws on allocation failure.
bool MSAAGetActionKind(LONG role, BaseKF::UniqueBstr& actionKind);

// The English text of a standard role, whatever the system's language ("push button"); empty
// for a role outside 1 to 64.
std::wstring_view MSAAGetEnglishRoleText(LONG role) noexcept;

// The abbreviation of an (English) role text, compared without regard to ASCII case; a role
// text outside the table is its own abbreviation (the result then views roleText).
std::wstring_view MSAAGetRoleAbbreviation(std::wstring_view roleText);

// A set of standard roles (1 to 64) as data: `constexpr MSAARoleSet kParts{ROLE_SYSTEM_GRIP, ...};`
// A role outside that range does not compile into a constant set, and is in no set.
class MSAARoleSet {
public:
    constexpr MSAARoleSet(std::initializer_list<LONG> roles)
    {
        for (const LONG role : roles) {
            if (!IsStandard(role)) throw std::out_of_range("a role set holds standard roles only");
            bits_ |= Bit(role);
        }
    }
    constexpr bool Contains(LONG role) const noexcept { return IsStandard(role) && (bits_ & Bit(role)) != 0; }

private:
    static constexpr bool IsStandard(LONG role) noexcept { return role >= 1 && role <= 64; }
    static constexpr unsigned long long Bit(LONG role) noexcept { return 1ull << (role - 1); }

    unsigned long long bits_ = 0;
};

}  // namespace zpMSAA
