/*
 * Merges several IDispatch sources into one by trying them in the order they were added.
 * GetIDsOfNames and Invoke first consult the name and route caches, then search the sources and
 * remember which one answered, so a later call with that DISPID goes straight there. Sources and
 * type descriptions are held as global interface table cookies and fetched again for each use. The
 * cache lock is taken only around map accesses, since a source may call back or block.
 */
#include "dispatch/dispatch_mixed.h"

#include <dispex.h>

#include "base/objects/never_borrowed.h"
#include "base/seh_guard.h"

namespace zpOpenAppHook {
namespace {

using BaseKF::ComPtr;
using BaseKF::CsLock;

// Interfaces through which COM would marshal or script the mixed object itself.
bool NeverBorrowed(REFIID iid)
{
    // A source's IMarshal would marshal that source alone, and its IDispatchEx would show only its
    // own members, bypassing the merge.
    return iid == IID_IMarshal || iid == IID_IStdMarshalInfo || iid == IID_IExternalConnection ||
           iid == __uuidof(IIdentityUnmarshal) || iid == __uuidof(IDispatchEx);
}

// A source's answer that lets the search go on to the next source.
bool Declined(HRESULT hr)
{
    // Applies to the search only: a routed source that answers E_ACCESSDENIED or E_NOTIMPL has
    // that answer returned to the caller.
    return hr == DISP_E_MEMBERNOTFOUND || hr == E_ACCESSDENIED || hr == E_NOTIMPL;
}

HRESULT InvokeGuarded(IDispatch* source, DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError) noexcept
{
    HRESULT hr = E_FAIL;
    // E_FAIL is not among the declined answers, so a call that Guarded reports as failed ends the
    // search.
    if (!BaseKF::Guarded([&] { hr = source->Invoke(id, iid, locale, flags, params, result, exception, argumentError); }))
        return E_FAIL;
    return hr;
}

}  // namespace

HRESULT CDispatchMixed::AddSource(IDispatch* source) noexcept
{
    if (!source) return E_INVALIDARG;
    return BaseKF::ComBoundary([&] {
        sources_.push_back(BaseKF::GitRegisterUnique(source));
        return S_OK;
    });
}

// Null when the table cannot supply the pointer; the callers then pass over that source.
ComPtr<IDispatch> CDispatchMixed::Source(size_t index) const noexcept
{
    return BaseKF::GitGet<IDispatch>(sources_[index].Get());
}

HRESULT CDispatchMixed::CollectTypeInfo()
{
    if (collected_.load(std::memory_order_acquire)) return S_OK;
    // Gathered into a local list without the lock, because sources are called here. Two threads
    // may both collect; the first to swap wins, and the other's list is dropped after the lock is
    // released, as hold is destroyed before collected.
    Cookies collected;
    for (size_t i = 0; i < sources_.size(); ++i) {
        auto source = Source(i);
        UINT count = 0;
        if (!source || FAILED(source->GetTypeInfoCount(&count))) continue;
        for (UINT index = 0; index < count; ++index) {
            ComPtr<ITypeInfo> info;
            if (FAILED(source->GetTypeInfo(index, 0, info.Put())) || !info) continue;
            // Indices run on across sources: with two descriptions from the first and one from the
            // second, index 2 is the second source's.
            collected.push_back(BaseKF::GitRegisterUnique(info.Get()));
        }
    }
    CsLock hold(collectionLock_);
    if (!collected_.load(std::memory_order_relaxed)) {
        typeInfos_.swap(collected);
        // Stored after the swap, so a thread that sees the flag without the lock also sees the
        // full list.
        collected_.store(true, std::memory_order_release);
    }
    return S_OK;
}

STDMETHODIMP CDispatchMixed::GetTypeInfoCount(UINT* count)
{
    return BaseKF::ComMethod(BaseKF::Out(count), [&] {
        ZP_RETURN_IF_FAILED(CollectTypeInfo());
        *count = static_cast<UINT>(typeInfos_.size());
        return S_OK;
    });
}

STDMETHODIMP CDispatchMixed::GetTypeInfo(UINT index, LCID, ITypeInfo** out)
{
    return BaseKF::ComMethod(BaseKF::Out(out), [&] {
        ZP_RETURN_IF_FAILED(CollectTypeInfo());
        if (index >= typeInfos_.size()) return E_INVALIDARG;
        auto git = BaseKF::GetGlobalInterfaceTable();
        if (!git) return CO_E_NOTINITIALIZED;
        return git->GetInterfaceFromGlobal(typeInfos_[index].Get(), IID_ITypeInfo, reinterpret_cast<void**>(out));
    });
}

STDMETHODIMP CDispatchMixed::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids)
{
    if (!names || !ids || count != 1 || !names[0]) return E_INVALIDARG;
    return BaseKF::ComBoundary([&] {
        std::wstring lower(names[0]);
        if (!lower.empty()) CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
        ids[0] = DISPID_UNKNOWN;
        {
            CsLock hold(ObjectLock());
            const auto cached = nameCache_.find(lower);
            if (cached != nameCache_.end()) {
                ids[0] = cached->second;
                return S_OK;
            }
        }
        for (size_t i = 0; i < sources_.size(); ++i) {
            auto source = Source(i);
            if (!source) continue;
            if (FAILED(source->GetIDsOfNames(iid, names, count, locale, ids))) {
                ids[0] = DISPID_UNKNOWN;
                continue;
            }
            CsLock hold(ObjectLock());
            nameCache_.emplace(lower, ids[0]);
            // emplace keeps a route that is already there; SetRoute overwrites it.
            routes_.emplace(ids[0], i);
            return S_OK;
        }
        return DISP_E_UNKNOWNNAME;
    });
}

