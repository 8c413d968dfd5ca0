/*
 * Answers the engine's questions about an accessible element or window: its name, role, existence,
 * script instance and the object under a point. Initialisation stores the identity fields before
 * the object is handed out. Calls that need the live element then copy the shared element handle
 * under the object's lock, leave the lock, and run a step on the thread that owns the element.
 * Results worth keeping are put back under the lock, where the first usable one wins. The window
 * variant reuses this path but tests its window handle first and mixes extra views into its script
 * instance.
 */
#include "legacy/msaa_object.h"

#include <string>
#include <utility>

#include "base/objects/direct_dispatch_mixer.h"
#include "base/objects/release_and_dispose.h"
#include "base/thread_calls/dispatch_window_synchronized.h"
#include "base/thread_calls/window_thread_call.h"
#include "dispatch/type_library_registry.h"
#include "legacy/accessible.h"
#include "base/thread_calls/interface_hand_off.h"
#include "legacy/legacy_switches.h"
#include "legacy/msaa_services.h"
#include "legacy/object_generation.h"
#include "legacy/point_search.h"
#include "legacy/window_views.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"
#include "plugin/frame/module_generation.h"
#include "plugin/services/engine_object_search.h"

using namespace zpMSAA;

namespace zpMSAAHook {

namespace {

using BaseKF::ComPtr;
using BaseKF::CsLock;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

constexpr wchar_t kTypeName[] = L"NativeMSAA";
constexpr wchar_t kCallTypeName[] = L"MSAAObject";
constexpr wchar_t kParameterName[] = L"Name";
constexpr wchar_t kUnknownRole[] = L"unknown";
// Compared without regard to case in the window's point search, where a match hands the search to
// the engine's own objects.
constexpr char kFlashPlayerClass[] = "MacromediaFlashPlayerActiveX";

// Success with a null source leaves *out untouched, so the caller must have cleared it beforehand.
// An empty but non-null source still yields an allocated empty string.
HRESULT CopyOut(BSTR source, BSTR* out)
{
    if (!source) return S_OK;
    *out = SysAllocStringLen(source, SysStringLen(source));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A text of the object's own; E_INVALIDARG for a null out pointer.
HRESULT FixedText(const wchar_t* text, BSTR* out)
{
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(out), [&] {
        *out = UniqueBstr::From(text).Release();
        return S_OK;
    });
}

// A null string counts as empty.
bool SameText(BSTR a, BSTR b) noexcept
{
    // Lengths come from the BSTR prefix, so characters after an embedded null take part in the
    // comparison too.
    const std::wstring_view left(a ? a : L"", a ? SysStringLen(a) : 0);
    const std::wstring_view right(b ? b : L"", b ? SysStringLen(b) : 0);
    return left == right;
}

// Keeps the first value stored: a later thread's result is dropped.
void StoreOnce(BaseKF::CriticalSection& lock, UniqueBstr& slot, UniqueBstr value)
{
    CsLock hold(lock);
    // An empty text counts as not stored yet, so a name that came out empty can still be replaced
    // by a later, better answer.
    if (!slot || slot.Length() == 0) slot = std::move(value);
}

}  // namespace

// Must run where the object is valid, because it calls straight into it. The text is only ever
// compared with an earlier one from this same function, so a change of format must reach both
// sides at once.
UniqueBstr ComputeFingerprint(IAccessible* object, LONG childId)
{
    if (!object) return {};
    const UniqueBstr name = MSAAServices().MakeItemName(object, childId, true);
    LONG count = 0;
    // Only the object itself is asked for children; a simple child keeps the 0. With the name part
    // "Main,window" and three children the result is "Main,window,3"; a simple child's text ends
    // in ",0".
    if (childId == CHILDID_SELF) MSAAGetChildCount(object, count);
    return UniqueBstr::From(name.Str() + L"," + std::to_wstring(count));
}

// ---- CzpMSAACustomObject ------------------------------------------------------------------

template <class Face>
void CzpMSAACustomObject<Face>::InitObject(const MSAAObjectInit& init)
{
    ComPtr<IzpMSAAObjectGeneration> generation;
    BaseKF::ThrowIfFailed(CreateObjectGeneration(generation.Put()));
    auto element = std::make_shared<const CMSAAElementRef>(init.accessible, init.childId);
    // The strings are copied by their BSTR length, since the caller keeps its own: InitWindow
    // passes a moniker that dies when it returns.
    UniqueBstr moniker = init.moniker ? UniqueBstr::From({init.moniker, SysStringLen(init.moniker)}) : UniqueBstr();
    UniqueBstr itemName = init.itemName ? UniqueBstr::From({init.itemName, SysStringLen(init.itemName)}) : UniqueBstr();

    // Declared outside the locked block so that an earlier instance is released after the lock is
    // gone; its release may run foreign code.
    ComPtr<IDispatch> previousInstance;
    {
        CsLock hold(this->ObjectLock());
        previousInstance = std::move(instance_);
        module_ = ComPtr<IzpModule>(init.module);
        // Without an accessible object the handle stays null, which the other methods read as "no
        // element" and answer with null or false.
        element_ = init.accessible ? std::move(element) : nullptr;
        itemName_ = std::move(itemName);
    }
    moniker_ = std::move(moniker);
    childId_ = init.childId;
    elementWindow_ = init.elementWindow;
    // A snapshot that ElementExists compares for equality; once the module's counter moves on,
    // this object never matches it again unless it is initialised anew.
    creationGeneration_ = zpOpenAppHook::CurrentModuleGeneration();
    generation_ = std::move(generation);
    // The reference value for IsAlive. It describes the element at this moment, so later changes
    // to the name, role or child count show up as a difference.
    fingerprint_ = ComputeFingerprint(init.accessible, init.childId);
    id_ = init.childId;
}

template <class Face>
typename CzpMSAACustomObject<Face>::ElementHandle CzpMSAACustomObject<Face>::Element() const
{
    CsLock hold(const_cast<CzpMSAACustomObject*>(this)->ObjectLock());
    return element_;
}

// Takes the handle under the lock but fetches the interface after leaving it. The result belongs
// to the calling thread, so code that talks to the element calls this inside an OnElementThread
// step.
template <class Face>
ComPtr<IAccessible> CzpMSAACustomObject<Face>::Accessible() const
{
    const ElementHandle element = Element();
    return element ? element->GetAccessible() : nullptr;
}

template <class Face>
ComPtr<IzpModule> CzpMSAACustomObject<Face>::HeldModule()
{
    CsLock hold(this->ObjectLock());
    return module_;
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::get_Name(BSTR* name)
{
    // A null out pointer is accepted here as a successful no-op, unlike the methods that answer
    // E_INVALIDARG.
    if (!name) return S_OK;
    *name = nullptr;
    return BaseKF::ComBoundary([&] {
        bool empty;
        {
            CsLock hold(this->ObjectLock());
            empty = !itemName_ || itemName_.Length() == 0;
        }
        if (empty) {
            // A thread that does not take the step leaves the name to a later call.
            UniqueBstr made;
            // Separates "the element was asked and gave an empty name" from "there was no element
            // to ask"; only the first may reach the stored name.
            bool had = false;
            const bool ran = OnElementThread([&] {
                if (const ComPtr<IAccessible> accessible = Accessible()) {
                    had = true;
                    made = MSAAServices().MakeItemName(accessible.Get(), childId_, false);
                }
            });
            if (ran && had) StoreOnce(this->ObjectLock(), itemName_, std::move(made));
        }
        // Reads the field again instead of returning the text just made, because another thread
        // may have stored its own first. An empty name is reported as S_OK with a null string.
        CsLock hold(this->ObjectLock());
        return itemName_.Length() ? CopyOut(itemName_.Get(), name) : S_OK;
    });
}

// Building may wait for another thread, so it happens outside the lock and two threads can build
// at once. The second check under the lock lets the first one in keep its instance. A null result
// is not remembered, so the next call tries again.
template <class Face>
ComPtr<IDispatch> CzpMSAACustomObject<Face>::Instance()
{
    {
        CsLock hold(this->ObjectLock());
        if (instance_) return instance_;
    }
    ComPtr<IDispatch> built = BuildInstance();
    ComPtr<IDispatch> kept;
    {
        CsLock hold(this->ObjectLock());
        if (!instance_) instance_ = built;
        kept = instance_;
    }
    // This thread lost the race: its own instance was never handed out, so it is disposed of here,
    // after the lock is released.
    if (built && kept.Get() != built.Get()) BaseKF::ReleaseAndDispose(built);
    return kept;
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::get_Instance(IDispatch** instance)
{
    return BaseKF::ComBoundary([&] {
        // Built before the pointer check, so a call with a null out pointer still creates and
        // keeps the instance before it answers E_INVALIDARG.
        const ComPtr<IDispatch> built = Instance();
        if (!instance) return E_INVALIDARG;
        *instance = built ? built.template As<IDispatch>().Detach() : nullptr;
        return S_OK;
    });
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::get_TypeName(BSTR* typeName)
{
    return FixedText(kTypeName, typeName);
}

// Calls the element directly and therefore has to run on its thread, as ElementExists arranges.
template <class Face>
bool CzpMSAACustomObject<Face>::IsAlive(const ElementHandle& element) const
{
    const ComPtr<IAccessible> accessible = element ? element->GetAccessible() : nullptr;
    if (!accessible) return false;
    // An element answers its role (a number or a text) and its state (a number); an answer of
    // another type is no answer.
    ScopedVariant value;
    if (FAILED(MSAACallVariantGetter(accessible.Get(), &IAccessible::get_accRole, childId_, value)) ||
        (value.Type() != VT_I4 && value.Type() != VT_BSTR))
        return false;
    if (FAILED(MSAACallVariantGetter(accessible.Get(), &IAccessible::get_accState, childId_, value)) ||
        value.Type() != VT_I4)
        return false;
    // For a simple child, answering role and state is enough. Only the object itself is also held
    // to its fingerprint, so a window whose child count goes from 3 to 4 no longer counts as the
    // same element.
    if (childId_ != CHILDID_SELF) return true;
    const UniqueBstr now = ComputeFingerprint(accessible.Get(), childId_);
    return SameText(now.Get(), fingerprint_.Get());
}

// The generation test comes first because it needs no call to another thread. The handle is copied
// before the step, so the check works on one element throughout. A step that could not run counts
// as "does not exist".
template <class Face>
bool CzpMSAACustomObject<Face>::ElementExists()
{
    if (creationGeneration_ != zpOpenAppHook::CurrentModuleGeneration()) return false;
    const ElementHandle element = Element();
    bool alive = false;
    return OnElementThread([&] { alive = IsAlive(element); }) && alive;
}


template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::get_Exists(VARIANT_BOOL* exists)
{
    return BaseKF::ComMethod(BaseKF::Out(exists), [&] {
        *exists = ElementExists() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::get_Moniker(BSTR* moniker)
{
    // E_INVALIDARG for a null out pointer, as the object model's contract says.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(moniker), [&] {
        // No moniker was given at initialisation, which is an error here, whereas an empty one is
        // returned as an empty string.
        if (!moniker_) return E_FAIL;
        return CopyOut(moniker_.Get(), moniker);
    });
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::get_Id(LONG* id)
{
    return BaseKF::ComMethod(BaseKF::Out(id), [&] {
        *id = id_;
        return S_OK;
    });
}

// Goes through GetInternalObject, so it gives null once Dispose has let the module go.
template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::Module(IzpModule** module)
{
    return BaseKF::ComMethod(BaseKF::Out(module), [&] {
        ComPtr<IUnknown> internal;
        GetInternalObject(internal.Put());
        *module = internal ? internal.template As<IzpModule>().Detach() : nullptr;
        return S_OK;
    });
}

// Returns a fresh copy each time, since the kept text stays owned by the object. If the step ran
// but found no element, "unknown" is what gets kept.
template <class Face>
UniqueBstr CzpMSAACustomObject<Face>::RoleText()
{
    {
        CsLock hold(this->ObjectLock());
        if (roleText_) return UniqueBstr::From(roleText_.View());
    }
    UniqueBstr computed = UniqueBstr::From(kUnknownRole);
    const bool ran = OnElementThread([&] {
        if (const ComPtr<IAccessible> accessible = Accessible())
            computed = MSAAServices().GetRoleText(childId_, accessible.Get());
    });
    // Not kept: a later call reads it once the element's thread takes the step.
    if (!ran) return computed;
    // A null field means "not computed yet", so a missing role text is turned into an empty string
    // to stop it being asked for again on each call.
    if (!computed) computed = UniqueBstr::From(L"");
    CsLock hold(this->ObjectLock());
    if (!roleText_) roleText_ = std::move(computed);
    return UniqueBstr::From(roleText_.View());
}

// Joins item name and role text with a comma, so "Main" and "window" give "Main,window". The name
// comes through the virtual get_Name, so a derived class's own version is the one used.
template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::SimpleMoniker(BSTR* moniker)
{
    return BaseKF::ComMethod(BaseKF::Out(moniker), [&] {
        UniqueBstr name;
        ZP_RETURN_IF_FAILED(this->get_Name(name.Put()));
        *moniker = UniqueBstr::From(name.Str() + L"," + RoleText().Str()).Release();
        return S_OK;
    });
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetChildID(LONG* childId)
{
    return BaseKF::ComMethod(BaseKF::Out(childId), [&] {
        *childId = childId_;
        return S_OK;
    });
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetAccessible(IAccessible** accessible)
{
    // E_INVALIDARG for a null out pointer, as the object model's contract says.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(accessible), [&] {
        // Fetched on the element's thread and handed over: fetching it here would wait for that
        // thread without a bound.
        const DWORD receiver = GetCurrentThreadId();
        BaseKF::CInterfaceHandOff handed;
        if (!OnElementThread([&] { handed = BaseKF::CInterfaceHandOff(Accessible().Get(), IID_IAccessible, receiver); }))
            return RPC_E_TIMEOUT;
        *accessible = handed.Take<IAccessible>().Detach();
        return S_OK;
    });
}

template <class Face>
ComPtr<IzpMSAAObject> CzpMSAACustomObject<Face>::ElementAtPoint(POINT point)
{
    // The search runs where the element's calls run; the object it finds is free-threaded.
    ComPtr<IzpMSAAObject> found;
    // Module and windows are read up front, so the step works with fixed values and does not take
    // the lock for them. If the step does not run, the result stays null, the same answer as for a
    // point that hits nothing.
    const ComPtr<IzpModule> module = HeldModule();
    const HWND pivot = reinterpret_cast<HWND>(this->GetPivotWindow());
    const HWND window = ElementWindow();
    RunForWindow(window, [&] {
        if (const ComPtr<IAccessible> accessible = Accessible())
            found = FindLegacyObjectAt(module.Get(), accessible.Get(), pivot, window, point);
    });
    return found;
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetObjectFromPoint(LONG x, LONG y, IzpMSAAObject** found)
{
    return BaseKF::ComMethod(BaseKF::Out(found), [&] {
        *found = ElementAtPoint(POINT{x, y}).Detach();
        return S_OK;
    });
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetObjectGeneration(IzpMSAAObjectGeneration** generation)
{
    return BaseKF::ComMethod(BaseKF::Out(generation), [&] {
        // Needs no lock because the field is written only during initialisation.
        generation_.CopyTo(generation);
        return S_OK;
    });
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetInternalObject(IUnknown** internal)
{
    return BaseKF::ComMethod(BaseKF::Out(internal), [&] {
        const ComPtr<IzpModule> module = HeldModule();
        if (module) module->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(internal));
        return S_OK;
    });
}

// Moves the fields out under the lock and lets go of them afterwards. Calls already in flight hold
// their own copy of the element handle and can finish. The module stays, so Module still answers
// until Dispose.
template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::ObjectDestroyed()
{
    ElementHandle element;
    ComPtr<IDispatch> instance;
    {
        CsLock hold(this->ObjectLock());
        element = std::move(element_);
        instance = std::move(instance_);
    }
    BaseKF::ReleaseAndDispose(instance);
    return S_OK;
}

// Looks only at the name already stored and does not compute one. An object created without a name
// answers false until get_Name has filled it.
template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::HasIdentifier(VARIANT_BOOL* hasIdentifier)
{
    // E_INVALIDARG for a null out pointer, as the object model's contract says.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(hasIdentifier), [&] {
        CsLock hold(this->ObjectLock());
        *hasIdentifier = itemName_.Length() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetCallTypeName(BSTR* callTypeName)
{
    return FixedText(kCallTypeName, callTypeName);
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetCallFlag(VARIANT_BOOL* flag)
{
    // E_INVALIDARG for a null out pointer, as the object model's contract says.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(flag), [] { return S_OK; });
}

// The one parameter is the item name; GetParameterName gives the same text for whatever index it
// is asked, so raising this count means changing that method too.
template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetParameterCount(LONG* count)
{
    // E_INVALIDARG for a null out pointer, as the object model's contract says.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(count), [&] {
        *count = 1;
        return S_OK;
    });
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetParameterName(LONG, BSTR* parameterName)
{
    return FixedText(kParameterName, parameterName);
}

// Like HasIdentifier, it reads the stored name without computing it, so the result is a null
// string with S_OK when nothing is stored.
template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetMethodName(BSTR* methodName)
{
    return BaseKF::ComMethod(BaseKF::Out(methodName), [&] {
        CsLock hold(this->ObjectLock());
        return CopyOut(itemName_.Get(), methodName);
    });
}

template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::GetObjectTypeName(BSTR* objectTypeName)
{
    return BaseKF::ComMethod(BaseKF::Out(objectTypeName), [&] {
        *objectTypeName = RoleText().Release();
        return S_OK;
    });
}

// Fields are emptied under the lock and released outside it, so a second call, such as the one
// from FinalRelease, finds nothing left to let go. The element reference is left alone here.
template <class Face>
STDMETHODIMP CzpMSAACustomObject<Face>::Dispose()
{
    ComPtr<IzpModule> module;
    ComPtr<IDispatch> instance;
    {
        CsLock hold(this->ObjectLock());
        module = std::move(module_);
        instance = std::move(instance_);
    }
    module.Reset();
    BaseKF::ReleaseAndDispose(instance);
    return S_OK;
}

template <class Face>
void CzpMSAACustomObject<Face>::FinalRelease()
{
    Dispose();
    CkfFreeMarshaledAutoIntfObject::FinalRelease();
}

// Null when the element is already gone, which get_Instance passes on as a null instance with
// S_OK.
template <class Face>
ComPtr<IDispatch> CzpMSAACustomObject<Face>::SynchronizedWrapper()
{
    const ElementHandle element = Element();
    if (!element) return nullptr;
    const HWND pivot = reinterpret_cast<HWND>(this->GetPivotWindow());
    // The wrapper calls its element on the thread it runs on, so it is made where its calls
    // will run, with the element valid there.
    ComPtr<IzpAccessible> wrapper;
    const auto make = [&] {
        const ComPtr<IAccessible> accessible = element->GetAccessible();
        BaseKF::ThrowIfFailed(
            CreateAccessibleWrapper(accessible.Get(), childId_, moniker_.Get(), pivot, wrapper.Put()));
    };
    const HWND window = ElementWindow();
    // Without a window there is no thread to send calls to, so the wrapper is made here and
    // returned as it is, with no synchronising layer.
    if (!window) {
        make();
        return wrapper.template As<IDispatch>();
    }
    if (!BaseKF::RunStepOnWindowThread(window, make)) BaseKF::ThrowHResult(RPC_E_TIMEOUT);
    ComPtr<IDispatch> synchronized;
    // The bare wrapper must not be returned from this branch: it would call the element on
    // whichever thread the script uses, instead of the window's.
    BaseKF::ThrowIfFailed(
        BaseKF::CreateSynchronizedDispatch(wrapper.template As<IDispatch>().Get(), window, synchronized.Put()));
    return synchronized;
}

template <class Face>
ComPtr<IDispatch> CzpMSAACustomObject<Face>::BuildInstance()
{
    return SynchronizedWrapper();
}

// The member bodies live in this source file, so other files can link only against the faces
// instantiated here. A new face needs its own line.
template class CzpMSAACustomObject<IzpMSAAObject>;
template class CzpMSAACustomObject<IzpMSAAObjectWindow>;

// ---- CzpMSAAObjectWindow ------------------------------------------------------------------

void CzpMSAAObjectWindow::InitWindow(IzpModule* module, IAccessible* accessible, HWND window)
{
    const UniqueBstr moniker = MSAAServices().BuildMoniker(CHILDID_SELF, accessible, window);
    // ElementWindow reaches this handle through GetPivotWindow, so it has to be set before any
    // step is run for the object.
    window_ = window;
    InitObject(MSAAObjectInit{nullptr, module, accessible, CHILDID_SELF, moniker.Get()});
}

STDMETHODIMP CzpMSAAObjectWindow::get_Name(BSTR* name)
{
    // E_INVALIDARG for a null out pointer, as the object model's contract says.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(name), [] { return S_OK; });
}

STDMETHODIMP CzpMSAAObjectWindow::get_Instance(IDispatch** instance)
{
    // A destroyed window gives a null instance and S_OK, even if one was built earlier. A null out
    // pointer skips this test and gets its error from the base method.
    if (instance && !IsWindow(window_)) {
        *instance = nullptr;
        return S_OK;
    }
    return CzpMSAACustomObject::get_Instance(instance);
}

STDMETHODIMP CzpMSAAObjectWindow::get_Exists(VARIANT_BOOL* exists)
{
    // E_INVALIDARG for a null out pointer, as the object model's contract says.
    return BaseKF::ComMethodOr(E_INVALIDARG, BaseKF::Out(exists), [&] {
        // Cheap local test that spares a wait on a thread whose window is gone; only a live window
        // goes on to the generation and element checks.
        if (!IsWindow(window_)) return S_OK;
        return CzpMSAACustomObject::get_Exists(exists);
    });
}

STDMETHODIMP CzpMSAAObjectWindow::get_Id(LONG* id)
{
    return BaseKF::ComMethod(BaseKF::Out(id), [&] {
        *id = static_cast<LONG>(reinterpret_cast<LONG_PTR>(window_));
        return S_OK;
    });
}

STDMETHODIMP CzpMSAAObjectWindow::GetObjectFromPoint(LONG x, LONG y, IzpMSAAObject** found)
{
    return BaseKF::ComMethod(BaseKF::Out(found), [&] {
        const POINT point{x, y};
        RECT bounds{};
        // Both use screen coordinates. The right and bottom edges are outside: with left 100 and
        // right 300, x = 299 can hit and x = 300 cannot. A miss, or a window that is gone, ends as
        // S_OK with nothing found.
        if (!GetWindowRect(window_, &bounds) || !PtInRect(&bounds, point)) return S_OK;
        // Zeroed so that a failed class query leaves an empty name, which matches no player and
        // falls through to the ordinary search. Window class names are at most 256 characters, so
        // they fit.
        char className[260] = {};
        GetClassNameA(window_, className, 260);
        if (lstrcmpiA(className, kFlashPlayerClass) == 0) {
            // A Flash player draws its own controls: the engine's own objects of it know them.
            IUnknown* self = static_cast<IzpMSAAObjectWindow*>(this);
            const ComPtr<IDispatch> hit = zpOpenAppHook::FindEngineObjectAt(self, point);
            *found = hit ? hit.As<IzpMSAAObject>().Detach() : nullptr;
            return S_OK;
        }
        *found = ElementAtPoint(point).Detach();
        return S_OK;
    });
}

LONG_PTR STDMETHODCALLTYPE CzpMSAAObjectWindow::GetPivotWindow() { return reinterpret_cast<LONG_PTR>(window_); }

LONG_PTR STDMETHODCALLTYPE CzpMSAAObjectWindow::GetHandle() { return reinterpret_cast<LONG_PTR>(window_); }

// Called by the base's Instance, outside the lock. A failure after the wrapper is made throws, so
// a half-assembled mixer is never kept as the instance.
ComPtr<IDispatch> CzpMSAAObjectWindow::BuildInstance()
{
    const ComPtr<IDispatch> wrapper = SynchronizedWrapper();
    if (!wrapper) return nullptr;
    ComPtr<IzpMSAADisp> views;
    BaseKF::ThrowIfFailed(CreateWindowSpecificAccessibles(window_, views.Put()));
    const auto mixer = BaseKF::MakeObject<BaseKF::CkfDirectDispatchMixer>();
    // The wrapper's members are described by the process's own type information, not by what
    // its synchronised face would fetch on the window's thread: a name lookup then never
    // waits for that thread (only the calls themselves go there, bounded).
    ComPtr<ITypeInfo> accessibleInfo;
    BaseKF::ThrowIfFailed(zpOpenAppHook::GetTypeInfoOfIID(__uuidof(IzpAccessible), accessibleInfo.Put()));
    BaseKF::ThrowIfFailed(mixer->AddTypeInfo(wrapper.Get(), accessibleInfo.Get()));
    BaseKF::ThrowIfFailed(mixer->SetObjects({views.Get()}));
    ComPtr<IDispatch> instance;
    // The returned reference keeps the mixer alive after the local one goes.
    BaseKF::ThrowIfFailed(mixer->QueryInterface(IID_IDispatch, instance.PutVoid()));
    return instance;
}

// The object is handed out only after InitWindow has finished, which lets its identity fields be
// read later without a lock.
ComPtr<IzpMSAAObjectWindow> CreateLegacyWindowObject(IzpModule* module, HWND window)
{
    const ComPtr<IAccessible> accessible = MSAAServices().WindowAccessible(window);
    if (!accessible) return nullptr;
    const auto object = BaseKF::MakeObject<CzpMSAAObjectWindow>();
    object->InitWindow(module, accessible.Get(), window);
    return object.As<IzpMSAAObjectWindow>();
}

}  // namespace zpMSAAHook
