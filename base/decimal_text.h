#pragma once
// A number's decimal text ("-42"), made without the C run-time's formatting, which costs far
// more than the digits when a listing formats several numbers per child.

#include <windows.h>
#include <string_view>

namespace BaseKF {

class DecimalText {
public:
    explicit DecimalText(LONG value) noexcept
    {
        // Unsigned arithmetic: the most negative value has no positive counterpart.
        const bool negative = value < 0;
        ULONG rest = negative ? 0UL - static_cast<ULONG>(value) : static_cast<ULONG>(value);
        do {
            digits_[--start_] = static_cast<wchar_t>(L'0' + rest % 10);
            rest /= 10;
        } while (rest);
        if (negative) digits_[--start_] = L'-';
    }

    std::wstring_view View() const noexcept { return {digits_ + start_, kCapacity - start_}; }

private:
    static constexpr size_t kCapacity = 12;  // "-2147483648"
    wchar_t digits_[kCapacity];
    size_t start_ = kCapacity;
};

}  // namespace BaseKF
