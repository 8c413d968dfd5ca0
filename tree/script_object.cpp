#include "tree/script_object.h"

#include "base/com_object.h"
#include "dispatch/dispatch_mixed.h"
#include "tree/object_identifiers.h"
#include "tree/tree_item.h"

namespace zpMSAAHook {
namespace {

template <class Part>
void AddPart(zpOpenAppHook::CDispatchMixed& mixed, BaseKF::ScopedVariant value)
{
    BaseKF::ComPtr<IDispatch> part;
    BaseKF::ThrowIfFailed(BaseKF::CreateAndQuery<Part>(part.Put(), std::move(value)));
    BaseKF::ThrowIfFailed(mixed.AddSource(part.Get()));
}

}  // namespace

BaseKF::ComPtr<IDispatch> BuildScriptObject(CzpMSAATreeItem& item)
{
    if (!item.Element()) return {};
    auto mixed = BaseKF::MakeObject<zpOpenAppHook::CDispatchMixed>();
    // The identification parts; the role behaviour parts join them in the order of the item's
    // script object recipe.
    AddPart<CzpMSAAObjectIdentifier>(*mixed.Get(), item.ObjectIdentifierCopy());
    AddPart<CzpMSAAObjectIdentifier2>(*mixed.Get(), item.ObjectGroupIndexCopy());
    BaseKF::ComPtr<IDispatch> script;
    BaseKF::ThrowIfFailed(mixed->QueryInterface(IID_IDispatch, script.PutVoid()));
    return script;
}

}  // namespace zpMSAAHook
