#pragma once
// Errors inside the plug-in travel as C++ exceptions and become HRESULTs at the COM boundary,
// in one place: ComBoundary (HRESULT methods) and ValueBoundary (methods that answer a value).

#include <windows.h>
#include <exception>
#include <new>
#include <type_traits>

namespace BaseKF {

class HResultError : public std::exception {
public:
    explicit HResultError(HRESULT hr) noexcept : hr_(hr) {}
    HRESULT Code() const noexcept { return hr_; }
    const char* what() const noexcept override { return "HRESULT failure"; }

private:
    HRESULT hr_;
};

[[noreturn]] inline void ThrowHResult(HRESULT hr) { throw HResultError(hr); }

// Returns the HRESULT so that callers can tell S_OK from S_FALSE.
inline HRESULT ThrowIfFailed(HRESULT hr)
{
    if (FAILED(hr)) ThrowHResult(hr);
    return hr;
}

inline HRESULT HResultFromCurrentException() noexcept
{
    try {
        throw;
    } catch (const HResultError& e) {
        return e.Code();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

template <class F>
HRESULT ComBoundary(F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return HResultFromCurrentException();
    }
}

// For the engine's interfaces that report failure as a value (VARIANT_FALSE, null, 0).
template <class R, class F>
R ValueBoundary(R onFailure, F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

inline void ClearOut(VARIANT* v) noexcept { VariantInit(v); }
template <class T>
void ClearOut(T* p) noexcept
{
    static_assert(std::is_trivially_copyable_v<T>, "out values are plain data");
    *p = T{};
}

// The opening of a COM method: every out pointer must be valid (else E_POINTER), and every
// out value is cleared before the work starts.
template <class... T>
HRESULT InitOutOr(HRESULT whenNull, T*... out) noexcept
{
    if (((out == nullptr) || ...)) return whenNull;
    (ClearOut(out), ...);
    return S_OK;
}
template <class... T>
HRESULT InitOut(T*... out) noexcept
{
    return InitOutOr(E_POINTER, out...);
}

}  // namespace BaseKF

#define ZP_RETURN_IF_FAILED(expr)              \
    do {                                       \
        const HRESULT zp_hr_ = (expr);         \
        if (FAILED(zp_hr_)) return zp_hr_;     \
    } while (0)
