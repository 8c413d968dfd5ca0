/*
 * Fills its tables as objects are added and answers calls from them. Adding runs from SetObjects
 * or AddDispatch through an object's type descriptions into AddTypeInfoOf, which also walks the
 * base interfaces and hands the named members to RecordMember. A call then takes two steps:
 * GetIDsOfNames turns names into DISPIDs, and Invoke looks up the DISPID's owner and forwards to
 * it. Lists and owners are copied under ObjectLock() and used after it is left, because a foreign
 * call may block or come back into the mixer.
 */
#include "base/objects/direct_dispatch_mixer.h"

#include <utility>

#include "base/automation.h"
#include "base/objects/release_and_dispose.h"

namespace BaseKF {
namespace {

constexpr DISPID kUnknownName = static_cast<DISPID>(DISP_E_UNKNOWNNAME);

// Gives the TYPEATTR back to the ITypeInfo it came from. info_ is not counted, so the description
// must outlive this object; Get() needs a successful Result(), as it dereferences attributes_.
class TypeAttributes {
public:
    explicit TypeAttributes(ITypeInfo* info) : info_(info) { hr_ = info->GetTypeAttr(&attributes_); }
    ~TypeAttributes()
    {
        if (attributes_) info_->ReleaseTypeAttr(attributes_);
    }
    TypeAttributes(const TypeAttributes&) = delete;
    TypeAttributes& operator=(const TypeAttributes&) = delete;

    HRESULT Result() const { return hr_; }
    const TYPEATTR& Get() const { return *attributes_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attributes_ = nullptr;
    HRESULT hr_;
};

UniqueBstr NameOf(ITypeInfo* info, MEMBERID id)
{
    UniqueBstr name;
    if (FAILED(info->GetDocumentation(id, name.Put(), nullptr, nullptr, nullptr))) name.Reset();
    return name;
}

}  // namespace

HRESULT CkfDirectDispatchMixer::SetObjects(const std::vector<IUnknown*>& objects) noexcept
{
    return ComBoundary([&] {
        std::vector<ComPtr<IUnknown>> answering;
        for (IUnknown* object : objects) {
            ComPtr<IDispatch> dispatch;
            if (object && SUCCEEDED(object->QueryInterface(IID_IDispatch, dispatch.PutVoid())) && dispatch)
                answering.emplace_back(object);
        }
        {
            CsLock lock(ObjectLock());
            // Released once the lock is left.
            answering.swap(objects_);
        }
        // Results are ignored: an object without readable type information stays in objects_,
        // where Borrow and the second pass of GetIDsOfNames still reach it.
        for (const auto& object : Objects()) AddDispatch(object.Get());
        return S_OK;
    });
}

// Records routes only. An object added here directly does not enter objects_, so Borrow does not
// ask it and Dispose drops the reference without disposing of it.
STDMETHODIMP CkfDirectDispatchMixer::AddDispatch(IUnknown* object)
{
    return ComBoundary([&] {
        ComPtr<IDispatch> dispatch;
        if (!object || FAILED(object->QueryInterface(IID_IDispatch, dispatch.PutVoid())) || !dispatch) return E_INVALIDARG;
        UINT count = 0;
        if (FAILED(dispatch->GetTypeInfoCount(&count))) return E_FAIL;
        for (UINT i = 0; i < count; ++i) {
            ComPtr<ITypeInfo> info;
            if (SUCCEEDED(dispatch->GetTypeInfo(i, 0, info.Put())) && info) AddTypeInfoOf(object, info.Get());
        }
        return S_OK;
    });
}

STDMETHODIMP CkfDirectDispatchMixer::AddTypeInfo(IUnknown* object, IUnknown* typeInfo)
{
    return ComBoundary([&] {
        ComPtr<ITypeInfo> info;
        if (!object || !typeInfo || FAILED(typeInfo->QueryInterface(IID_ITypeInfo, info.PutVoid())) || !info)
            return E_INVALIDARG;
        return AddTypeInfoOf(object, info.Get());
    });
}

namespace {

// The named members of one type description, functions first, then variables; descriptions
// that cannot be read are skipped.
template <class Member>
std::vector<Member> MembersOf(ITypeInfo* info, const TYPEATTR& attributes)
{
    std::vector<Member> members;
    auto add = [&](MEMBERID id) {
        if (auto name = NameOf(info, id)) members.push_back(Member{name.Str(), id});
    };
    for (UINT i = 0; i < attributes.cFuncs; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(i, &function)) || !function) continue;
        // The id is copied first, since the description is gone once released.
        const MEMBERID id = function->memid;
        info->ReleaseFuncDesc(function);
        add(id);
    }
    for (UINT i = 0; i < attributes.cVars; ++i) {
        VARDESC* variable = nullptr;
        if (FAILED(info->GetVarDesc(i, &variable)) || !variable) continue;
        const MEMBERID id = variable->memid;
        info->ReleaseVarDesc(variable);
        add(id);
    }
    return members;
}

}  // namespace