void CDispatchMixed::SetRoute(DISPID id, size_t source)
{
    CsLock hold(ObjectLock());
    routes_[id] = source;
}

STDMETHODIMP CDispatchMixed::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                    EXCEPINFO* exception, UINT* argumentError)
{
    return BaseKF::ComBoundary([&] {
        // The source count stands for "no route", as it is never a valid index.
        size_t routed = sources_.size();
        {
            CsLock hold(ObjectLock());
            const auto route = routes_.find(id);
            if (route != routes_.end()) routed = route->second;
        }
        if (routed < sources_.size()) {
            if (auto source = Source(routed)) {
                const HRESULT hr = InvokeGuarded(source.Get(), id, iid, locale, flags, params, result, exception, argumentError);
                if (hr != DISP_E_MEMBERNOTFOUND) return hr;
                CsLock hold(ObjectLock());
                // The stale route goes, and the search below starts again from the first source.
                routes_.erase(id);
            }
        }
        // The default member is read as a property: scripts call it both ways.
        if (id == DISPID_VALUE && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) flags = DISPATCH_PROPERTYGET;
        for (size_t i = 0; i < sources_.size(); ++i) {
            auto source = Source(i);
            if (!source) continue;
            const HRESULT hr = InvokeGuarded(source.Get(), id, iid, locale, flags, params, result, exception, argumentError);
            if (Declined(hr)) continue;
            // Any answer that is not a refusal fixes the route, errors included: if source 0
            // answers E_NOTIMPL and source 1 DISP_E_TYPEMISMATCH, the id is routed to 1 and the
            // mismatch returned.
            SetRoute(id, i);
            return hr;
        }
        return DISP_E_MEMBERNOTFOUND;
    });
}

HRESULT CDispatchMixed::Borrow(REFIID iid, void** out)
{
    if (NeverBorrowed(iid)) return E_NOINTERFACE;
    for (size_t i = 0; i < sources_.size(); ++i) {
        auto source = Source(i);
        if (source && source->QueryInterface(iid, out) == S_OK) return S_OK;
    }
    return E_NOINTERFACE;
}

}  // namespace zpOpenAppHook
