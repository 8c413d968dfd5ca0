/*
 * Ownership moves between holders and is never copied. Reset is the one place that closes a value:
 * the destructor, move assignment and Put go through it, and it skips the traits' empty value,
 * while Release gives a value up unclosed.
 */
#pragma once
// One RAII holder for every kind of handle the plug-in owns; a traits type says what the
// empty value is and how the resource is closed.

#include <windows.h>
#include <oleauto.h>
#include <utility>

namespace BaseKF {

template <class Traits>
class UniqueAny {
public:
    using Type = typename Traits::Type;

    UniqueAny() noexcept = default;
    explicit UniqueAny(Type value) noexcept : value_(value) {}
    UniqueAny(UniqueAny&& other) noexcept : value_(other.Release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        // Release empties the source first, so moving a holder onto itself puts its value back
        // unclosed.
        Reset(other.Release());
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    ~UniqueAny() { Reset(); }

    Type Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::Empty(); }
    Type Release() noexcept { return std::exchange(value_, Traits::Empty()); }
    void Reset(Type value = Traits::Empty()) noexcept
    {
        // The new value is stored before the old one is closed. Passing the value already held
        // would close it yet keep it.
        Type old = std::exchange(value_, value);
        if (old != Traits::Empty()) Traits::Close(old);
    }
    // For out parameters: closes what is held first.
    Type* Put() noexcept
    {
        Reset();
        return &value_;
    }

private:
    Type value_ = Traits::Empty();
};

namespace traits {
struct Handle {
    using Type = HANDLE;
    // Fits CreateEventW, which fails with null; INVALID_HANDLE_VALUE from CreateFileW would count
    // as held.
    static Type Empty() { return nullptr; }
    static void Close(Type h) { CloseHandle(h); }
};
struct Hook {
    using Type = HHOOK;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { UnhookWindowsHookEx(h); }
};
struct Library {
    using Type = HMODULE;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { FreeLibrary(h); }
};
struct LocalMemory {
    using Type = HLOCAL;
    static Type Empty() { return nullptr; }
    static void Close(Type h) { LocalFree(h); }
};
struct Window {
    using Type = HWND;
    static Type Empty() { return nullptr; }
    // DestroyWindow works only on the thread that created the window, so the holder must let go
    // there.
    static void Close(Type h) { DestroyWindow(h); }
};
}  // namespace traits

using UniqueHandle = UniqueAny<traits::Handle>;
using UniqueHook = UniqueAny<traits::Hook>;
using UniqueLibrary = UniqueAny<traits::Library>;
using UniqueLocalMemory = UniqueAny<traits::LocalMemory>;
using UniqueWindow = UniqueAny<traits::Window>;

}  // namespace BaseKF
