/*
 * Maps an MSAA role to one engine interface and builds an object that can describe that
 * interface's members. CreateBogusInstance looks the role up in a fixed table, asks the
 * type-library registry for the description and gives a new CBogusInstance a list with one entry
 * or none. The object's type-information methods answer from that list alone.
 */
#include "dispatch/bogus_instance.h"

#include <oleacc.h>

#include "dispatch/type_library_registry.h"
#include "zpOpenAppServices.h"

namespace zpOpenAppHook {
namespace {

struct RoleInterface {
    LONG role;
    const IID* iid;
};

// Menu items and radio buttons share one interface. A role that is not listed still gets an
// object, whose type-information count is 0.
const RoleInterface kRoleInterfaces[] = {
    {ROLE_SYSTEM_MENUITEM, &IID_IzpGenericClickItem},
    {ROLE_SYSTEM_RADIOBUTTON, &IID_IzpGenericClickItem},
    {ROLE_SYSTEM_CHECKBUTTON, &IID_IzpGenericCheckBox},
    {ROLE_SYSTEM_LIST, &IID_IzpGenericList},
    {ROLE_SYSTEM_COMBOBOX, &IID_IzpGenericCombobox},
    {ROLE_SYSTEM_PAGETABLIST, &IID_IzpGenericTabList},
};

}  // namespace

STDMETHODIMP CBogusInstance::GetTypeInfoCount(UINT* count)
{
    return BaseKF::ComMethod(BaseKF::Out(count), [&] {
        *count = static_cast<UINT>(typeInfos_.size());
        return S_OK;
    });
}

STDMETHODIMP CBogusInstance::GetTypeInfo(UINT index, LCID, ITypeInfo** out)
{
    return BaseKF::ComMethod(BaseKF::Out(out), [&] {
        if (index >= typeInfos_.size()) return E_INVALIDARG;
        typeInfos_[index].CopyTo(out);
        return S_OK;
    });
}

const IID* BogusInstanceInterfaceOfRole(LONG role) noexcept
{
    for (const RoleInterface& entry : kRoleInterfaces) {
        if (entry.role == role) return entry.iid;
    }
    return nullptr;
}

HRESULT CreateBogusInstance(LONG role, IDispatch** out) noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(out), [&] {
        std::vector<BaseKF::ComPtr<ITypeInfo>> typeInfos;
        if (const IID* iid = BogusInstanceInterfaceOfRole(role)) {
            BaseKF::ComPtr<ITypeInfo> info;
            // A failed lookup is not passed on: the list stays empty, and GetTypeInfo then refuses
            // index 0 as well.
            if (SUCCEEDED(GetTypeInfoOfIID(*iid, info.Put()))) typeInfos.push_back(std::move(info));
        }
        auto instance = BaseKF::MakeObject<CBogusInstance>();
        instance->SetTypeInfos(std::move(typeInfos));
        return instance->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    });
}

}  // namespace zpOpenAppHook
