#pragma once
// RAII for the OLE Automation currency: BSTR, VARIANT and SAFEARRAY.

#include <windows.h>
#include <oleauto.h>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/com_ptr.h"
#include "base/hresult.h"
#include "base/unique_any.h"

namespace BaseKF {

namespace traits {
struct Bstr {
    using Type = BSTR;
    static Type Empty() { return nullptr; }
    static void Close(Type s) { SysFreeString(s); }
};
struct SafeArray {
    using Type = SAFEARRAY*;
    static Type Empty() { return nullptr; }
    static void Close(Type a) { SafeArrayDestroy(a); }
};
}  // namespace traits

using UniqueSafeArray = UniqueAny<traits::SafeArray>;

constexpr VARIANT_BOOL AsVariantBool(bool value) noexcept { return value ? VARIANT_TRUE : VARIANT_FALSE; }

class UniqueBstr : public UniqueAny<traits::Bstr> {
public:
    using UniqueAny::UniqueAny;
    // Throws bad_alloc when the string cannot be allocated.
    static UniqueBstr From(std::wstring_view text)
    {
        BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!s) throw std::bad_alloc();
        return UniqueBstr(s);
    }
    // The parts one after the other, in one allocation.
    static UniqueBstr Concat(std::initializer_list<std::wstring_view> parts)
    {
        size_t length = 0;
        for (std::wstring_view part : parts) length += part.size();
        BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(length));
        if (!s) throw std::bad_alloc();
        wchar_t* at = s;
        for (std::wstring_view part : parts) at = std::copy(part.begin(), part.end(), at);
        return UniqueBstr(s);
    }
    UINT Length() const noexcept { return SysStringLen(Get()); }
    std::wstring_view View() const noexcept { return {Get() ? Get() : L"", Length()}; }
    std::wstring Str() const { return std::wstring(View()); }
};

// Empties a VARIANT as VariantClear does, except that an object it holds is given up through
// ReleaseReference: it may be foreign code's, whose Release may fault.
inline void ClearVariant(VARIANT& value) noexcept
{
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
        IUnknown* object = value.punkVal;
        VariantInit(&value);
        if (object) ReleaseReference(object);
        return;
    }
    VariantClear(&value);
}

// Contains a VARIANT (never derives from one), cleared on destruction.
class ScopedVariant {
public:
    ScopedVariant() noexcept { VariantInit(&v_); }
    ~ScopedVariant() { ClearVariant(v_); }
    ScopedVariant(const ScopedVariant& other) : ScopedVariant() { Copy(other.v_); }
    ScopedVariant(ScopedVariant&& other) noexcept : ScopedVariant() { std::swap(v_, other.v_); }
    ScopedVariant& operator=(ScopedVariant other) noexcept
    {
        std::swap(v_, other.v_);
        return *this;
    }

    static ScopedVariant OfCopy(const VARIANT& source)
    {
        ScopedVariant v;
        v.Copy(source);
        return v;
    }
    static ScopedVariant OfI4(LONG value) noexcept
    {
        ScopedVariant v;
        v.v_.vt = VT_I4;
        v.v_.lVal = value;
        return v;
    }
    static ScopedVariant OfBool(bool value) noexcept
    {
        ScopedVariant v;
        v.v_.vt = VT_BOOL;
        v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return v;
    }
    static ScopedVariant OfString(std::wstring_view text)
    {
        ScopedVariant v;
        v.v_.vt = VT_BSTR;
        v.v_.bstrVal = UniqueBstr::From(text).Release();
        return v;
    }
    // Takes the string over (null gives a null VT_BSTR, as an empty string's).
    static ScopedVariant OfBstr(UniqueBstr text) noexcept
    {
        ScopedVariant v;
        v.v_.vt = VT_BSTR;
        v.v_.bstrVal = text.Release();
        return v;
    }
    // Adds a reference to the object (null gives VT_EMPTY).
    static ScopedVariant OfDispatch(IDispatch* object) noexcept
    {
        ScopedVariant v;
        if (object) {
            object->AddRef();
            v.v_.vt = VT_DISPATCH;
            v.v_.pdispVal = object;
        }
        return v;
    }

    // Takes over one reference of an interface without calling it: type is VT_DISPATCH (object
    // is then the object's IDispatch) or VT_UNKNOWN; null gives VT_EMPTY.
    static ScopedVariant AttachInterface(VARTYPE type, IUnknown* object) noexcept
    {
        ScopedVariant v;
        if (object) {
            v.v_.vt = type;
            v.v_.punkVal = object;
        }
        return v;
    }

    // Replaces the value with a copy of source; throws on failure.
    void Copy(const VARIANT& source)
    {
        Reset();
        // The SDK declares the source non-const; VariantCopy only reads it.
        ThrowIfFailed(VariantCopy(&v_, const_cast<VARIANT*>(&source)));
    }
    void Reset() noexcept { ClearVariant(v_); }
    // For out parameters: clears what is held first.
    VARIANT* Receive() noexcept
    {
        Reset();
        return &v_;
    }
    // Moves the value into a caller's VARIANT, which must hold nothing that needs clearing.
    void MoveTo(VARIANT* out) noexcept
    {
        *out = v_;
        VariantInit(&v_);
    }

    VARTYPE Type() const noexcept { return v_.vt; }
    const VARIANT& Get() const noexcept { return v_; }
    VARIANT* Ptr() noexcept { return &v_; }

private:
    VARIANT v_;
};

// A contiguous array of VARIANTs for the calls that take one (a DISPPARAMS, a child listing):
// every slot starts empty and is cleared when the array goes. Throws bad_alloc.
class VariantArray {
public:
    explicit VariantArray(size_t count) : slots_(count)
    {
        for (VARIANT& slot : slots_) VariantInit(&slot);
    }
    ~VariantArray()
    {
        for (VARIANT& slot : slots_) ClearVariant(slot);
    }
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;

    // After foreign code faulted while writing them: the slots may hold anything, so they are
    // freed without clearing their contents.
    void Abandon() noexcept { slots_.clear(); }

    VARIANT* Data() noexcept { return slots_.data(); }
    size_t Size() const noexcept { return slots_.size(); }
    VARIANT& operator[](size_t i) noexcept { return slots_[i]; }
    VARIANT* begin() noexcept { return slots_.data(); }
    VARIANT* end() noexcept { return slots_.data() + slots_.size(); }

private:
    std::vector<VARIANT> slots_;
};

}  // namespace BaseKF
