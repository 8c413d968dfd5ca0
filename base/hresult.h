#pragma once
// Errors inside the plug-in travel as C++ exceptions and become HRESULTs at the COM boundary,
// in one place: ComBoundary (HRESULT methods) and ValueBoundary (methods that answer a value).
// COM methods open with ComMethod or ValueMethod, which check and clear the out values first.

#include <windows.h>
#include <exception>
#include <new>
#include <tuple>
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

// The out-value check of the openings below, alone: the out pointers are checked (whenNull,
// or E_POINTER, when one is null) and every out value is cleared.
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

// The out values of a COM method, named at its opening: Out(name, type).
template <class... T>
struct OutValues {
    std::tuple<T*...> pointers;
};
template <class... T>
OutValues<T...> Out(T*... out) noexcept
{
    return {std::tuple<T*...>(out...)};
}

// The one opening of a COM method: every out pointer is checked (a null one answers whenNull)
// and every out value cleared, then the body runs inside the boundary. ComMethod answers
// E_POINTER for a null out pointer; a method whose contract answers something else (E_INVALIDARG,
// or S_OK writing nothing) uses ComMethodOr and says why in a comment.
template <class... T, class Body>
HRESULT ComMethodOr(HRESULT whenNull, OutValues<T...> out, Body&& body) noexcept
{
    const bool opened = std::apply([](T*... p) { return InitOutOr(E_POINTER, p...) == S_OK; }, out.pointers);
    if (!opened) return whenNull;
    return ComBoundary(std::forward<Body>(body));
}
template <class... T, class Body>
HRESULT ComMethod(OutValues<T...> out, Body&& body) noexcept
{
    return ComMethodOr(E_POINTER, out, std::forward<Body>(body));
}

// The opening of a method whose contract leaves its out value untouched when it answers
// without one (S_FALSE): a null out pointer answers E_POINTER, and nothing is cleared.
template <class... T, class Body>
HRESULT ComMethodLeavingOut(OutValues<T...> out, Body&& body) noexcept
{
    const bool null = std::apply([](T*... p) { return ((p == nullptr) || ...); }, out.pointers);
    if (null) return E_POINTER;
    return ComBoundary(std::forward<Body>(body));
}

// The opening of the engine's methods that report failure as a value (VARIANT_FALSE, null, 0):
// a null out pointer or a failure answers onFailure; the out values are cleared first.
template <class R, class... T, class Body>
R ValueMethod(R onFailure, OutValues<T...> out, Body&& body) noexcept
{
    const bool opened = std::apply([](T*... p) { return InitOutOr(E_POINTER, p...) == S_OK; }, out.pointers);
    if (!opened) return onFailure;
    return ValueBoundary(onFailure, std::forward<Body>(body));
}

}  // namespace BaseKF

#define ZP_RETURN_IF_FAILED(expr)              \
    do {                                       \
        const HRESULT zp_hr_ = (expr);         \
        if (FAILED(zp_hr_)) return zp_hr_;     \
    } while (0)
