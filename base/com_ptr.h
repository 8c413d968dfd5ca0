#pragma once
// Owning smart pointer for COM interfaces: one reference, released on destruction.

#include <unknwn.h>
#include <utility>

#include "base/seh_guard.h"

namespace BaseKF {

// Gives up one reference. The object may be foreign code's (an application's accessible
// object, the engine's), whose Release may fault: the call is made under the exception guard
// with nothing but the pointer between the guard and the call, so a fault there costs the
// reference and never a frame of ours.
template <class T>
void ReleaseReference(T* object) noexcept
{
    Guarded([&] { object->Release(); });
}

template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Adds a reference: the caller keeps its own.
    explicit ComPtr(T* p) noexcept : p_(p) { AddRef(); }
    ComPtr(const ComPtr& other) noexcept : p_(other.p_) { AddRef(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { Release(); }

    ComPtr& operator=(const ComPtr& other) noexcept
    {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    // Takes over a reference that the caller already owns.
    static ComPtr Attach(T* p) noexcept
    {
        ComPtr result;
        result.p_ = p;
        return result;
    }
    T* Detach() noexcept { return std::exchange(p_, nullptr); }
    void Reset() noexcept { ComPtr().Swap(*this); }
    void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // For out parameters: releases what is held first.
    T** Put() noexcept
    {
        Reset();
        return &p_;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    // Hands a new reference to an out parameter (null stays null).
    template <class U>
    void CopyTo(U** out) const noexcept
    {
        *out = p_;
        if (p_) p_->AddRef();
    }

    template <class U>
    ComPtr<U> As() const noexcept
    {
        ComPtr<U> result;
        if (p_) p_->QueryInterface(__uuidof(U), result.PutVoid());
        return result;
    }
    HRESULT As(REFIID iid, void** out) const noexcept
    {
        if (!p_) return E_NOINTERFACE;
        return p_->QueryInterface(iid, out);
    }

private:
    void AddRef() const noexcept
    {
        if (p_) p_->AddRef();
    }
    void Release() noexcept
    {
        if (T* p = std::exchange(p_, nullptr)) ReleaseReference(p);
    }

    T* p_ = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) noexcept { return a.Get() == b.Get(); }
template <class T>
bool operator==(const ComPtr<T>& a, std::nullptr_t) noexcept { return !a; }
template <class T>
bool operator!=(const ComPtr<T>& a, std::nullptr_t) noexcept { return bool(a); }

// The object queried for T; null for a null object or one that does not answer T.
template <class T>
ComPtr<T> QueryAs(IUnknown* object) noexcept
{
    ComPtr<T> result;
    if (object) object->QueryInterface(__uuidof(T), result.PutVoid());
    return result;
}

// The same object? Compares the IUnknown identities, as COM defines it.
template <class A, class B>
bool SameObject(A* a, B* b) noexcept
{
    if (!a || !b) return static_cast<void*>(a) == static_cast<void*>(b);
    ComPtr<IUnknown> ua, ub;
    a->QueryInterface(IID_IUnknown, ua.PutVoid());
    b->QueryInterface(IID_IUnknown, ub.PutVoid());
    return ua.Get() == ub.Get();
}

}  // namespace BaseKF
