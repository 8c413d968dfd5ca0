#include "plugin/frame/stub_manager.h"

#include <vector>

#include "base/seh_guard.h"
#include "base/unique_any.h"

namespace zpOpenAppHook {
namespace {

constexpr DWORD kDrainMilliseconds = 1000;
constexpr DWORD kDrainPauseMilliseconds = 50;

// Set once by the one-time initialisation, cleared at static destruction (interlocked).
CStubManager* volatile g_frameworkRegistry = nullptr;
INIT_ONCE g_frameworkRegistryOnce = INIT_ONCE_STATIC_INIT;

// Written only at process attach and detach, under the loader lock.
CStubManager* volatile g_connectionRegistry = nullptr;

CStubManager* NewRegistry() noexcept
{
    BaseKF::ComObject<CStubManager>* registry = nullptr;
    if (FAILED(BaseKF::CreateInstance<CStubManager>(&registry))) return nullptr;
    registry->AddRef();
    return registry;
}

BOOL CALLBACK CreateFrameworkRegistry(PINIT_ONCE, PVOID, PVOID*)
{
    g_frameworkRegistry = NewRegistry();
    return TRUE;
}

// Dispatches the calling thread's pending COM calls and window messages once.
void PumpPendingCalls() noexcept
{
    BaseKF::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return;
    HANDLE handles[] = {event.Get()};
    DWORD index = 0;
    CoWaitForMultipleHandles(0, 0, 1, handles, &index);
}

// A face that answers only an object's identity. CoDisconnectObject hands an object that
// answers IMarshal to that marshaler, and the free-threaded marshaler's DisconnectObject may
// leave the standard stubs made for other processes in place; asked through this face, it
// finds the stubs by the object's identity and disconnects them itself. It lives on the
// disconnecting thread's stack for the one call.
class IdentityFace : public IUnknown {
public:
    explicit IdentityFace(IUnknown* identity) noexcept : identity_(identity) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        identity_->AddRef();
        *out = identity_;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

private:
    IUnknown* const identity_;
};

HRESULT DisconnectGuarded(IUnknown* object) noexcept
{
    HRESULT hr = E_FAIL;
    if (!BaseKF::Guarded([&] { hr = CoDisconnectObject(object, 0); })) return E_FAIL;
    if (hr != S_OK) return hr;
    IUnknown* identity = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) return hr;
    IdentityFace face(identity);
    BaseKF::Guarded([&] { CoDisconnectObject(&face, 0); });
    identity->Release();
    return hr;
}

// The framework registry lives from static initialisation to static destruction.
struct FrameworkRegistryLifetime {
    FrameworkRegistryLifetime() noexcept { FrameworkObjectRegistry(); }
    ~FrameworkRegistryLifetime()
    {
        CStubManager* registry = FrameworkObjectRegistry();
        if (!registry) return;
        registry->DisconnectObjects();
        registry->DisconnectObjectsAndWait();
        // Released before the pointer is cleared: the release drains once more, and members
        // that go meanwhile must still find the registry to leave it.
        registry->Release();
        InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&g_frameworkRegistry), nullptr);
    }
} g_frameworkRegistryLifetime;

}  // namespace

CStubManager* FrameworkObjectRegistry() noexcept
{
    InitOnceExecuteOnce(&g_frameworkRegistryOnce, CreateFrameworkRegistry, nullptr, nullptr);
    return g_frameworkRegistry;
}

CStubManager* ConnectionRegistry() noexcept { return g_connectionRegistry; }

HRESULT CreateConnectionRegistry() noexcept
{
    if (g_connectionRegistry) return S_FALSE;
    g_connectionRegistry = NewRegistry();
    return g_connectionRegistry ? S_OK : E_OUTOFMEMORY;
}

void ReleaseConnectionRegistry() noexcept
{
    // Released before the pointer is cleared: its final release drains the members, which
    // leave it through the pointer as they go.
    if (CStubManager* registry = g_connectionRegistry) registry->Release();
    g_connectionRegistry = nullptr;
}

void CStubManager::RegisterObject(IUnknown* object, BaseKF::ObjectRoot* root)
{
    BaseKF::CsLock lock(ObjectLock());
    members_.Insert(object, root);
}

void CStubManager::UnregisterObject(IUnknown* object) noexcept
{
    BaseKF::CsLock lock(ObjectLock());
    members_.Erase(object);
}

size_t CStubManager::Count() noexcept
{
    BaseKF::CsLock lock(ObjectLock());
    return members_.Size();
}

IUnknown* CStubManager::AcquireMember(IUnknown* object) noexcept
{
    BaseKF::CsLock lock(ObjectLock());
    BaseKF::ObjectRoot* const root = members_.Find(object);
    if (!root || !root->TryAddRef()) return nullptr;
    return object;
}

void CStubManager::DisconnectObjects() noexcept
{
    OutputDebugStringA("KF_INTERNAL_DISABLE_EXCEPTION");
    std::vector<IUnknown*> snapshot;
    try {
        BaseKF::CsLock lock(ObjectLock());
        snapshot.reserve(members_.Size());
        members_.ForEach([&](IUnknown* object, BaseKF::ObjectRoot*) { snapshot.push_back(object); });
    } catch (const std::bad_alloc&) {
        snapshot.clear();
    }
    for (IUnknown* object : snapshot) {
        // The reference keeps the member alive between the lookup and the disconnect; an object
        // already in its final release is left to unregister itself.
        IUnknown* member = AcquireMember(object);
        if (!member) continue;
        if (DisconnectGuarded(member) != S_OK) UnregisterObject(member);
        member->Release();
    }
    OutputDebugStringA("KF_INTERNAL_ENABLE_EXCEPTION");
}

void CStubManager::DisconnectObjectsAndWait() noexcept
{
    if (Count() == 0) return;
    const DWORD start = GetTickCount();
    DWORD now = start;
    while (now - start <= kDrainMilliseconds) {
        DisconnectObjects();
        PumpPendingCalls();
        if (Count() == 0) return;
        Sleep(kDrainPauseMilliseconds);
        now = GetTickCount();
    }
}

void CStubManager::FinalRelease()
{
    DisconnectObjectsAndWait();
    ObjectRoot::FinalRelease();
}

}  // namespace zpOpenAppHook
