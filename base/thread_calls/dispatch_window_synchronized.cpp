#include "base/thread_calls/dispatch_window_synchronized.h"

#include <objbase.h>

#include <utility>

#include "base/automation.h"
#include "base/objects/global_object.h"
#include "base/objects/release_and_dispose.h"
#include "base/seh_guard.h"
#include "base/thread_calls/window_thread_call.h"

namespace BaseKF {
namespace {

// A deep copy of a call's parameters for the window thread: every argument copied (by-reference
// arguments keep pointing to the caller's values), the named-argument identifiers copied.
class ArgumentCopy {
public:
    // The arguments are cleared when the copy goes, also when it stops half-way.
    explicit ArgumentCopy(const DISPPARAMS* source) : arguments_(CheckedArgumentCount(source))
    {
        if (!source) return;
        for (UINT i = 0; i < source->cArgs; ++i) ThrowIfFailed(VariantCopy(&arguments_[i], &source->rgvarg[i]));
        named_.assign(source->rgdispidNamedArgs, source->rgdispidNamedArgs + source->cNamedArgs);
        params_ = DISPPARAMS{arguments_.Data(), named_.data(), source->cArgs, source->cNamedArgs};
    }
    ArgumentCopy(const ArgumentCopy&) = delete;
    ArgumentCopy& operator=(const ArgumentCopy&) = delete;

    // Interface arguments valid in the caller's apartment become global objects, which the
    // window thread can use.
    void WrapInterfaces()
    {
        for (VARIANT& argument : arguments_) {
            if ((argument.vt != VT_DISPATCH && argument.vt != VT_UNKNOWN) || !argument.punkVal) continue;
            ComPtr<IUnknown> wrapper;
            ThrowIfFailed(MakeGlobalObject(argument.punkVal, wrapper.Put()));
            ScopedVariant replacement;
            if (argument.vt == VT_DISPATCH) {
                ComPtr<IDispatch> dispatch;
                ThrowIfFailed(wrapper.As(IID_IDispatch, reinterpret_cast<void**>(dispatch.Put())));
                replacement = ScopedVariant::AttachInterface(VT_DISPATCH, dispatch.Detach());
            } else {
                replacement = ScopedVariant::AttachInterface(VT_UNKNOWN, wrapper.Detach());
            }
            VariantClear(&argument);
            replacement.MoveTo(&argument);
        }
    }

    DISPPARAMS* Params() noexcept { return &params_; }

private:
    static size_t CheckedArgumentCount(const DISPPARAMS* source)
    {
        if (!source) return 0;
        if ((source->cArgs && !source->rgvarg) || (source->cNamedArgs && !source->rgdispidNamedArgs)) {
            ThrowHResult(E_INVALIDARG);
        }
        return source->cArgs;
    }

