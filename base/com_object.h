#pragma once
// The COM plumbing every class of the plug-in uses:
//   - ObjectRoot: the interlocked reference count, the object's critical section and the
//     module lock;
//   - a declarative interface map: a class lists what QueryInterface answers as
//     `using InterfaceEntries = InterfaceMap<Expose<IFoo>, Delegate<IMarshal, &C::ftm_>, ...>;`
//     (searched in order) and extends a base class's map with ExtendMap; the map comes after
//     the members that its entries name;
//   - Implements<Faces...>, through which every class declares its interfaces once: they are its
//     interface bases, and the map's entries for them come from the same list;
//   - ComObject<T>, the instantiated class that supplies IUnknown for every face of T;
//   - CreateInstance, the two-step creation: construct, final construction with the count held
//     at 1, count back to 0; the caller takes its reference by querying an interface.
//
// A class may define `HRESULT FinalConstruct()` and `void FinalRelease()`; each must call its
// base class's version. ComObject counts through the class's InternalAddRef and
// InternalRelease, which a class may wrap around ObjectRoot's.

#include <unknwn.h>
#include <climits>
#include <new>
#include <type_traits>
#include <utility>

#include "base/com_ptr.h"
#include "base/critical_section.h"
#include "base/hresult.h"
#include "base/module_lock.h"

namespace BaseKF {

template <class T>
class ComObject;

class ObjectRoot {
public:
    ObjectRoot(const ObjectRoot&) = delete;
    ObjectRoot& operator=(const ObjectRoot&) = delete;

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    // Takes a reference only while the object is alive (count above 0). A registry that
    // holds raw pointers uses it, under the lock that the object's unregistration also takes,
    // to keep a member from being freed while it works with it.
    bool TryAddRef() noexcept
    {
        LONG seen = refs_;
        while (seen > 0) {
            const LONG before = InterlockedCompareExchange(&refs_, seen + 1, seen);
            if (before == seen) return true;
            seen = before;
        }
        return false;
    }

protected:
    ObjectRoot() noexcept { ModuleLockIncrement(); }
    ~ObjectRoot() { ModuleLockDecrement(); }