// Everything that can fail for this description is read before the lock is taken, so a failure up
// to there leaves the tables untouched. One wrapper is stored per description, bases included, so
// an index into typeInfos_ is not an index of objects.
HRESULT CkfDirectDispatchMixer::AddTypeInfoOf(IUnknown* object, ITypeInfo* info)
{
    TypeAttributes attributes(info);
    ZP_RETURN_IF_FAILED(attributes.Result());
    ComPtr<IUnknown> wrapper;
    ZP_RETURN_IF_FAILED(MakeGlobalObject(info, wrapper.Put()));
    const auto members = MembersOf<Member>(info, attributes.Get());
    {
        CsLock lock(ObjectLock());
        typeInfos_.push_back(std::move(wrapper));
        for (const Member& member : members) RecordMember(member.name, member.id, object);
    }

    // Base interfaces, down to IDispatch and IUnknown.
    for (UINT i = 0; i < attributes.Get().cImplTypes; ++i) {
        INT flags = 0;
        if (FAILED(info->GetImplTypeFlags(i, &flags)) || flags == IMPLTYPEFLAG_FRESTRICTED) continue;
        HREFTYPE reference = 0;
        ComPtr<ITypeInfo> base;
        if (FAILED(info->GetRefTypeOfImplType(i, &reference)) || FAILED(info->GetRefTypeInfo(reference, base.Put())) || !base)
            continue;
        // The base's members route to the same object. They are recorded after the derived ones,
        // so a derived name keeps its plain form on a collision. A base that fails costs only its
        // own branch, hence the ignored result.
        AddTypeInfoOf(object, base.Get());
    }
    return S_OK;
}

// With "Open" known as 3, a member "Open" with DISPID 7 is tried as "Open7" and stored under that
// name. If "Open7" already meant 12, the next try would be "Open77". The loop ends because the
// name grows with each try and the map is finite.
void CkfDirectDispatchMixer::RecordMember(std::wstring name, DISPID id, IUnknown* object)
{
    for (;;) {
        const auto known = memberNames_.find(name);
        if (known == memberNames_.end()) break;
        // Ends repeats, such as the get and put descriptions of one property, which share name and
        // DISPID; the route stays as it is.
        if (known->second == id) return;
        // The name is taken by another DISPID: this member is reachable as name + DISPID.
        name += std::to_wstring(id);
    }
    // Overwrites an earlier owner: if one object recorded "A" as 5 and another now records "B" as
    // 5, both names lead to the second object.
    memberOwners_[id] = ComPtr<IUnknown>(object);
    memberNames_.emplace(std::move(name), id);
}

std::vector<ComPtr<IUnknown>> CkfDirectDispatchMixer::TypeInfos()
{
    CsLock lock(ObjectLock());
    return typeInfos_;
}

std::vector<ComPtr<IUnknown>> CkfDirectDispatchMixer::Objects()
{
    CsLock lock(ObjectLock());
    return objects_;
}

STDMETHODIMP CkfDirectDispatchMixer::GetTypeInfoCount(UINT* count)
{
    // IDispatch's type-information members answer E_INVALIDARG for a null out pointer here.
    return ComMethodOr(E_INVALIDARG, Out(count), [&] {
        CsLock lock(ObjectLock());
        *count = static_cast<UINT>(typeInfos_.size());
        return S_OK;
    });
}

STDMETHODIMP CkfDirectDispatchMixer::GetTypeInfo(UINT index, LCID, ITypeInfo** out)
{
    return ComMethodOr(E_INVALIDARG, Out(out), [&] {
        const auto infos = TypeInfos();
        // Checked against this copy, since Dispose may have emptied the list after the caller
        // asked for the count.
        if (index >= infos.size()) return E_INVALIDARG;
        return infos[index]->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(out));
    });
}

