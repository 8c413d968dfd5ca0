/*
 * Decides from a window's class name, and last from a printing test, whether the window is served.
 * The name is lower-cased before it meets the excluded class and the patterns.
 */
#include "legacy/window_acceptance.h"

#include <oleauto.h>
#include <string>

#include "base/ascii_case.h"
#include "base/automation.h"
#include "legacy/msaa_services.h"
#include "msaa/class_pattern.h"

namespace zpMSAAHook {
namespace {

constexpr wchar_t kNeverServedClass[] = L"pb100richtextedit";
// Window class names are limited to 256 characters, so none is cut off.
constexpr int kClassNameCharacters = 260;

}  // namespace

bool AcceptLegacyWindow(HWND window)
{
    wchar_t name[kClassNameCharacters] = {};
    const int length = GetClassNameW(window, name, kClassNameCharacters);
    if (length <= 0) return false;
    CharLowerBuffW(name, static_cast<DWORD>(length));
    const BaseKF::UniqueBstr className = BaseKF::UniqueBstr::From({name, static_cast<size_t>(length)});
    const BaseKF::UniqueBstr neverServed = BaseKF::UniqueBstr::From(kNeverServedClass);
    if (VarBstrCmp(className.Get(), neverServed.Get(), LOCALE_USER_DEFAULT, 0) == static_cast<HRESULT>(VARCMP_EQ))
        return false;

    bool matched = false;
    for (const std::wstring& pattern : MSAAServices().ClassPatterns()) {
        if (pattern.empty()) continue;
        // Plain equality is tried first; the pattern matcher runs only when that fails.
        if (BaseKF::EqualIgnoringAsciiCase(pattern, className.View()) || zpMSAA::CClassPattern(pattern).Matches(className.View())) {
            matched = true;
            break;
        }
    }
    // Without a matching pattern the printing test is not run.
    return matched && !zpMSAA::IsWordPrintingWindow(window);
}

}  // namespace zpMSAAHook