    VariantArray arguments_;
    std::vector<DISPID> named_;
    DISPPARAMS params_{};
};

// Runs call() directly on the window thread, else as a window-thread call; RPC_E_TIMEOUT when
// it did not run to its end there.
template <class Call>
HRESULT CallOnWindowThread(bool onWindowThread, HWND window, Call& call)
{
    if (onWindowThread) return call();
    HRESULT hr = E_FAIL;
    auto step = [&] { hr = call(); };
    return RunStepOnWindowThread(window, step) ? hr : RPC_E_TIMEOUT;
}

// QueryInterface of an object that foreign code handed over, under the guard; false when it
// faulted. Only plain data lies between the guard and the call.
bool QueryGuarded(IUnknown* object, REFIID iid, void** out) noexcept
{
    *out = nullptr;
    return Guarded([&] { object->QueryInterface(iid, out); });
}

}  // namespace

void CkfDispatchWindowSynchronized::Attach(IDispatch* object, HWND window)
{
    GUID key{};
    ThrowIfFailed(CoCreateGuid(&key));
    ComPtr<IUnknown> wrapper;
    ThrowIfFailed(MakeGlobalObject(object, wrapper.Put()));
    ComPtr<IDispatch> target = wrapper.As<IDispatch>();
    std::vector<ComPtr<IUnknown>> previousChildren;
    ComPtr<IDispatch> previousTarget;
    CsLock lock(ObjectLock());
    key_ = key;
    previousChildren.swap(children_);
    window_ = window;
    windowThread_ = GetWindowThreadProcessId(window, nullptr);
    previousTarget = std::exchange(target_, std::move(target));
}

ComPtr<IDispatch> CkfDispatchWindowSynchronized::Target() noexcept
{
    CsLock lock(ObjectLock());
    return target_;
}

bool CkfDispatchWindowSynchronized::ReadOwnKey(IUnknown* object, bool* own) const noexcept
{
    IkfKeyItem* keyed = nullptr;
    GUID key{};
    const bool ran = Guarded([&] {
        object->QueryInterface(__uuidof(IkfKeyItem), reinterpret_cast<void**>(&keyed));
        if (keyed) keyed->GetKey(&key);
    });
    const auto held = ComPtr<IkfKeyItem>::Attach(keyed);
    *own = ran && held && key == key_;
    return ran;
}

void CkfDispatchWindowSynchronized::KeepChild(IUnknown* child)
{
    CsLock lock(ObjectLock());
    children_.emplace_back(child);
}

bool CkfDispatchWindowSynchronized::HandBack(VARIANT& value) noexcept
{
    const VARTYPE type = value.vt;
    if ((type != VT_DISPATCH && type != VT_UNKNOWN) || !value.punkVal) return true;
    // The value's reference is held here; the value stays empty until its replacement is in
    // place, and whatever faults below leaves it so. The object's own calls are guarded one by
    // one, so that a fault does not jump over the references held here.
    const auto object = ComPtr<IUnknown>::Attach(std::exchange(value.punkVal, nullptr));
    value.vt = VT_EMPTY;
    try {
        if (type == VT_DISPATCH) {
            IDispatch* dispatch = nullptr;
            if (!QueryGuarded(object.Get(), IID_IDispatch, reinterpret_cast<void**>(&dispatch))) return false;
            if (!ComPtr<IDispatch>::Attach(dispatch)) {
                value.vt = VT_NULL;
                return true;
            }
        }
        bool own = false;
        if (!ReadOwnKey(object.Get(), &own)) return false;
        ComPtr<IUnknown> handed = object;
        if (!own) {
            if (type == VT_DISPATCH) {
                ComPtr<IDispatch> wrapper;
                auto* asDispatch = static_cast<IDispatch*>(object.Get());
                ThrowIfFailed(CreateSynchronizedDispatch(asDispatch, window_, wrapper.Put()));
                handed = ComPtr<IUnknown>::Attach(wrapper.Detach());
            } else {
                ThrowIfFailed(MakeGlobalObject(object.Get(), handed.Put()));
            }
            // An object that synchronises itself, or is a global object already, comes back as
            // it is and is not ours to dispose.
            if (!SameObject(handed.Get(), object.Get())) KeepChild(handed.Get());
        }
        ScopedVariant::AttachInterface(type, handed.Detach()).MoveTo(&value);
    } catch (...) {
        // A pointer valid only in the window thread's apartment must not reach the caller.
    }
    return true;
}

HRESULT CkfDispatchWindowSynchronized::Borrow(REFIID iid, void** out)
{
    auto target = Target();
    if (!target) return E_NOINTERFACE;
    return target->QueryInterface(iid, out);
}

// This wrapper answers E_INVALIDARG for a null out pointer (its type information calls alike).
STDMETHODIMP CkfDispatchWindowSynchronized::GetTypeInfoCount(UINT* count)
{
    return ComMethodOr(E_INVALIDARG, Out(count), [&] {
        auto target = Target();
        if (!target) return E_FAIL;
        IDispatch* dispatch = target.Get();
        auto call = [&] { return dispatch->GetTypeInfoCount(count); };
        return CallOnWindowThread(OnWindowThread(), window_, call);
    });
}

// A null out pointer answers E_INVALIDARG, as GetTypeInfoCount does.
STDMETHODIMP CkfDispatchWindowSynchronized::GetTypeInfo(UINT index, LCID locale, ITypeInfo** out)
{
    return ComMethodOr(E_INVALIDARG, Out(out), [&] {
        auto target = Target();
        if (!target) return E_FAIL;
        IDispatch* dispatch = target.Get();
        if (OnWindowThread()) return dispatch->GetTypeInfo(index, locale, out);
        // The type information crosses as a global object, fetched anew for this apartment.
        IUnknown* wrapper = nullptr;
        auto call = [&] {
            ITypeInfo* info = nullptr;
            HRESULT hr = dispatch->GetTypeInfo(index, locale, &info);
            if (SUCCEEDED(hr) && info) {
                hr = MakeGlobalObject(info, &wrapper);
                info->Release();
            }
            return hr;
        };
        HRESULT hr = CallOnWindowThread(false, window_, call);
        auto held = ComPtr<IUnknown>::Attach(wrapper);
        if (SUCCEEDED(hr) && held) hr = held->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(out));
        return hr;
    });
}

