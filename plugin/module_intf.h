#pragma once
// CMSAAModuleIntf: the module-interface singleton that the engine's hook library gets from
// GetModuleIntf. Its listener lists tell the hook library when the plug-in unloads; Initialize
// and Finalize start and stop the plug-in (its two modules, registered with the engine).

#include <unknwn.h>
#include <array>

#include "base/com_object.h"
#include "base/com_ptr.h"
#include "plugin/listener_list.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

class CMSAAModuleIntf : public BaseKF::ObjectRoot, public BaseKF::Implements<IkfModuleIntf, IzpOpenAppHookExtension> {
public:
    void FinalRelease();

    // IkfModuleIntf
    STDMETHODIMP AddListener1(IUnknown* listener) override;
    STDMETHODIMP RemoveListener1(IUnknown* listener) override;
    STDMETHODIMP AddListener2(IUnknown* listener) override;
    STDMETHODIMP RemoveListener2(IUnknown* listener) override;

    // IzpOpenAppHookExtension
    VARIANT_BOOL STDMETHODCALLTYPE Initialize(IUnknown* host) override;
    void STDMETHODCALLTYPE Finalize() override;

    // Process detach: calls every listener of list 1, then of list 2, with the plug-in's
    // name. The caller holds the module lock.
    void NotifyUnload() noexcept;

    using InterfaceEntries = Implements::Map;

private:
    using Disposables = std::array<BaseKF::ComPtr<IkfDisposable>, 2>;

    // Registers both modules, or none. VARIANT_TRUE when both are registered. The caller
    // holds the object lock and releases the service object after leaving it.
    VARIANT_BOOL StartModules(IUnknown* host, BaseKF::ComPtr<IUnknown>& services);
    // Unregisters both modules (tree, then legacy) and returns those that can be disposed of.
    Disposables StopModules() noexcept;

    // Guarded by the module lock.
    ListenerList listeners1_;
    ListenerList listeners2_;
    // Guarded by ObjectLock(): set together by Initialize, cleared together by Finalize.
    BaseKF::ComPtr<IzpModule> treeModule_;
    BaseKF::ComPtr<IzpModule> legacyModule_;
    BaseKF::ComPtr<IzpModuleRegistry> registry_;
};

// GetModuleIntf: a new reference to the singleton, created on first use.
HRESULT GetModuleInterface(IUnknown** out) noexcept;
// Process detach: notifies the listeners, stops, then drops the singleton's own reference.
void NotifyUnloadListeners() noexcept;
void StopModuleInterface() noexcept;
void ReleaseModuleInterface() noexcept;
// What the stop sequence does beyond the singleton, also when there is none: the host's
// release, the drain of exported framework objects and the stop of the release worker.
void StopProcessWide() noexcept;

}  // namespace zpMSAAHook
