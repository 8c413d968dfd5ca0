#pragma once
// A naming schema of a tree item, as the engine's name mapping sees it: the item's type name
// and the identification properties that tell the item apart ("ObjectIdentifier", and for an
// item that shares its type and caption with an earlier sibling also "ObjectGroupIndex").

#include <windows.h>

#include "base/automation.h"
#include "base/objects/freemarshaled_object.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

// The identification properties of an item, in order: the second counts only for an item
// with a group index. The schema lists them, and a recorded call passes them as parameters.
inline constexpr const wchar_t* kIdentificationProperties[] = {L"ObjectIdentifier", L"ObjectGroupIndex"};

using NamingSchemaInterfaces = BaseKF::Implements<IzpObjectNamingSchema>;

class CzpMSAANamingSchema : public zpOpenAppHook::CFreemarshaledObject, public NamingSchemaInterfaces {
public:
    CzpMSAANamingSchema(BaseKF::UniqueBstr schemaName, bool withGroupIndex) noexcept
        : schemaName_(std::move(schemaName)), withGroupIndex_(withGroupIndex)
    {
    }

    // IzpObjectNamingSchema
    STDMETHODIMP GetSchemaName(BSTR* schemaName) override;
    STDMETHODIMP GetSchemaProperties(VARIANT* propertyNames) override;

private:
    // Read-only after construction.
    const BaseKF::UniqueBstr schemaName_;
    const bool withGroupIndex_;

public:
    using InterfaceEntries = NamingSchemaInterfaces::ExtendedMap<CFreemarshaledObject::InterfaceEntries>;
};

// The schema named typeName, with or without the group index, one reference for the caller.
// Throws on failure.
BaseKF::ComPtr<IzpObjectNamingSchema> CreateNamingSchema(std::wstring_view typeName, bool withGroupIndex);

}  // namespace zpMSAAHook