STDMETHODIMP CkfDispatchWindowSynchronized::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                                          DISPID* ids)
{
    return ComBoundary([&] {
        auto target = Target();
        if (!target) return E_FAIL;
        IDispatch* dispatch = target.Get();
        auto call = [&] { return dispatch->GetIDsOfNames(iid, names, count, locale, ids); };
        return CallOnWindowThread(OnWindowThread(), window_, call);
    });
}

STDMETHODIMP CkfDispatchWindowSynchronized::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                                   UINT* argumentError)
{
    return ComBoundary([&] {
        auto target = Target();
        if (!target) return E_FAIL;
        if (OnWindowThread()) return target->Invoke(id, iid, locale, flags, params, result, exception, argumentError);
        ArgumentCopy copy(params);
        copy.WrapInterfaces();
        IDispatch* dispatch = target.Get();
        DISPPARAMS* copied = copy.Params();
        bool handedBack = true;
        // The step owns nothing with a destructor across the target's call.
        auto call = [&] {
            const HRESULT hr = dispatch->Invoke(id, iid, locale, flags, copied, result, exception, argumentError);
            if (result) handedBack = HandBack(*result);
            return hr;
        };
        const HRESULT hr = CallOnWindowThread(false, window_, call);
        // A fault in the hand-back counts as a fault of the step.
        return handedBack ? hr : RPC_E_TIMEOUT;
    });
}

void CkfDispatchWindowSynchronized::GetKey(GUID* key)
{
    if (key) *key = key_;
}

STDMETHODIMP CkfDispatchWindowSynchronized::Dispose()
{
    std::vector<ComPtr<IUnknown>> children;
    ComPtr<IDispatch> target;
    {
        CsLock lock(ObjectLock());
        children.swap(children_);
        target = std::move(target_);
    }
    for (auto& child : children) ReleaseAndDispose(child);
    ReleaseAndDispose(target);
    return S_OK;
}

HRESULT CreateSynchronizedDispatch(IDispatch* object, HWND window, IDispatch** out) noexcept
{
    if (!object) return E_INVALIDARG;
    // Null arguments of the creation answer E_INVALIDARG alike.
    return ComMethodOr(E_INVALIDARG, Out(out), [&] {
        IkfWindowSynchronized* marker = nullptr;
        if (!QueryGuarded(object, __uuidof(IkfWindowSynchronized), reinterpret_cast<void**>(&marker))) return E_FAIL;
        if (ComPtr<IkfWindowSynchronized>::Attach(marker)) {
            object->AddRef();
            *out = object;
            return S_OK;
        }
        ComObject<CkfDispatchWindowSynchronized>* created = nullptr;
        ZP_RETURN_IF_FAILED(CreateInstance<CkfDispatchWindowSynchronized>(&created));
        ComPtr<ComObject<CkfDispatchWindowSynchronized>> wrapper(created);
        wrapper->Attach(object, window);
        return wrapper->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    });
}

}  // namespace BaseKF