    ULONG InternalAddRef() noexcept { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG InternalRelease() noexcept { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }

    // Guards whatever state the derived class says it guards.
    CriticalSection& ObjectLock() noexcept { return lock_; }

private:
    template <class T>
    friend class ComObject;
    template <class T, class... A>
    friend HRESULT CreateInstance(ComObject<T>** out, A&&... args);

    static constexpr LONG kDestroying = -(LONG_MAX / 2);
    // During final construction the count stands this far below its value: the object keeps
    // working, but TryAddRef refuses it (a registry it joins there must not revive it) and no
    // release can destroy it.
    static constexpr LONG kConstructing = -(LONG_MAX / 4);

    volatile LONG refs_ = 0;
    CriticalSection lock_;
};

// An entry answers E_NOINTERFACE to pass the query on to the next entry; any other result ends
// the search.

// Answers Itf, and each of Also (typically Itf's bases), with the object's Itf face.
template <class Itf, class... Also>
struct Expose {
    template <class T>
    static HRESULT Find(T* self, REFIID iid, void** out) noexcept
    {
        if (iid != __uuidof(Itf) && ((iid != __uuidof(Also)) && ...)) return E_NOINTERFACE;
        Itf* face = static_cast<Itf*>(self);
        face->AddRef();
        *out = face;
        return S_OK;
    }
    template <class T>
    static IUnknown* Face(T* self) noexcept
    {
        return static_cast<Itf*>(self);
    }
};

// Expose for an interface that the object inherits along several paths (IUnknown, most
// often): the face is the one that its base class Via has.
template <class Via, class Itf, class... Also>
struct ExposeVia {
    template <class T>
    static HRESULT Find(T* self, REFIID iid, void** out) noexcept
    {
        if (iid != __uuidof(Itf) && ((iid != __uuidof(Also)) && ...)) return E_NOINTERFACE;
        IUnknown* face = Face(self);
        face->AddRef();
        *out = face;
        return S_OK;
    }
    template <class T>
    static IUnknown* Face(T* self) noexcept
    {
        return static_cast<Itf*>(static_cast<Via*>(self));
    }
};

// Hands Itf to an inner object that the class holds in a ComPtr member (an aggregated
// free-threaded marshaler, for example). No inner object: not answered here.
template <class Itf, auto Member>
struct Delegate {
    template <class T>
    static HRESULT Find(T* self, REFIID iid, void** out) noexcept
    {
        if (iid != __uuidof(Itf)) return E_NOINTERFACE;
        const auto& inner = self->*Member;
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
};

// Ends the search of the map; QueryInterface then answers E_NOINTERFACE.
inline constexpr HRESULT kQueryRefused = static_cast<HRESULT>(0x8004F001L);

// Never answered, whatever later entries would say.
template <class... Itf>
struct Refuse {
    template <class T>
    static HRESULT Find(T*, REFIID iid, void**) noexcept
    {
        return ((iid == __uuidof(Itf)) || ...) ? kQueryRefused : E_NOINTERFACE;
    }
};

// The class answers the query itself: `HRESULT T::Method(REFIID, void**)`, typically
// borrowing the interface from an object it holds.
template <auto Method>
struct Answer {
    template <class T>
    static HRESULT Find(T* self, REFIID iid, void** out)
    {
        return (self->*Method)(iid, out);
    }
};

template <class... Entries>
struct InterfaceMap {
    template <class T>
    static HRESULT Find(T* self, REFIID iid, void** out)
    {
        HRESULT hr = E_NOINTERFACE;
        (void)(((hr = Entries::Find(self, iid, out)) == E_NOINTERFACE) && ...);
        return hr;
    }
    // The COM identity: the first entry's face.
    template <class T>
    static IUnknown* Identity(T* self) noexcept
    {
        return First<Entries...>::Face(self);
    }

private:
    template <class E, class...>
    struct FirstOf {
        using Type = E;
    };
    template <class... E>
    using First = typename FirstOf<E...>::Type;
};

template <class Base, class... Entries>
struct ExtendMapOf;
template <class... BaseEntries, class... Entries>
struct ExtendMapOf<InterfaceMap<BaseEntries...>, Entries...> {
    using Type = InterfaceMap<Entries..., BaseEntries...>;
};
// A derived class's map: its own entries first, then those of the base map.
template <class BaseMap, class... Entries>
using ExtendMap = typename ExtendMapOf<BaseMap, Entries...>::Type;

template <class Base, class... Entries>
struct AppendMapOf;
template <class... BaseEntries, class... Entries>
struct AppendMapOf<InterfaceMap<BaseEntries...>, Entries...> {
    using Type = InterfaceMap<BaseEntries..., Entries...>;
};
// A base map followed by further entries: for answers that come after the base's (borrowed
// interfaces, typically).
template <class BaseMap, class... Entries>
using AppendMap = typename AppendMapOf<BaseMap, Entries...>::Type;

namespace detail {
template <class Face, class = void>
struct FaceInterface {
    using Type = Face;
};
template <class Face>
struct FaceInterface<Face, std::void_t<typename Face::ExposedInterface>> {
    using Type = typename Face::ExposedInterface;
};
// A face's entry reaches the face through the Implements base Via that lists it, so that an
// interface the object also inherits along other paths (IUnknown, IDispatch) is answered with
// this face.
template <class Via, class Face, class = void>
struct FaceEntry {
    using Type = ExposeVia<Via, typename FaceInterface<Face>::Type>;
};
template <class Via, class Face>
struct FaceEntry<Via, Face, std::void_t<typename Face::template ExposedEntry<Via>>> {
    using Type = typename Face::template ExposedEntry<Via>;
};
}  // namespace detail

// A face of Implements that also answers the given interfaces (its interface's bases) with the
// same face.
template <class Face, class... Also>
class AlsoAnswers : public Face {
public:
    template <class Via>
    using ExposedEntry = ExposeVia<Via, typename detail::FaceInterface<Face>::Type, Also...>;
};

// The interface bases of a class, declared once. The class derives from Implements<Faces...>:
// the faces are its bases in the order given (which fixes their order of construction), and
// the map has one Expose per face in the same order: Map holds those entries alone,
// ExtendedMap puts them in front of a base class's map, AppendedMap after it. A face is an
// interface, an implementation base that names its interface as `using ExposedInterface =
// Itf;`, or an AlsoAnswers of either.
//
// A class whose base class derives from Implements too cannot say `Implements::` (the name is
// then ambiguous), nor can a class template (the base is dependent): such a class names its
// list in an alias declared before it, `using FooInterfaces = Implements<...>;`.
template <class... Faces>
class Implements : public Faces... {
public:
    using Map = InterfaceMap<typename detail::FaceEntry<Implements, Faces>::Type...>;
    template <class BaseMap>
    using ExtendedMap = ExtendMap<BaseMap, typename detail::FaceEntry<Implements, Faces>::Type...>;
    template <class BaseMap>
    using AppendedMap = AppendMap<BaseMap, typename detail::FaceEntry<Implements, Faces>::Type...>;

protected:
    Implements() noexcept = default;
};

template <class T>
class ComObject final : public T {
public:
    template <class... A>
    explicit ComObject(A&&... args) : T(std::forward<A>(args)...)
    {
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown) {
            IUnknown* identity = T::InterfaceEntries::Identity(static_cast<T*>(this));
            identity->AddRef();
            *out = identity;
            return S_OK;
        }
        HRESULT hr = ComBoundary([&] { return T::InterfaceEntries::Find(static_cast<T*>(this), iid, out); });
        if (FAILED(hr)) *out = nullptr;
        return hr == kQueryRefused ? E_NOINTERFACE : hr;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG n = this->InternalRelease();
        if (n == 0) {
            // References taken and dropped during final release must neither destroy the
            // object a second time nor make TryAddRef succeed.
            this->refs_ = ObjectRoot::kDestroying;
            this->FinalRelease();
            delete this;
        }
        return n;
    }

