#pragma once
// IzpNameMappingPropertyInformation for tree items: the three properties the engine's name
// mapping reads to recognise an item ("ObjectType", then "Caption", "ControlIndex" or
// "RecordClass" for the identifier, then "ObjectGroupIndex").

#include <windows.h>
#include <oaidl.h>
#include <string_view>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "base/hresult.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

// The name of the identifier property of an item whose ObjectIdentifier is identifier. A window
// item captioned like a document window ("Report - Editor", a path, several lines) is named by
// its record class; otherwise the candidate counts only when the item's script object answers a
// property get of that name, else the group index stands in.
BaseKF::UniqueBstr IdentifierPropertyName(const VARIANT& identifier, bool isTreeWindow, IDispatch* scriptObject);

// Item implements IzpMSAATreeItemIdentifier and IzpObject; window items answer IzpMSAATreeWindow.
template <class Item>
class IzpNameMappingPropertyInformationImpl : public IzpNameMappingPropertyInformation {
public:
    using ExposedInterface = IzpNameMappingPropertyInformation;

    STDMETHODIMP GetPropertyCount(LONG* count) override
    {
        return BaseKF::ComMethod(BaseKF::Out(count), [&] {
            *count = 3;
            return S_OK;
        });
    }
    STDMETHODIMP GetPropertyName(LONG index, BSTR* propertyName) override
    {
        return BaseKF::ComMethod(BaseKF::Out(propertyName), [&] {
            *propertyName = PropertyName(index).Release();
            return S_OK;
        });
    }
    STDMETHODIMP GetMappedPropertyName(LONG index, BSTR* propertyName) override
    {
        return GetPropertyName(index, propertyName);
    }

private:
    BaseKF::UniqueBstr PropertyName(LONG index)
    {
        if (index == 0) return BaseKF::UniqueBstr::From(L"ObjectType");
        if (index != 1) return BaseKF::UniqueBstr::From(L"ObjectGroupIndex");
        auto* self = static_cast<Item*>(this);
        BaseKF::ScopedVariant identifier;
        self->get_ObjectIdentifier(identifier.Receive());
        const bool isTreeWindow =
            bool(BaseKF::ComPtr<IzpNameMappingPropertyInformation>(this).template As<IzpMSAATreeWindow>());
        BaseKF::ComPtr<IDispatch> scriptObject;
        self->get_Instance(scriptObject.Put());
        return IdentifierPropertyName(identifier.Get(), isTreeWindow, scriptObject.Get());
    }
};

}  // namespace zpMSAAHook
