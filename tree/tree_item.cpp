/*
 * Presents one MSAA element as an item of the object tree. CreateTreeItem makes the object,
 * InitFromElement binds it to its element and computes names and moniker, and most getters answer
 * from those stored values. get_Exists marks the item dead when the tree stamp, window, parent
 * generation or element role no longer fits; the item then gives up its element and invalidates
 * its children. The object lock is held just long enough to copy or swap the element, identifier,
 * children generation or script object cookie, and calls to other objects are made after it is
 * released.
 */
#include "tree/tree_item.h"

#include "base/global_interface_table.h"
#include "dispatch/bogus_instance.h"
#include "msaa/custom_control.h"
#include "msaa/generic_key.h"
#include "msaa/guarded_calls.h"
#include "msaa/guarded_reads.h"
#include "msaa/item_moniker.h"
#include "msaa/release_hook.h"
#include "msaa/role_tables.h"
#include "roles/script_object.h"
#include "tree/call_name.h"
#include "tree/class_patterns.h"
#include "tree/naming.h"
#include "tree/naming_schema.h"
#include "tree/object_identifiers.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

constexpr wchar_t kModuleMonikerPrefix[] = L"MSAA";

// A null source counts as success and writes nothing. The length comes from the BSTR itself, so
// embedded null characters survive.
HRESULT CopyString(BSTR source, BSTR* out)
{
    if (!source) return S_OK;
    *out = SysAllocStringLen(source, SysStringLen(source));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A view need not end in a null character, so its length is passed on. Empty text gives an empty
// BSTR, not a null one.
HRESULT CopyText(std::wstring_view source, BSTR* out)
{
    *out = SysAllocStringLen(source.data(), static_cast<UINT>(source.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// VariantCopy clears the destination first, so out must already be a valid VARIANT.
HRESULT CopyVariant(const VARIANT& source, VARIANT* out)
{
    return VariantCopy(out, const_cast<VARIANT*>(&source));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CBaseTreeItem

HRESULT CBaseTreeItem::InitItem(IUnknown* internalObject, IzpGeneration* parentGeneration, HWND pivotWindow)
{
    if (internal_.Get() != internalObject) internal_ = BaseKF::ComPtr<IUnknown>(internalObject);
    // The stamp, the window and the generation number are the state at creation, against which
    // PassesBasicCheck later compares the current one.
    treeStamp_ = CurrentTreeStamp();
    pivotWindow_ = pivotWindow;
    pivotThread_ = GetWindowThreadProcessId(pivotWindow, nullptr);
    stale_ = 0;
    parentGeneration_ = BaseKF::ComPtr<IzpGeneration>(parentGeneration);
    // If the generation stands at 3 now, the item passes the basic check only while it is still 3.
    // An item without a parent generation keeps 0, which is not compared.
    parentGenerationNumber_ = parentGeneration ? parentGeneration->GetGeneration() : 0;
    return S_OK;
}

void CBaseTreeItem::FinalRelease()
{
    // The script object's registration is given up while the rest of the item is still intact,
    // before the base class does its own final release.
    instanceCookie_.Reset();
    CFreemarshaledObject::FinalRelease();
}

// The exchange lets one caller see the flag still set. When several threads find the item dead at
// once, that one runs OnItemDead and the others get false.
bool CBaseTreeItem::MarkDead()
{
    if (InterlockedExchange(&alive_, 0) == 0) return false;
    OnItemDead();
    return true;
}

// Decides from the stamp, the window handle and the generation number, without calling the
// element. A true result therefore does not prove that the element still answers; get_Exists asks
// it afterwards.
bool CBaseTreeItem::PassesBasicCheck()
{
    if (treeStamp_ != CurrentTreeStamp() || !IsWindow(pivotWindow_)) return false;
    // Comparing and exchanging 0 with 0 changes nothing; it is an atomic read of the flag.
    if (InterlockedCompareExchange(&stale_, 0, 0)) return false;
    if (parentGeneration_ && parentGeneration_->GetGeneration() != parentGenerationNumber_) {
        // Remembered, so that later checks fail without asking the generation again.
        InterlockedExchange(&stale_, 1);
        return false;
    }
    return true;
}

BaseKF::ScopedVariant CBaseTreeItem::ObjectIdentifierCopy()
{
    // SetObjectIdentifier can replace the identifier on another thread, so the copy is made under
    // the same lock and the caller works on its own value.
    BaseKF::CsLock hold(ObjectLock());
    return objectIdentifier_;
}

// Needs no lock against InitFromElement, which sets the group index before CreateTreeItem hands
// the item out.
BaseKF::ScopedVariant CBaseTreeItem::ObjectGroupIndexCopy() { return objectGroupIndex_; }

void CBaseTreeItem::SetObjectIdentifier(BaseKF::ScopedVariant identifier)
{
    BaseKF::CsLock hold(ObjectLock());
    objectIdentifier_ = std::move(identifier);
}

STDMETHODIMP CBaseTreeItem::get_Name(BSTR* name)
{
    return BaseKF::ComMethod(BaseKF::Out(name), [&] {
        return CopyString(name_.Get(), name);
    });
}

// The script object is kept in the global interface table and fetched by cookie on each call, so
// every caller gets a pointer valid in its own apartment. The first successful call builds and
// registers it.
STDMETHODIMP CBaseTreeItem::get_Instance(IDispatch** instance)
{
    return BaseKF::ComMethod(BaseKF::Out(instance), [&] {
        DWORD cookie = 0;
        {
            BaseKF::CsLock hold(ObjectLock());
            cookie = instanceCookie_.Get();
        }
        if (!cookie) {
            // Built without the lock (it calls the element); a thread that loses the race to
            // store its object throws it away, so every caller shares one script object.
            if (auto built = CreateNativeInstance()) {
                // Declared before the lock holder and so destroyed after it: a losing thread drops
                // its surplus registration once the lock is free again.
                auto registration = BaseKF::GitRegisterUnique(built.Get());
                BaseKF::CsLock hold(ObjectLock());
                if (!instanceCookie_) instanceCookie_ = std::move(registration);
                cookie = instanceCookie_.Get();
            }
        }
        // Nothing was stored, so the cookie stays 0 and the next call tries to build the object
        // again.
        if (!cookie) return S_FALSE;
        auto git = BaseKF::GetGlobalInterfaceTable();
        if (!git) return CO_E_NOTINITIALIZED;
        return git->GetInterfaceFromGlobal(cookie, IID_IDispatch, reinterpret_cast<void**>(instance));
    });
}

STDMETHODIMP CBaseTreeItem::get_TypeName(BSTR* typeName)
{
    return BaseKF::ComMethod(BaseKF::Out(typeName), [&] {
        *typeName = SysAllocString(L"NativeMSAA");
        return *typeName ? S_OK : E_OUTOFMEMORY;
    });
}

// Goes from the cheap tests to the costly one: the alive flag, the basic check, then the role read
// from the element. An outdated item or a wrong role marks the item dead. A failure passed on by
// ElementAnswersItsRole leaves it alive, so a busy application does not lose its items.
STDMETHODIMP CBaseTreeItem::get_Exists(VARIANT_BOOL* exists)
{
    // A caller's bad pointer says nothing about the element: the item stays alive.
    return BaseKF::ComMethod(BaseKF::Out(exists), [&] {
        if (!Alive()) return S_OK;
        bool answers = false;
        if (PassesBasicCheck()) {
            // A thread that did not take the check says nothing about the element.
            const HRESULT checked = ElementAnswersItsRole(answers);
            if (FAILED(checked)) return checked;
        }
        if (answers) {
            *exists = VARIANT_TRUE;
            return S_OK;
        }
        MarkDead();
        return S_OK;
    });
}

STDMETHODIMP CBaseTreeItem::get_Moniker(BSTR* moniker)
{
    return BaseKF::ComMethod(BaseKF::Out(moniker), [&] {
        return CopyString(moniker_.Get(), moniker);
    });
}

STDMETHODIMP CBaseTreeItem::get_ObjectIdentifier(VARIANT* identifier)
{
    // The identifier is copied twice: once under the lock, then into the caller's VARIANT without
    // it.
    return BaseKF::ComMethod(BaseKF::Out(identifier), [&] { return CopyVariant(ObjectIdentifierCopy().Get(), identifier); });
}

STDMETHODIMP CBaseTreeItem::get_ObjectGroupIndex(VARIANT* groupIndex)
{
    return BaseKF::ComMethod(BaseKF::Out(groupIndex), [&] {
        return CopyVariant(objectGroupIndex_.Get(), groupIndex);
    });
}

STDMETHODIMP CBaseTreeItem::GetInternalObject(IUnknown** internalObject)
{
    // The engine's contract: a null out pointer is no error here.
    return BaseKF::ComMethodOr(S_OK, BaseKF::Out(internalObject), [&] {
        internal_.CopyTo(internalObject);
        return S_OK;
    });
}

STDMETHODIMP CBaseTreeItem::GetPivotWindow(LONG_PTR* window)
{
    return BaseKF::ComMethod(BaseKF::Out(window), [&] {
        *window = reinterpret_cast<LONG_PTR>(pivotWindow_);
        return S_OK;
    });
}

STDMETHODIMP CBaseTreeItem::GetShowProperties(VARIANT_BOOL* show)
{
    // The engine's contract: a null out pointer is no error here.
    return BaseKF::ComMethodOr(S_OK, BaseKF::Out(show), [&] {
        *show = VARIANT_TRUE;
        return S_OK;
    });
}

STDMETHODIMP CBaseTreeItem::GetShowMethods(VARIANT_BOOL* show)
{
    // The engine's contract: a null out pointer is no error here.
    return BaseKF::ComMethodOr(S_OK, BaseKF::Out(show), [&] {
        *show = VARIANT_TRUE;
        return S_OK;
    });
}

STDMETHODIMP CBaseTreeItem::GetChildren(VARIANT* children)
{
    // Without children the caller's VARIANT stays as it was.
    return BaseKF::ComMethodLeavingOut(BaseKF::Out(children), [&] {
        std::vector<BaseKF::ComPtr<IDispatch>> items;
        BuildChildren(items);
        if (items.empty()) return S_FALSE;
        BaseKF::UniqueSafeArray array(SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<ULONG>(items.size())));
        if (!array) return E_OUTOFMEMORY;
        IDispatch** slots = nullptr;
        BaseKF::ThrowIfFailed(SafeArrayAccessData(array.Get(), reinterpret_cast<void**>(&slots)));
        // Each reference moves into the array without being counted again; destroying the array
        // releases it.
        for (size_t i = 0; i < items.size(); ++i) slots[i] = items[i].Detach();
        SafeArrayUnaccessData(array.Get());
        // VariantInit does not free earlier contents, so the caller must pass a VARIANT that owns
        // nothing.
        VariantInit(children);
        children->vt = VT_ARRAY | VT_DISPATCH;
        children->parray = array.Release();
        return S_OK;
    });
}

// Answers true without a listing, so GetChildren may still return S_FALSE for an item that
// reported children here.
STDMETHODIMP CBaseTreeItem::HasChildren(VARIANT_BOOL* hasChildren)
{
    return BaseKF::ComMethod(BaseKF::Out(hasChildren), [&] {
        *hasChildren = VARIANT_TRUE;
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// CzpMSAATreeItem: initialisation, existence, destruction

void CzpMSAATreeItem::InitFromElement(const TreeItemInit& init)
{
    // Has to come first, as the moniker below is made from the pivot window stored here.
    BaseKF::ThrowIfFailed(InitItem(init.internalObject, init.parentGeneration, init.pivotWindow));
    std::shared_ptr<CMSAAElementRef> element;
    if (init.collected) {
        // Moves the listing's reference out of init, so the same collected element cannot
        // initialise a second item. With neither a collected nor a direct element, the item is
        // made without one.
        element = std::make_shared<CMSAAElementRef>(std::move(*init.collected));
    } else if (init.element) {
        element = std::make_shared<CMSAAElementRef>(init.element, init.childId);
    }
    // Made on this thread: the direct pointer.
    const BaseKF::ComPtr<IAccessible> object = element ? element->GetAccessible() : nullptr;
    childId_ = element ? element->ChildId() : init.childId;
    id_ = init.id;
    // A role of 0 means not given, and only then is the role asked for.
    role_ = init.role ? init.role : MSAAGetRole(childId_, object.Get());

    MSAAElementReads reads;
    // Only a collected element brings values the listing has already read. They are taken before
    // element is moved into the member below.
    if (init.collected) reads = element->TakeReads();
    ItemNaming naming = NameElement(object.Get(), childId_, role_, init.siblings, init.collected ? &reads : nullptr);
    if (element) {
        // From here on other threads may read the element through ElementReference, which takes
        // the same lock.
        BaseKF::CsLock hold(ObjectLock());
        element_ = std::move(element);
    }
    typeName_ = naming.typeName;
    controlIndex_ = naming.controlIndex;
    objectGroupIndex_ = std::move(naming.objectGroupIndex);

    // The parts only borrow text and values from init, naming and the members, so the type name
    // and group index have to be stored before this point.
    MSAAMonikerParts parts{};
    parts.base = init.baseMoniker ? std::wstring_view(init.baseMoniker, SysStringLen(init.baseMoniker)) : L"";
    parts.modulePrefix = kModuleMonikerPrefix;
    // Window handles carry 32 significant bits even on 64-bit Windows, so the narrowing loses
    // nothing.
    parts.baseNumber = static_cast<LONG>(reinterpret_cast<LONG_PTR>(pivotWindow_));
    parts.role = role_;
    parts.typeName = typeName_;
    parts.objectIdentifier = &naming.objectIdentifier.Get();
    parts.objectGroupIndex = &objectGroupIndex_.Get();
    moniker_ = MSAAMakeItemMoniker(parts);
    // Moved only now, because the moniker was made through a pointer to this value inside naming.
    SetObjectIdentifier(std::move(naming.objectIdentifier));
}

void CzpMSAATreeItem::FinalRelease()
{
    std::shared_ptr<const CMSAAElementRef> element;
    {
        BaseKF::CsLock hold(ObjectLock());
        // Taken out under the lock but released after it, since the release may involve the owner
        // thread.
        element = std::move(element_);
    }
    // No call runs on an item in its final release: this is the last holder, and the reference
    // hands what it holds to its owner thread.
    element.reset();
    CBaseTreeItem::FinalRelease();
}

// The shared pointer keeps the element reference usable for a caller even if OnItemDead gives up
// the item's own meanwhile. It is null for an item without an element or one that has died.
std::shared_ptr<const CMSAAElementRef> CzpMSAATreeItem::ElementReference()
{
    BaseKF::CsLock hold(ObjectLock());
    return element_;
}

// Counts the element as present only if the role can be read, is a number and equals role_; a role
// given as text does not match.
HRESULT CzpMSAATreeItem::ElementAnswersItsRole(bool& answers)
{
    answers = false;
    const HRESULT hr = WithElement([&](IAccessible* element) {
        BaseKF::ScopedVariant role;
        const HRESULT read = MSAACallVariantGetter(element, &IAccessible::get_accRole, childId_, role);
        answers = SUCCEEDED(read) && role.Type() == VT_I4 && role.Get().lVal == role_;
    });
    // Only a timeout is reported, as it says nothing about the element. Any other failure becomes
    // S_OK with answers still false, which makes get_Exists mark the item dead.
    return hr == RPC_E_TIMEOUT ? hr : S_OK;
}

void CzpMSAATreeItem::OnItemDead()
{
    BaseKF::ComPtr<IzpGeneration> generation;
    std::shared_ptr<const CMSAAElementRef> element;
    {
        BaseKF::CsLock hold(ObjectLock());
        // Copied, not moved: the item keeps its children generation, while the element leaves for
        // good.
        generation = childrenGeneration_;
        element = std::move(element_);
    }
    // Moves the number the children were made with, so each of them fails its next
    // PassesBasicCheck. Called without the lock, as it runs code of another object.
    if (generation) generation->Invalidate();
    // Given up here, or by the last fetch still using it.
    element.reset();
}

// Collects what the script object is assembled from. The role and state come fresh from the
// element in a single step on the window's thread, while recipe.role below is the role fixed at
// initialisation; the two can differ.
BaseKF::ComPtr<IDispatch> CzpMSAATreeItem::CreateNativeInstance()
{
    ScriptObjectRecipe recipe;
    recipe.target = RoleTarget{ElementReference(), pivotWindow_};
    const HRESULT reached = MSAAWithElementOnWindowThread(recipe.target.element.get(), pivotWindow_, [&](IAccessible* element) {
        recipe.elementRole = MSAAGetRole(childId_, element);
        recipe.elementState = MSAAGetState(childId_, element);
    });
    // Not built now; a later call builds it once the element can be had.
    if (reached != S_OK) return {};
    recipe.role = role_;
    // The recipe takes only the raw BSTR, so this owner has to live until BuildScriptObject
    // returns.
    const auto typeName = BaseKF::UniqueBstr::From(typeName_);
    recipe.typeName = typeName.Get();
    // Both parts hold copies made now; a later SetObjectIdentifier does not reach a script object
    // already built.
    recipe.identification = {MakePart<CzpMSAAObjectIdentifier>(ObjectIdentifierCopy()),
                             MakePart<CzpMSAAObjectIdentifier2>(ObjectGroupIndexCopy())};
    recipe.elementParts = WantsElementParts();
    recipe.windowParts = WantsWindowParts();
    return BuildScriptObject(recipe);
}

// Appends nothing once the element has been given up or its reference holds no object, so callers
// must cope with an unchanged list.
void CzpMSAATreeItem::GetElementRefs(std::vector<CMSAAElementRef>& refs)
{
    const auto element = ElementReference();
    if (element && element->HoldsObject()) refs.push_back(*element);
}

bool CzpMSAATreeItem::AcceptChild(LONG, IAccessible*, LONG role) { return role != ROLE_SYSTEM_WINDOW; }

// Every out pointer may be null. Without an action kind, clickable is set to false but recordable
// and actionKind are not written, so the caller has to preset them. An empty kind counts as none
// here, whereas GetActionKind returns it with S_OK.
HRESULT CzpMSAATreeItem::QueryActionKind(BSTR* actionKind, VARIANT_BOOL* recordable, VARIANT_BOOL* clickable)
{
    if (clickable) *clickable = VARIANT_FALSE;
    BaseKF::UniqueBstr kind;
    if (!MSAAGetActionKind(role_, kind) || kind.Length() == 0) return S_FALSE;
    if (recordable) *recordable = VARIANT_TRUE;
    if (clickable) *clickable = VARIANT_TRUE;
    if (actionKind) *actionKind = kind.Release();
    return S_OK;
}

STDMETHODIMP CzpMSAATreeItem::get_Id(LONG* id)
{
    return BaseKF::ComMethod(BaseKF::Out(id), [&] {
        *id = id_;
        return S_OK;
    });
}

STDMETHODIMP CzpMSAATreeItem::ChildrenChanged(VARIANT_BOOL* changed)
{
    return BaseKF::ComMethod(BaseKF::Out(changed), [&] {
        BaseKF::ComPtr<IzpGeneration> generation;
        {
            BaseKF::CsLock hold(ObjectLock());
            generation = childrenGeneration_;
        }
        // Asked without the lock, because the check may have to wait for the pivot window's
        // thread. An item without a children generation has nothing to compare and reports no
        // change.
        if (generation) *changed = generation->CheckChanged();
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// Identification for the engine: custom control, call information, naming

STDMETHODIMP CzpMSAATreeItem::GetGenericKey(BSTR* key)
{
    return BaseKF::ComMethod(BaseKF::Out(key), [&] {
        BaseKF::UniqueBstr read;
        const BaseKF::UniqueBstr genericKey = GenericKey();
        // Without the element the key is the one the item was made with.
        if (WithElement([&](IAccessible* element) { read = MSAAGetGenericKey(element, genericKey.Get()); }) != S_OK)
            read = MSAAGetGenericKey(nullptr, genericKey.Get());
        *key = read.Release();
        return S_OK;
    });
}

// Depends on role_ alone, so it can be made without the element.
BaseKF::UniqueBstr CzpMSAATreeItem::GenericKey() const
{
    return MSAAMakeGenericKey(role_, MSAAGetTypeName(role_));
}

STDMETHODIMP CzpMSAATreeItem::GetGenericValue(VARIANT* value)
{
    // The value source decides what it writes.
    return BaseKF::ComMethodLeavingOut(BaseKF::Out(value), [&] {
        // The source below takes pointers to this copy and to the key, so both are locals that
        // outlive the WithElement call.
        const BaseKF::ScopedVariant identifier = ObjectIdentifierCopy();
        const BaseKF::UniqueBstr genericKey = GenericKey();
        // Stays S_FALSE when the element cannot be reached, and the caller's value is then left as
        // it was.
        HRESULT result = S_FALSE;
        WithElement([&](IAccessible* element) {
            // The enabled state is passed as a callback, so it is read only if the value source
            // asks for it. A failed read counts as disabled.
            MSAAGenericValueSource source{element, childId_, role_, genericKey.Get(), &identifier.Get(), [this] {
                                              VARIANT_BOOL enabled = VARIANT_FALSE;
                                              return get_Enabled(&enabled) == S_OK && enabled == VARIANT_TRUE;
                                          }};
            result = MSAAGetGenericValue(source, value);
        });
        return result;
    });
}

STDMETHODIMP CzpMSAATreeItem::SetGenericValue(VARIANT) { return E_NOTIMPL; }

STDMETHODIMP CzpMSAATreeItem::GetActionKind(BSTR* actionKind)
{
    return BaseKF::ComMethod(BaseKF::Out(actionKind), [&] {
        BaseKF::UniqueBstr kind;
        if (!MSAAGetActionKind(role_, kind)) return S_FALSE;
        *actionKind = kind.Release();
        return S_OK;
    });
}

// The identifier is empty for a nameless window, for which NameElement sets neither a caption nor
// a control index.
STDMETHODIMP CzpMSAATreeItem::HasIdentifier(VARIANT_BOOL* hasIdentifier)
{
    return BaseKF::ComMethod(BaseKF::Out(hasIdentifier), [&] {
        *hasIdentifier = ObjectIdentifierCopy().Type() != VT_EMPTY ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

STDMETHODIMP CzpMSAATreeItem::GetCallTypeName(BSTR* callTypeName)
{
    return BaseKF::ComMethod(BaseKF::Out(callTypeName), [&] {
        return CopyText(typeName_, callTypeName);
    });
}

STDMETHODIMP CzpMSAATreeItem::GetCallFlag(VARIANT_BOOL* flag)
{
    return BaseKF::ComMethod(BaseKF::Out(flag), [&] {
        return S_OK;
    });
}

namespace {

// Index 1 is also what an item without namesakes has, so it tells nothing apart. The first "OK"
// button is described by its identifier alone; the second, with index 2, also needs the group
// index.
bool HasGroupIndex(const VARIANT& groupIndex) { return groupIndex.vt == VT_I4 && groupIndex.lVal >= 2; }

}  // namespace

STDMETHODIMP CzpMSAATreeItem::GetParameterCount(LONG* count)
{
    return BaseKF::ComMethod(BaseKF::Out(count), [&] {
        *count = HasGroupIndex(objectGroupIndex_.Get()) ? 2 : 1;
        return S_OK;
    });
}

STDMETHODIMP CzpMSAATreeItem::GetParameterName(LONG index, BSTR* parameterName)
{
    return BaseKF::ComMethod(BaseKF::Out(parameterName), [&] {
        // The bounds are those of kIdentificationProperties, not of GetParameterCount: index 1 is
        // answered even for an item that reports one parameter.
        if (index < 0 || index > 1) return E_INVALIDARG;
        *parameterName = SysAllocString(kIdentificationProperties[index]);
        return *parameterName ? S_OK : E_OUTOFMEMORY;
    });
}

STDMETHODIMP CzpMSAATreeItem::GetMethodName(BSTR* methodName)
{
    return BaseKF::ComMethod(BaseKF::Out(methodName), [&] {
        if (typeName_.empty()) {
            *methodName = BaseKF::UniqueBstr::From(L"Object").Release();
            return S_OK;
        }
        const BaseKF::ScopedVariant identifier = ObjectIdentifierCopy();
        // Stays empty for a control index or a missing identifier, so only a caption can
        // contribute text to the call name.
        std::wstring_view identifierText;
        if (identifier.Type() == VT_BSTR && identifier.Get().bstrVal)
            identifierText = {identifier.Get().bstrVal, SysStringLen(identifier.Get().bstrVal)};
        const std::wstring name = MakeCallName(typeName_, identifierText);
        if (name.empty()) return S_FALSE;
        *methodName = BaseKF::UniqueBstr::From(name).Release();
        return S_OK;
    });
}

STDMETHODIMP CzpMSAATreeItem::GetObjectTypeName(BSTR* objectTypeName)
{
    return BaseKF::ComMethod(BaseKF::Out(objectTypeName), [&] {
        if (typeName_.empty()) {
            *objectTypeName = SysAllocString(L"Object");
            return *objectTypeName ? S_OK : E_OUTOFMEMORY;
        }
        return CopyText(typeName_, objectTypeName);
    });
}

STDMETHODIMP CzpMSAATreeItem::GetNamingSchemas(VARIANT* schemas)
{
    return BaseKF::ComMethod(BaseKF::Out(schemas), [&] {
        const bool withGroupIndex = HasGroupIndex(objectGroupIndex_.Get());
        const LONG count = withGroupIndex ? 2 : 1;
        BaseKF::UniqueSafeArray array(SafeArrayCreateVector(VT_UNKNOWN, 0, count));
        if (!array) return E_OUTOFMEMORY;
        for (LONG i = 0; i < count; ++i) {
            // The plain schema comes first and the one with the group index second. An item with
            // group index 3 gets both, one with index 1 only the first.
            auto schema = CreateNamingSchema(typeName_, i == 1);
            // The array takes its own reference.
            BaseKF::ThrowIfFailed(SafeArrayPutElement(array.Get(), &i, schema.Get()));
        }
        // Set only when every schema is in place; a failure above frees the array with the schemas
        // it already holds.
        schemas->vt = VT_ARRAY | VT_UNKNOWN;
        schemas->parray = array.Release();
        return S_OK;
    });
}

STDMETHODIMP CzpMSAATreeItem::GetNamingSchema(BSTR schemaName, LONG propertyCount, IzpObjectNamingSchema** schema)
{
    return BaseKF::ComMethod(BaseKF::Out(schema), [&] {
        const LONG schemaCount = HasGroupIndex(objectGroupIndex_.Get()) ? 2 : 1;
        // SysStringLen of null is 0, so a null name becomes empty text and matches only an item
        // without a type name.
        const std::wstring_view name(schemaName ? schemaName : L"", SysStringLen(schemaName));
        // The count has to fit the item's fullest schema: with group index 2 only a count of 2
        // matches, with group index 1 only a count of 1.
        if (name != typeName_ || propertyCount != schemaCount) return S_FALSE;
        *schema = CreateNamingSchema(typeName_, propertyCount == 2).Detach();
        return S_OK;
    });
}

// A placeholder that cannot be created is reported as the creation's failure.
STDMETHODIMP CzpMSAATreeItem::GetBogusInstance(IDispatch** instance)
{
    return BaseKF::ComMethod(BaseKF::Out(instance), [&] {
        return zpOpenAppHook::CreateBogusInstance(role_, instance);
    });
}

// ComMethod turns an exception from InitFromElement into a failure code, as this function must not
// throw. The half-made item is then freed by its local owner.
HRESULT CreateTreeItem(const TreeItemInit& init, IDispatch** item) noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(item), [&] {
        auto created = BaseKF::MakeObject<CzpMSAATreeItem>();
        created->InitFromElement(init);
        // Takes the caller's reference before the local one is dropped, so the item survives the
        // return.
        return created->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(item));
    });
}

}  // namespace zpMSAAHook