    IUnknown* Identity() noexcept { return T::InterfaceEntries::Identity(static_cast<T*>(this)); }
};

template <class T, class... A>
HRESULT CreateInstance(ComObject<T>** out, A&&... args)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* object = new (std::nothrow) ComObject<T>(std::forward<A>(args)...);
    if (!object) return E_OUTOFMEMORY;
    object->refs_ = ObjectRoot::kConstructing + 1;
    HRESULT hr = ComBoundary([&] { return object->FinalConstruct(); });
    // Interlocked: references that others took during final construction are kept.
    InterlockedExchangeAdd(&object->refs_, -(ObjectRoot::kConstructing + 1));
    if (FAILED(hr)) {
        object->refs_ = ObjectRoot::kDestroying;
        object->FinalRelease();
        delete object;
        return hr;
    }
    *out = object;
    return S_OK;
}

// Creates an object and hands out one reference to its Itf face; the object is destroyed
// when the query fails.
template <class T, class Itf, class... A>
HRESULT CreateAndQuery(Itf** out, A&&... args)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    ComObject<T>* object = nullptr;
    ZP_RETURN_IF_FAILED(CreateInstance<T>(&object, std::forward<A>(args)...));
    object->AddRef();
    HRESULT hr = object->QueryInterface(__uuidof(Itf), reinterpret_cast<void**>(out));
    object->Release();
    return hr;
}

// For code inside a ComBoundary: creates the object and holds one reference, or throws.
template <class T, class... A>
ComPtr<ComObject<T>> MakeObject(A&&... args)
{
    ComObject<T>* object = nullptr;
    ThrowIfFailed(CreateInstance<T>(&object, std::forward<A>(args)...));
    return ComPtr<ComObject<T>>(object);
}

}  // namespace BaseKF
