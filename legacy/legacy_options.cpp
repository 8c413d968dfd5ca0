#include "legacy/legacy_options.h"

#include "base/thread_calls/window_thread_call.h"
#include "legacy/msaa_services.h"
#include "msaa/class_pattern.h"
#include "plugin/frame/module_generation.h"
#include "plugin/frame/settings.h"

namespace zpMSAAHook {

namespace {

// A single aligned write without a lock: readers only need some recent value.
volatile bool g_legacyEnabled = false;

bool ReplaceClassPatterns(const VARIANT& value)
{
    CzpMSAAServices& services = MSAAServices();
    services.ClearClassPatterns();
    // Anything but a string leaves the list empty, so that no window is accepted.
    if (value.vt == VT_BSTR && value.bstrVal) {
        for (std::wstring& line : zpMSAA::SplitClassPatternLines({value.bstrVal, SysStringLen(value.bstrVal)})) {
            services.AddClassPattern(std::move(line));
        }
    }
    // Setting the same list again still counts as a change.
    zpOpenAppHook::RaiseModuleGeneration();
    return true;
}

bool ApplyEnableOption(const VARIANT& value) noexcept
{
    if (value.vt != VT_BOOL) return false;
    const bool enabled = value.boolVal == VARIANT_TRUE;
    if (enabled == g_legacyEnabled) return false;
    g_legacyEnabled = enabled;
    zpOpenAppHook::RaiseModuleGeneration();
    return true;
}

// The engine passes the time-out in whatever type it likes; its first 32 bits are the value.
bool ApplyCallTimeoutOption(const VARIANT& value) noexcept
{
    BaseKF::SetStartWaitTimeout(static_cast<DWORD>(value.lVal));
    return false;
}

}  // namespace

bool LegacyEnabled() noexcept { return g_legacyEnabled; }

bool ApplyLegacyOption(const GUID& option, const VARIANT& value)
{
    if (IsEqualGUID(option, zpOpenAppHook::kClassPatternOption)) return ReplaceClassPatterns(value);
    if (IsEqualGUID(option, zpOpenAppHook::kEnableOption)) return ApplyEnableOption(value);
    if (IsEqualGUID(option, zpOpenAppHook::kCallTimeoutOption)) return ApplyCallTimeoutOption(value);
    return false;
}

}  // namespace zpMSAAHook
