#include "msaa/sibling_names.h"

namespace zpMSAA {

std::wstring ToUpper(std::wstring_view text)
{
    std::wstring upper(text);
    if (!upper.empty()) CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

CSiblingNameRegistry::Occurrence CSiblingNameRegistry::Enter(std::wstring_view key)
{
    if (key.empty()) return {0, {}};
    std::wstring upper = ToUpper(key);
    auto found = counters_.find(upper);
    if (found == counters_.end()) {
        counters_.emplace(std::move(upper), 2);
        return {0, BaseKF::UniqueBstr::From(key)};
    }
    for (LONG m = found->second;; ++m) {
        std::wstring variant = upper + L"_" + std::to_wstring(m);
        if (counters_.count(variant)) continue;
        // The variant's own entry may rehash the table: update the key's counter first.
        found->second = m + 1;
        auto name = BaseKF::UniqueBstr::From(variant);
        counters_.emplace(std::move(variant), 2);
        return {m - 1, std::move(name)};
    }
}

}  // namespace zpMSAA
