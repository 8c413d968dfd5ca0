/*
 * Keeps a call history and a list of live modules, both under ObjectLock, so that a caller can
 * compare what was asked of the registry with what is still held. Registering appends to both;
 * unregistering appends to the history and takes the module out of the list.
 */
#include "host/recording_registry.h"

#include <algorithm>

namespace zpHost {

VARIANT_BOOL STDMETHODCALLTYPE RecordingRegistry::FindModule(const GUID* key, IzpModule** found)
{
    return BaseKF::ValueBoundary(VARIANT_FALSE, [&] {
        if (!found) return VARIANT_FALSE;
        *found = nullptr;
        if (!key) return VARIANT_FALSE;
        BaseKF::CsLock lock(ObjectLock());
        // Keys are not checked for duplicates on registration: with two entries under one key, the
        // earlier one is found here and is also the one UnregisterModule removes first.
        for (const auto& entry : registered_) {
            if (entry.key != *key) continue;
            entry.module.CopyTo(found);
            return VARIANT_TRUE;
        }
        return VARIANT_FALSE;
    });
}

VARIANT_BOOL STDMETHODCALLTYPE RecordingRegistry::RegisterModule(IzpModule* registered)
{
    return BaseKF::ValueBoundary(VARIANT_FALSE, [&] {
        if (!registered) return VARIANT_FALSE;
        GUID key = GUID_NULL;
        // The module is asked for its key before the lock is taken, so its code does not run under
        // it.
        registered->GetKey(&key);
        BaseKF::CsLock lock(ObjectLock());
        calls_.push_back({RegistryCall::Kind::Register, key});
        registered_.push_back({key, BaseKF::ComPtr<IzpModule>(registered)});
        return VARIANT_TRUE;
    });
}

VARIANT_BOOL STDMETHODCALLTYPE RecordingRegistry::UnregisterModule(const GUID* key)
{
    return BaseKF::ValueBoundary(VARIANT_FALSE, [&] {
        if (!key) return VARIANT_FALSE;
        // Declared before the lock, hence destroyed after it: the module's release, perhaps its
        // last, happens with the lock already free.
        BaseKF::ComPtr<IzpModule> removed;
        BaseKF::CsLock lock(ObjectLock());
        // Recorded before the search, so a call with an unknown key shows in the history although
        // it returns VARIANT_FALSE.
        calls_.push_back({RegistryCall::Kind::Unregister, *key});
        const auto found = std::find_if(registered_.begin(), registered_.end(),
                                        [&](const Entry& entry) { return entry.key == *key; });
        if (found == registered_.end()) return VARIANT_FALSE;
        removed = std::move(found->module);
        registered_.erase(found);
        return VARIANT_TRUE;
    });
}

std::vector<RegistryCall> RecordingRegistry::Calls()
{
    BaseKF::CsLock lock(ObjectLock());
    return calls_;
}

std::vector<BaseKF::ComPtr<IzpModule>> RecordingRegistry::RegisteredModules()
{
    BaseKF::CsLock lock(ObjectLock());
    std::vector<BaseKF::ComPtr<IzpModule>> modules;
    for (const auto& entry : registered_) modules.push_back(entry.module);
    return modules;
}

}  // namespace zpHost