bool CkfDirectDispatchMixer::ResolveInTypeInfo(LPOLESTR name, DISPID* id)
{
    for (const auto& wrapper : TypeInfos()) {
        ComPtr<ITypeInfo> info;
        if (FAILED(wrapper->QueryInterface(IID_ITypeInfo, info.PutVoid())) || !info) continue;
        // Descriptions are asked in the order added, so the first that knows the name decides its
        // DISPID.
        if (DispGetIDsOfNames(info.Get(), &name, 1, id) == S_OK) return true;
    }
    *id = kUnknownName;
    return false;
}

bool CkfDirectDispatchMixer::ResolveRecorded(LPOLESTR name, DISPID* id)
{
    CsLock lock(ObjectLock());
    const auto recorded = memberNames_.find(name);
    // A name whose member has no route (after Dispose) would resolve to nothing callable.
    if (recorded != memberNames_.end() && memberOwners_.count(recorded->second)) {
        *id = recorded->second;
        return true;
    }
    *id = kUnknownName;
    return false;
}

bool CkfDirectDispatchMixer::ResolveInObjects(REFIID iid, LPOLESTR name, LCID locale, DISPID* id)
{
    for (const auto& object : Objects()) {
        auto dispatch = object.As<IDispatch>();
        if (dispatch && dispatch->GetIDsOfNames(iid, &name, 1, locale, id) == S_OK) return true;
    }
    *id = kUnknownName;
    return false;
}

STDMETHODIMP CkfDirectDispatchMixer::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids)
{
    if (count && (!names || !ids)) return E_INVALIDARG;
    return ComBoundary([&] {
        // Each name is a member name of its own; none is a parameter name of the first. The
        // type information answers first, as the objects declare their members; only the
        // suffixed names of colliding members are known to the recorded names alone.
        bool resolved = true;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = kUnknownName;
            // "resolved" stands last so that a name is still looked up after an earlier one
            // failed.
            resolved = (ResolveInTypeInfo(names[i], &ids[i]) || ResolveRecorded(names[i], &ids[i])) && resolved;
        }
        if (resolved) return S_OK;
        // The second pass starts afresh, even for names already resolved: if the first of two
        // names got 5 and the second nothing, both are now asked of the objects. The ids of one
        // answer thus come from a single pass.
        resolved = true;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = kUnknownName;
            resolved = ResolveInObjects(iid, names[i], locale, &ids[i]) && resolved;
        }
        return resolved ? S_OK : DISP_E_UNKNOWNNAME;
    });
}

STDMETHODIMP CkfDirectDispatchMixer::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                            VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    ComPtr<IUnknown> owner;
    {
        CsLock lock(ObjectLock());
        const auto found = memberOwners_.find(id);
        if (found == memberOwners_.end()) return DISP_E_MEMBERNOTFOUND;
        // This reference keeps the owner alive during the call if Dispose runs meanwhile.
        owner = found->second;
    }
    if (auto dispatch = owner.As<IDispatch>())
        return dispatch->Invoke(id, iid, locale, flags, params, result, exception, argumentError);
    // Reached when the owner does not answer IDispatch, which AddTypeInfo does not require of its
    // object.
    return ComBoundary([&] {
        for (const auto& object : Objects()) {
            auto dispatch = object.As<IDispatch>();
            if (!dispatch) continue;
            const HRESULT hr = dispatch->Invoke(id, iid, locale, flags, params, result, exception, argumentError);
            // Any other result, failures included, ends the search, so a member that ran and
            // failed is not run again on another object.
            if (hr != DISP_E_MEMBERNOTFOUND) return hr;
        }
        return DISP_E_MEMBERNOTFOUND;
    });
}

STDMETHODIMP CkfDirectDispatchMixer::Dispose()
{
    // Declared outside the lock's scope so that the last references are dropped after it is left.
    // A second Dispose swaps out empty tables and does nothing more.
    std::map<DISPID, ComPtr<IUnknown>> owners;
    std::vector<ComPtr<IUnknown>> infos;
    std::vector<ComPtr<IUnknown>> objects;
    {
        CsLock lock(ObjectLock());
        owners.swap(memberOwners_);
        infos.swap(typeInfos_);
        objects.swap(objects_);
    }
    for (auto& object : objects) ReleaseAndDispose(object);
    return S_OK;
}

HRESULT CkfDirectDispatchMixer::Borrow(REFIID iid, void** out)
{
    // The first object in SetObjects order that answers wins, and the caller gets that object's
    // own interface.
    for (const auto& object : Objects()) {
        if (object->QueryInterface(iid, out) == S_OK) return S_OK;
    }
    return E_NOINTERFACE;
}

}  // namespace BaseKF
