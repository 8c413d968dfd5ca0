#include "plugin/module_intf.h"

#include <float.h>
#include <utility>

#include "base/automation.h"
#include "legacy/msaa_module.h"
#include "plugin/frame/app_hook_module.h"
#include "plugin/host_reference.h"
#include "plugin/services/release_worker.h"
#include "plugin/frame/stub_manager.h"
#include "tree/tree_module.h"

namespace zpMSAAHook {
namespace {

using BaseKF::ComObject;
using BaseKF::ComPtr;
using BaseKF::CsLock;

constexpr wchar_t kUnloadingModuleName[] = L"zpMSAAHook.dll";

// Holds the singleton's own reference from its creation to process detach. Guarded by the
// module lock.
ComObject<CMSAAModuleIntf>* g_singleton = nullptr;

// Engine code that runs in this process may compute with NaNs; only the invalid-operation
// exception is masked, and the previous control word is deliberately not restored.
void MaskInvalidOperation() noexcept
{
    unsigned int previous = 0;
    _controlfp_s(&previous, 0x8001F, 0x10);
}

ComPtr<ComObject<CMSAAModuleIntf>> CurrentSingleton() noexcept
{
    CsLock lock(zpOpenAppHook::Module().Lock());
    return ComPtr<ComObject<CMSAAModuleIntf>>(g_singleton);
}

// The listener's release may call back, or wait for a thread that takes the module lock: the
// reference is declared before the lock, so it goes once the lock is left.
void RemoveFrom(ListenerList& list, IUnknown* listener) noexcept
{
    ComPtr<IUnknown> removed;
    CsLock lock(zpOpenAppHook::Module().Lock());
    removed = list.Remove(listener);
}

}  // namespace

void CMSAAModuleIntf::FinalRelease()
{
    Finalize();
    ObjectRoot::FinalRelease();
}

STDMETHODIMP CMSAAModuleIntf::AddListener1(IUnknown* listener)
{
    return BaseKF::ComBoundary([&] {
        if (!listener) return E_INVALIDARG;
        CsLock lock(zpOpenAppHook::Module().Lock());
        return listeners1_.Add(listener);
    });
}

STDMETHODIMP CMSAAModuleIntf::RemoveListener1(IUnknown* listener)
{
    RemoveFrom(listeners1_, listener);
    return S_OK;
}

STDMETHODIMP CMSAAModuleIntf::AddListener2(IUnknown* listener)
{
    return BaseKF::ComBoundary([&] {
        if (!listener) return E_INVALIDARG;
        CsLock lock(zpOpenAppHook::Module().Lock());
        return listeners2_.Add(listener);
    });
}

STDMETHODIMP CMSAAModuleIntf::RemoveListener2(IUnknown* listener)
{
    RemoveFrom(listeners2_, listener);
    return S_OK;
}

VARIANT_BOOL STDMETHODCALLTYPE CMSAAModuleIntf::Initialize(IUnknown* host)
{
    if (!host) return VARIANT_FALSE;
    KeepHost(host);
    zpOpenAppHook::StartReleaseWorker();
    const VARIANT_BOOL started = BaseKF::ValueBoundary(VARIANT_FALSE, [&] {
        ComPtr<IUnknown> services;
        // Held across the host's calls (its service object, the registrations): a second start
        // or a stop on another thread must see both modules registered or neither.
        CsLock lock(ObjectLock());
        MaskInvalidOperation();
        // Already started: the modules registered then stay the ones to unregister.
        if (registry_) return VARIANT_TRUE;
        return StartModules(host, services);
    });
    // A start that registered nothing leaves nothing running: no worker pinning the DLL, no
    // host held.
    if (started != VARIANT_TRUE) {
        ReleaseHost();
        zpOpenAppHook::StopReleaseWorker();
    }
    return started;
}

VARIANT_BOOL CMSAAModuleIntf::StartModules(IUnknown* host, ComPtr<IUnknown>& services)
{
    // The host is called through its first slot, as the hook library defines it.
    auto* hostObject = static_cast<IzpOpenAppHookHost*>(host);
    if (FAILED(hostObject->GetServiceObject(services.Put())) || !services) return VARIANT_FALSE;
    ComPtr<IzpModuleRegistry> registry = services.As<IzpModuleRegistry>();
    if (!registry) return VARIANT_FALSE;
    // Both modules exist before the first is registered, so that a failure leaves the engine
    // with neither.
    ComPtr<IzpModule> tree;
    ComPtr<IzpModule> legacy;
    if (FAILED(CreateTreeModule(tree.Put())) || FAILED(CreateLegacyModule(legacy.Put()))) return VARIANT_FALSE;
    registry->RegisterModule(tree.Get());
    registry->RegisterModule(legacy.Get());
    treeModule_ = std::move(tree);
    legacyModule_ = std::move(legacy);
    registry_ = std::move(registry);
    return VARIANT_TRUE;
}

void STDMETHODCALLTYPE CMSAAModuleIntf::Finalize()
{
    Disposables disposables = StopModules();
    for (const auto& disposable : disposables) {
        if (disposable) disposable->Dispose();
    }
    StopProcessWide();
}

CMSAAModuleIntf::Disposables CMSAAModuleIntf::StopModules() noexcept
{
    Disposables disposables;
    ComPtr<IzpModuleRegistry> registry;
    // Held across the engine's unregistrations, for the same reason as in Initialize: a start
    // on another thread waits until both modules are gone.
    CsLock lock(ObjectLock());
    MaskInvalidOperation();
    size_t next = 0;
    for (ComPtr<IzpModule>* module : {&treeModule_, &legacyModule_}) {
        if (!*module) continue;
        disposables[next++] = module->As<IkfDisposable>();
        GUID key = GUID_NULL;
        (*module)->GetKey(&key);
        module->Reset();
        if (registry_) registry_->UnregisterModule(&key);
    }
    // Released once the lock is left (declared before it).
    registry = std::move(registry_);
    return disposables;
}

void CMSAAModuleIntf::NotifyUnload() noexcept
{
    IkfModuleIntf* self = this;
    for (const ListenerList* list : {&listeners1_, &listeners2_}) {
        try {
            const auto listeners = list->Snapshot();
            const auto name = BaseKF::UniqueBstr::From(kUnloadingModuleName);
            // A listener is called through its first slot, without a QueryInterface.
            for (const auto& listener : listeners) {
                static_cast<IkfModuleListener*>(listener.Get())->ModuleUnloading(name.Get(), self);
            }
        } catch (const std::bad_alloc&) {
            continue;
        }
    }
}

HRESULT GetModuleInterface(IUnknown** out) noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(out), [&] {
        ComPtr<ComObject<CMSAAModuleIntf>> singleton;
        {
            CsLock lock(zpOpenAppHook::Module().Lock());
            if (!g_singleton) {
                ComObject<CMSAAModuleIntf>* created = nullptr;
                ZP_RETURN_IF_FAILED(BaseKF::CreateInstance<CMSAAModuleIntf>(&created));
                created->AddRef();
                g_singleton = created;
            }
            singleton = ComPtr<ComObject<CMSAAModuleIntf>>(g_singleton);
        }
        return singleton->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
    });
}

void NotifyUnloadListeners() noexcept
{
    // Held while the listeners run, so that the lists and the singleton cannot change under the
    // notification; a listener that changes a list from its own call re-enters it on this thread.
    CsLock lock(zpOpenAppHook::Module().Lock());
    if (g_singleton) g_singleton->NotifyUnload();
}

void StopModuleInterface() noexcept
{
    if (auto singleton = CurrentSingleton()) {
        singleton->Finalize();
    } else {
        StopProcessWide();
    }
}

void ReleaseModuleInterface() noexcept
{
    ComObject<CMSAAModuleIntf>* singleton = nullptr;
    {
        CsLock lock(zpOpenAppHook::Module().Lock());
        singleton = std::exchange(g_singleton, nullptr);
    }
    // Its final release stops once more and may drain exported objects: outside the lock.
    if (singleton) singleton->Release();
}

void StopProcessWide() noexcept
{
    ReleaseHost();
    if (auto* registry = zpOpenAppHook::FrameworkObjectRegistry()) {
        registry->DisconnectObjects();
        registry->DisconnectObjectsAndWait();
    }
    zpOpenAppHook::StopReleaseWorker();
}

}  // namespace zpMSAAHook
