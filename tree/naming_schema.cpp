/*
 * Describes an item to name mapping by its type name and the properties that tell it apart.
 * CreateNamingSchema copies the type name into the object, and the getters only read fields fixed
 * at construction, so they need no lock.
 */
#include "tree/naming_schema.h"

namespace zpMSAAHook {

STDMETHODIMP CzpMSAANamingSchema::GetSchemaName(BSTR* schemaName)
{
    return BaseKF::ComMethod(BaseKF::Out(schemaName), [&] {
        *schemaName = BaseKF::UniqueBstr::From(schemaName_.View()).Release();
        return S_OK;
    });
}

STDMETHODIMP CzpMSAANamingSchema::GetSchemaProperties(VARIANT* propertyNames)
{
    return BaseKF::ComMethod(BaseKF::Out(propertyNames), [&] {
        // Without a group index the list is just ObjectIdentifier; with one, ObjectGroupIndex
        // follows.
        const LONG count = withGroupIndex_ ? 2 : 1;
        BaseKF::UniqueSafeArray names(SafeArrayCreateVector(VT_BSTR, 0, count));
        if (!names) return E_OUTOFMEMORY;
        for (LONG i = 0; i < count; ++i) {
            auto name = BaseKF::UniqueBstr::From(kIdentificationProperties[i]);
            // The array keeps its own copy.
            BaseKF::ThrowIfFailed(SafeArrayPutElement(names.Get(), &i, name.Get()));
        }
        // Filled in last, so a failure above frees the array and hands the caller no half-built
        // one.
        propertyNames->vt = VT_ARRAY | VT_BSTR;
        propertyNames->parray = names.Release();
        return S_OK;
    });
}

BaseKF::ComPtr<IzpObjectNamingSchema> CreateNamingSchema(std::wstring_view typeName, bool withGroupIndex)
{
    BaseKF::ComPtr<IzpObjectNamingSchema> schema;
    BaseKF::ThrowIfFailed(BaseKF::CreateAndQuery<CzpMSAANamingSchema>(schema.Put(), BaseKF::UniqueBstr::From(typeName),
                                                                      withGroupIndex));
    return schema;
}

}  // namespace zpMSAAHook
