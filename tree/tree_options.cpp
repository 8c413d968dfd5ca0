#include "tree/tree_options.h"

#include "base/thread_calls/window_thread_call.h"
#include "plugin/frame/module_generation.h"
#include "plugin/frame/settings.h"
#include "tree/class_patterns.h"

namespace zpMSAAHook {

namespace {

// Single aligned writes without a lock: readers only need some recent value.
volatile bool g_treeDisabled = false;
volatile bool g_recorderActive = false;

void ApplyEnableOption(const VARIANT& value) noexcept
{
    if (value.vt != VT_BOOL) return;
    const bool disabled = value.boolVal == VARIANT_TRUE;
    if (disabled == g_treeDisabled) return;
    g_treeDisabled = disabled;
    zpOpenAppHook::RaiseModuleGeneration();
}

// The engine passes the time-out in whatever type it likes; its first 32 bits are the value.
void ApplyCallTimeoutOption(const VARIANT& value) noexcept
{
    BaseKF::SetStartWaitTimeout(static_cast<DWORD>(value.lVal));
}

}  // namespace

bool TreeDisabled() noexcept { return g_treeDisabled; }

bool RecorderActive() noexcept { return g_recorderActive; }

void SetRecorderActive(bool active) noexcept { g_recorderActive = active; }

void ApplyTreeOption(const GUID& option, const VARIANT& value)
{
    if (IsEqualGUID(option, zpOpenAppHook::kClassPatternOption)) {
        ReplaceTreeClassPatterns(value);
    } else if (IsEqualGUID(option, zpOpenAppHook::kEnableOption)) {
        ApplyEnableOption(value);
    } else if (IsEqualGUID(option, zpOpenAppHook::kCallTimeoutOption)) {
        ApplyCallTimeoutOption(value);
    }
}

}  // namespace zpMSAAHook
