#pragma once
// CzpMSAAServices: the legacy model's one process-wide accessibility services object, built
// while the plug-in loads and destroyed when it unloads. It loads "Oleacc.dll" itself and
// calls three of its functions through pointers (each may be missing: what needs it then
// gives null, an empty list or an empty string), keeps the window class patterns that the
// legacy module's class pattern option sets, and offers the element operations of the legacy
// model: child lists within the maximum child count, the accessible objects of windows and the
// windows of accessible objects (each on the right GUI thread), the parent of an element,
// English role texts, and the three strings by which legacy objects are named and recognised:
// the item name, the element signature and the legacy moniker.
//
// Every call into a provider is guarded (msaa/guarded_calls.h): a provider that faults gives
// what a failing call gives.

#include <windows.h>
#include <oleacc.h>
#include <string>
#include <vector>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/critical_section.h"
#include "base/unique_any.h"

namespace zpMSAAHook {

class CzpMSAAServices {
public:
    CzpMSAAServices() noexcept;
    CzpMSAAServices(const CzpMSAAServices&) = delete;
    CzpMSAAServices& operator=(const CzpMSAAServices&) = delete;

    // ---- Names (any thread; the element is called on the calling thread) -------------------

    // The English role text: a number's text (empty outside 1 to 64), a text role's leading
    // run of ASCII letters, digits, spaces and underscores; empty when the role cannot be read.
    BaseKF::UniqueBstr GetRoleText(LONG childId, IAccessible* object) const;
    // "btn_OK" for a push button named "OK" (withRole: "btn_OK,push button"), "push_button"
    // for a nameless one, "Item" without name and role text; null for a null object.
    BaseKF::UniqueBstr MakeItemName(IAccessible* object, LONG childId, bool withRole) const;
    // The provider's identity bytes in hexadecimal, or "R" and the location
    // ("R10,20,75,23"); then "," and the item name with its role.
    BaseKF::UniqueBstr GetSignature(IAccessible* object, LONG childId) const;
    // The legacy moniker: "NativeMSAA!<instance>!W<window>!" for a window object, else the
    // parent's moniker followed by the element's signature and "!". window, when given, is the
    // window whose window object object is: its moniker does not depend on the provider's
    // answer for its window.
    BaseKF::UniqueBstr BuildMoniker(LONG childId, IAccessible* object, HWND window = nullptr) const;
    // The object's accParent, accepted only when its signature differs from the object's.
    bool GetParentElement(IAccessible* object, BaseKF::ComPtr<IAccessible>& parent) const;

    // ---- Elements on their threads (any thread) --------------------------------------------

    // The raw child entries of the object within the maximum child count, listed on the thread
    // of the preferred window (or of the object's window, or of the main window). Object
    // entries are IDispatch pointers valid on the calling thread. Throws on allocation
    // failure and failed registrations.
    void GetChildren(IAccessible* object, HWND preferredWindow, std::vector<BaseKF::ScopedVariant>& children) const;
    // The window's accessible object for the object id (on the window's thread unless native
    // synchronisation is on); null when there is none.
    BaseKF::ComPtr<IUnknown> AccessibleFromWindow(HWND window, LONG objectId) const;
    // The window of an accessible object: asked on the calling thread, then on the thread of
    // the preferred window (of the main window when there is none; not at all when it is
    // gone); null when neither answers.
    HWND WindowFromAccessible(IAccessible* object, HWND preferredWindow) const;
    // The window object (OBJID_WINDOW) of a window that the legacy model accepts; else null.
    BaseKF::ComPtr<IAccessible> WindowAccessible(HWND window) const;

    // ---- Window class patterns -------------------------------------------------------------

    void ClearClassPatterns() noexcept;
    // Lower-cases the ASCII letters of the pattern. Throws bad_alloc.
    void AddClassPattern(std::wstring pattern);
    // A snapshot, used without the lock.
    std::vector<std::wstring> ClassPatterns() const;

private:
    using ObjectFromWindowEntry = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);

    // The enumeration itself, on the thread that GetChildren chose; the object is valid there.
    void EnumerateChildren(IAccessible* object, std::vector<BaseKF::ScopedVariant>& children) const;
    // What the system's AccessibleChildren and WindowFromAccessibleObject give, asked of the
    // provider one guarded call at a time: a fault inside the system's functions would jump over
    // the references they hold, and the system's parent walk does not end on a cycle. A child
    // id that the provider refuses as invalid ends the counted listing (its count claimed more).
    bool CountedChildren(IAccessible* object, std::vector<BaseKF::ScopedVariant>& children) const;
    static HWND CallWindowFromObject(IAccessible* object) noexcept;
    BaseKF::ComPtr<IUnknown> CallObjectFromWindow(HWND window, LONG objectId) const noexcept;

    // The library and its entries: set at construction, read-only afterwards.
    BaseKF::UniqueLibrary library_;
    ObjectFromWindowEntry objectFromWindow_ = nullptr;

    mutable BaseKF::CriticalSection lock_;
    std::vector<std::wstring> classPatterns_;  // guarded by lock_
};

// The process's services object, built during static initialisation.
CzpMSAAServices& MSAAServices() noexcept;

}  // namespace zpMSAAHook
