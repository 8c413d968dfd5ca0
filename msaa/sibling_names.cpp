/*
 * Numbers repeated names within one listing. Enter and OccurrenceOf both upper-case the key and
 * pass it to Count, so they draw on the same counters, and the order of the calls decides which
 * child gets which number.
 */
#include "msaa/sibling_names.h"

#include <algorithm>
#include <iterator>

#include "base/decimal_text.h"

namespace zpMSAA {

void ToUpperInPlace(wchar_t* text, size_t length) noexcept
{
    // Keys and names are ASCII as a rule: upper-cased here without the system's conversion,
    // which costs a call per text; any other text goes through it.
    bool ascii = true;
    for (wchar_t* c = text; c != text + length; ++c) {
        if (*c >= L'a' && *c <= L'z') *c = static_cast<wchar_t>(*c - L'a' + L'A');
        // One character outside ASCII sends the whole text through the system's conversion; the
        // letters already converted are not changed by it.
        ascii = ascii && *c < 0x80;
    }
    if (!ascii) CharUpperBuffW(text, static_cast<DWORD>(length));
}

std::wstring ToUpper(std::wstring_view text)
{
    std::wstring upper(text);
    ToUpperInPlace(upper.data(), upper.size());
    return upper;
}

CSiblingNameRegistry::Occurrence CSiblingNameRegistry::Enter(std::wstring_view key)
{
    if (key.empty()) return {0, {}};
    std::wstring variant;
    const LONG index = Count(ToUpper(key), &variant);
    return {index, BaseKF::UniqueBstr::From(index == 0 ? key : std::wstring_view(variant))};
}

LONG CSiblingNameRegistry::OccurrenceOf(std::wstring_view key)
{
    return OccurrenceOf(key, {});
}

LONG CSiblingNameRegistry::OccurrenceOf(std::wstring_view first, std::wstring_view second)
{
    if (first.empty() && second.empty()) return 0;
    // Keys of up to 64 characters are joined on the stack; longer ones use the heap.
    wchar_t local[64];
    std::wstring heapCopy;
    wchar_t* upper = local;
    const size_t length = first.size() + second.size();
    if (length > std::size(local)) {
        heapCopy.resize(length);
        upper = heapCopy.data();
    }
    std::copy(second.begin(), second.end(), std::copy(first.begin(), first.end(), upper));
    ToUpperInPlace(upper, length);
    return Count({upper, length}, nullptr);
}

// For "ok", "OK", "Ok" the results are 0, 1 and 2, with the variants OK_2 and OK_3. If "OK_2" was
// entered as a key between two uses of "OK", the second use skips it, takes OK_3 and returns 2.
LONG CSiblingNameRegistry::Count(std::wstring_view upper, std::wstring* variantName)
{
    if (counters_.Insert(upper, 2)) return 0;
    for (LONG m = *counters_.Find(upper);; ++m) {
        std::wstring variant(upper);
        variant += L'_';
        variant += BaseKF::DecimalText(m).View();
        if (counters_.Find(variant)) continue;
        // The variant's own entry may grow the table: update the key's counter first.
        *counters_.Find(upper) = m + 1;
        // The variant becomes a key too, so a later child really named "OK_2" counts as a repeat
        // and gets OK_2_2.
        counters_.Insert(variant, 2);
        if (variantName) *variantName = std::move(variant);
        return m - 1;
    }
}

}  // namespace zpMSAA
