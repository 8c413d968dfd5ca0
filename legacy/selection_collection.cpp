/*
 * Answers late-bound calls on a fixed list of items. A script turns a name into an id through
 * GetIDsOfNames, then passes the id to Invoke, which works on a snapshot of the list. The list
 * itself is not changed: Dispose only lets go of it, so a call already under way finishes on the
 * items it took.
 */
#include "legacy/selection_collection.h"

#include <string_view>

#include "base/ascii_case.h"
#include "base/objects/enum_variant.h"

namespace zpMSAAHook {
namespace {

constexpr DISPID kCountId = 1;

struct Member {
    std::wstring_view name;
    DISPID id;
};

// Invoke tests the ids on its own, so a new member needs an entry here and a branch there.
constexpr Member kMembers[] = {
    {L"Item", DISPID_VALUE},
    {L"Count", kCountId},
    {L"_NewEnum", DISPID_NEWENUM},
};

constexpr WORD kGetFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// A member's failure, reported as the standard dispatch reports it.
HRESULT Raise(EXCEPINFO* exception, HRESULT code) noexcept
{
    if (exception) {
        *exception = EXCEPINFO{};
        exception->scode = code;
    }
    return DISP_E_EXCEPTION;
}

}  // namespace

std::shared_ptr<const CzpSelectionCollection::Items> CzpSelectionCollection::Snapshot()
{
    BaseKF::CsLock hold(ObjectLock());
    return items_;
}

STDMETHODIMP CzpSelectionCollection::GetTypeInfoCount(UINT* count)
{
    return BaseKF::ComMethod(BaseKF::Out(count), [&] {
        return S_OK;
    });
}

STDMETHODIMP CzpSelectionCollection::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    return BaseKF::ComMethod(BaseKF::Out(info), [&] {
        return DISP_E_BADINDEX;
    });
}

STDMETHODIMP CzpSelectionCollection::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        // The first name is the member, the rest would be its arguments: Item followed by one
        // argument name gives the ids 0 and -1 and DISP_E_UNKNOWNNAME.
        ids[i] = DISPID_UNKNOWN;
        // The members take no named arguments.
        if (i > 0 || !names[i]) {
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        for (const Member& member : kMembers) {
            if (BaseKF::EqualIgnoringAsciiCase(member.name, names[i])) ids[i] = member.id;
        }
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

STDMETHODIMP CzpSelectionCollection::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                            EXCEPINFO* exception, UINT* argumentError)
{
    if (!params) return E_POINTER;
    if (id != DISPID_VALUE && id != kCountId && id != DISPID_NEWENUM) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & kGetFlags)) return DISP_E_MEMBERNOTFOUND;
    if (params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    const UINT wanted = id == DISPID_VALUE ? 1 : 0;
    if (params->cArgs != wanted) return DISP_E_BADPARAMCOUNT;
    return BaseKF::ComBoundary([&] {
        BaseKF::ScopedVariant answer;
        const auto items = Snapshot();
        // A disposed collection acts as an empty one: Count is 0, and Item fails for any index.
        const size_t count = items ? items->size() : 0;
        if (id == kCountId) {
            answer = BaseKF::ScopedVariant::OfI4(static_cast<LONG>(count));
        } else if (id == DISPID_NEWENUM) {
            IEnumVARIANT* enumerator = nullptr;
            ZP_RETURN_IF_FAILED(BaseKF::CreateVariantEnumerator(items ? *items : Items(), &enumerator));
            // The reference from the creation passes to answer without another AddRef.
            answer.Ptr()->vt = VT_UNKNOWN;
            answer.Ptr()->punkVal = enumerator;
        } else {
            BaseKF::ScopedVariant index;
            // An index given as the text "2" or the double 2.0 is converted to 2.
            if (FAILED(VariantChangeType(index.Ptr(), &params->rgvarg[0], 0, VT_I4))) {
                if (argumentError) *argumentError = 0;
                return DISP_E_TYPEMISMATCH;
            }
            const LONG at = index.Get().lVal;
            // With three items, 0 to 2 are valid; -1 and 3 raise E_INVALIDARG.
            if (at < 0 || static_cast<size_t>(at) >= count) return Raise(exception, E_INVALIDARG);
            answer = (*items)[static_cast<size_t>(at)];
        }
        if (result) answer.MoveTo(result);
        return S_OK;
    });
}

STDMETHODIMP CzpSelectionCollection::Dispose()
{
    // Declared outside the lock's block, so that the items, if this was their last reference, are
    // released after the lock is left: releasing a COM object can run foreign code.
    std::shared_ptr<const Items> released;
    {
        BaseKF::CsLock hold(ObjectLock());
        released = std::move(items_);
    }
    return S_OK;
}

}  // namespace zpMSAAHook
