/*
 * Wraps an object behind a registration cookie and fetches it again for each use instead of
 * keeping a direct pointer. MakeGlobalObject chooses the wrapper: CkfGlobalDispatch, which
 * forwards the IDispatch calls under a fault guard, or the plain CkfGlobalObject, which only
 * passes on interface queries through Borrow. Wrap must have succeeded before either has an object
 * to fetch.
 */
#include "base/objects/global_object.h"

#include "base/seh_guard.h"

namespace BaseKF {

HRESULT CkfGlobalObject::FinalConstruct()
{
    ZP_RETURN_IF_FAILED(CkfInterfacedObject::FinalConstruct());
    // Aggregated with the wrapper as controlling unknown; if it cannot be made, construction
    // fails.
    return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), marshaler_.Put());
}

void CkfGlobalObject::FinalRelease()
{
    cookie_.Reset();
    marshaler_.Reset();
    CkfInterfacedObject::FinalRelease();
}

void CkfGlobalObject::GetKey(GUID* key)
{
    if (key) *key = GUID{};
}

HRESULT CkfGlobalObject::Wrap(IUnknown* object) noexcept
{
    // The old registration goes first, so a failed Wrap leaves the wrapper without its former
    // object.
    cookie_.Reset();
    return GitRegister(object, IID_IUnknown, cookie_.Put());
}

HRESULT CkfGlobalObject::Borrow(REFIID iid, void** out)
{
    auto object = Fetch();
    if (!object) return E_NOINTERFACE;
    return object->QueryInterface(iid, out);
}

ComPtr<IDispatch> CkfGlobalDispatch::FetchDispatch() const noexcept
{
    return Fetch().As<IDispatch>();
}

namespace {

// The wrapped object is the engine's: a fault inside it ends the call with E_FAIL here, and
// nothing of ours with a destructor lies between the guard and the call.
template <typename Call>
HRESULT CallWrapped(Call&& call) noexcept
{
    HRESULT hr = E_FAIL;
    if (!Guarded([&] { hr = call(); })) return E_FAIL;
    return hr;
}

}  // namespace

STDMETHODIMP CkfGlobalDispatch::GetTypeInfoCount(UINT* count)
{
    return ComMethod(Out(count), [&] {
        auto fetched = FetchDispatch();
        // The guarded lambda uses a raw pointer; the counted one stays outside the guard and is
        // released normally even after a fault.
        IDispatch* dispatch = fetched.Get();
        // A failure or fault is reported as zero type descriptions with S_OK.
        if (dispatch && FAILED(CallWrapped([&] { return dispatch->GetTypeInfoCount(count); }))) *count = 0;
        return S_OK;
    });
}

STDMETHODIMP CkfGlobalDispatch::GetTypeInfo(UINT index, LCID locale, ITypeInfo** out)
{
    // Cleared before the fetch, so the early return also leaves null.
    if (out) *out = nullptr;
    auto fetched = FetchDispatch();
    if (!fetched) return E_INVALIDARG;
    IDispatch* dispatch = fetched.Get();
    const HRESULT hr = CallWrapped([&] { return dispatch->GetTypeInfo(index, locale, out); });
    // What a faulting object left in the out value is not ours to release.
    if (FAILED(hr) && out) *out = nullptr;
    return hr;
}

STDMETHODIMP CkfGlobalDispatch::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids)
{
    auto fetched = FetchDispatch();
    if (!fetched) return DISP_E_MEMBERNOTFOUND;
    IDispatch* dispatch = fetched.Get();
    return CallWrapped([&] { return dispatch->GetIDsOfNames(iid, names, count, locale, ids); });
}

STDMETHODIMP CkfGlobalDispatch::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                       VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    auto fetched = FetchDispatch();
    if (!fetched) return DISP_E_MEMBERNOTFOUND;
    IDispatch* dispatch = fetched.Get();
    return CallWrapped(
        [&] { return dispatch->Invoke(id, iid, locale, flags, params, result, exception, argumentError); });
}

HRESULT MakeGlobalObject(IUnknown* object, IUnknown** out) noexcept
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // Null in gives null out with S_OK; success alone does not promise a wrapper.
    if (!object) return S_OK;
    ComPtr<IkfGlobalObject> global;
    // An object that is already global is returned itself with a new reference, not wrapped twice.
    if (SUCCEEDED(object->QueryInterface(IID_IkfGlobalObject, global.PutVoid())) && global)
        return global->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));

    ComPtr<IDispatch> dispatch;
    // The result is not needed: a null dispatch selects the plain wrapper.
    object->QueryInterface(IID_IDispatch, dispatch.PutVoid());
    ComPtr<IUnknown> wrapper;
    if (dispatch) {
        ComObject<CkfGlobalDispatch>* created = nullptr;
        ZP_RETURN_IF_FAILED(CreateInstance<CkfGlobalDispatch>(&created));
        // Held before Wrap runs, so that the early return on failure releases the new object.
        wrapper = ComPtr<IUnknown>(created->Identity());
        ZP_RETURN_IF_FAILED(created->Wrap(dispatch.Get()));
    } else {
        ComObject<CkfGlobalObject>* created = nullptr;
        ZP_RETURN_IF_FAILED(CreateInstance<CkfGlobalObject>(&created));
        wrapper = ComPtr<IUnknown>(created->Identity());
        ZP_RETURN_IF_FAILED(created->Wrap(object));
    }
    *out = wrapper.Detach();
    return S_OK;
}

}  // namespace BaseKF
