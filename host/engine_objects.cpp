/*
 * Builds a tree of scripted objects and answers the engine's interfaces from the traits each
 * object was given. CEngineModule::Add creates an object, enters it in the module's table and
 * links it to its parent; later calls pass an interface pointer back, and Find turns it into the
 * object again. The table holds raw pointers, so an object's FinalRelease must take its entry out.
 * Module and object each guard their own mutable state with their own lock.
 */
#include "host/engine_objects.h"

#include "base/automation.h"

namespace zpHost {

using BaseKF::AsVariantBool;
using BaseKF::ComObject;
using BaseKF::ComPtr;
using BaseKF::CsLock;
using BaseKF::InitOut;

namespace {

// Where IzpObjectControl points when the bounds come from IzpObjectBounds.
constexpr LONG kFarOff = 100000;

// COM gives an object one IUnknown pointer whichever interface it is asked through, which makes it
// usable as a table key. The reference is dropped on return, so the result is for comparing only,
// not for calling. Null gives null.
IUnknown* IdentityOf(IUnknown* object) noexcept
{
    ComPtr<IUnknown> identity;
    if (object) object->QueryInterface(IID_IUnknown, identity.PutVoid());
    return identity.Get();
}

// A getter's answer: clears the out parameter (null is E_POINTER), then sets it.
template <class Out, class Value>
HRESULT Answer(Out* out, Value value) noexcept
{
    ZP_RETURN_IF_FAILED(InitOut(out));
    *out = static_cast<Out>(value);
    return S_OK;
}

}  // namespace

// ---- CEngineModule ----------------------------------------------------------------------

ComPtr<ComObject<CEngineObject>> CEngineModule::Add(std::wstring label, const EngineObjectTraits& traits,
                                                     CEngineObject* parent)
{
    // This reference is the only one unless a parent takes another: the table entry does not keep
    // the object alive.
    auto object = BaseKF::MakeObject<CEngineObject>(std::move(label), traits, this);
    {
        CsLock lock(ObjectLock());
        objects_[object->Identity()] = object.Get();
    }
    // Runs after the module's lock is left, so the module's and the parent's locks are not nested
    // here.
    if (parent) parent->AddChild(object.Get());
    return object;
}

void CEngineModule::Forget(IUnknown* identity) noexcept
{
    CsLock lock(ObjectLock());
    objects_.erase(identity);
}

ComPtr<ComObject<CEngineObject>> CEngineModule::Find(IUnknown* object) noexcept
{
    // QueryInterface may run a foreign object's code, so it is called before the lock is taken.
    IUnknown* identity = IdentityOf(object);
    CsLock lock(ObjectLock());
    auto it = objects_.find(identity);
    // An object whose last reference has gone stays in the table until its FinalRelease gets this
    // lock. TryAddRef refuses such an object; otherwise the reference it took passes to the
    // returned pointer through Attach.
    if (it == objects_.end() || !it->second->TryAddRef()) return nullptr;
    return ComPtr<ComObject<CEngineObject>>::Attach(it->second);
}

void STDMETHODCALLTYPE CEngineModule::GetKey(GUID* key)
{
    if (key) *key = GUID_NULL;
}

VARIANT_BOOL STDMETHODCALLTYPE CEngineModule::GetRootObject(IUnknown** root)
{
    if (root) *root = nullptr;
    return VARIANT_FALSE;
}

VARIANT_BOOL STDMETHODCALLTYPE CEngineModule::GetChildren(IUnknown* object, VARIANT* children)
{
    return BaseKF::ValueBoundary(VARIANT_FALSE, [&] {
        if (!children) return VARIANT_FALSE;
        VariantInit(children);
        auto node = Find(object);
        if (!node) return VARIANT_FALSE;
        // Counted before the refusal is looked at, so refused requests count as well; foreign
        // objects do not.
        node->CountChildRequest();
        const EngineObjectTraits& traits = node->Traits();
        if (traits.refuseChildren) return VARIANT_FALSE;
        // A copy that holds references: the children stay alive while the array is filled, without
        // the node's lock being held.
        const auto list = node->Children();
        // The leading element is never written and keeps the zeroes of a new array: a null pointer
        // or VT_EMPTY. Two children then make three elements, with the children at 1 and 2.
        const LONG first = traits.emptyElementFirst ? 1 : 0;
        BaseKF::UniqueSafeArray array(
            SafeArrayCreateVector(traits.childArrayType, 0, static_cast<ULONG>(list.size() + first)));
        if (!array) return VARIANT_FALSE;
        for (LONG i = 0; i < LONG(list.size()); ++i) {
            LONG index = i + first;
            IDispatch* child = list[i].Get();
            if (traits.childArrayType == VT_VARIANT) {
                auto element = BaseKF::ScopedVariant::OfDispatch(child);
                // The array stores a copy with its own reference. If a put fails, the exception
                // frees the array and children is still VT_EMPTY.
                BaseKF::ThrowIfFailed(SafeArrayPutElement(array.Get(), &index, element.Ptr()));
            } else {
                // For interface elements SafeArrayPutElement takes the pointer itself, not its
                // address as with other types.
                BaseKF::ThrowIfFailed(SafeArrayPutElement(array.Get(), &index, child));
            }
        }
        // A claimed type alters only the VARIANT's tag; the array is still built with
        // childArrayType. Release hands the array to the caller, who clears the VARIANT.
        children->vt = VT_ARRAY | traits.claimedElementType.value_or(traits.childArrayType);
        children->parray = array.Release();
        return VARIANT_TRUE;
    });
}

VARIANT_BOOL STDMETHODCALLTYPE CEngineModule::GetWindowObject(LONG_PTR, IUnknown** object)
{
    if (object) *object = nullptr;
    return VARIANT_FALSE;
}

VARIANT_BOOL STDMETHODCALLTYPE CEngineModule::IsWindowObject(IUnknown* object, LONG_PTR* window)
{
    if (window) *window = 0;
    auto node = Find(object);
    // The trait alone decides; the handle stays 0 even when the answer is VARIANT_TRUE.
    return node && node->Traits().window ? VARIANT_TRUE : VARIANT_FALSE;
}

// ---- CEngineObject ----------------------------------------------------------------------

CEngineObject::CEngineObject(std::wstring label, const EngineObjectTraits& traits, CEngineModule* module)
    : label_(std::move(label)), traits_(traits), module_(module), moduleReference_(module)
{
}

void CEngineObject::FinalRelease()
{
    // This must be the same pointer that Identity() gave Add, or the entry would stay behind and
    // dangle. The module is still alive, because moduleReference_ goes only with the object's
    // members.
    module_->Forget(static_cast<IDispatch*>(this));
    ObjectRoot::FinalRelease();
}

std::vector<ComPtr<IDispatch>> CEngineObject::Children()
{
    CsLock lock(ObjectLock());
    return children_;
}

void CEngineObject::AddChild(IDispatch* child)
{
    CsLock lock(ObjectLock());
    children_.emplace_back(child);
}

// Dropping a child can end it, and its FinalRelease then takes the module's lock, so that must not
// happen under this object's lock.
void CEngineObject::ClearChildren()
{
    std::vector<ComPtr<IDispatch>> children;
    CsLock lock(ObjectLock());
    // Released after the lock is left (declared before it).
    children.swap(children_);
}

// What counts is whether an optional trait is set, not its value: leaf = false still answers
// IzpObjectLeaf, which then says VARIANT_FALSE, while an unset leaf gives E_NOINTERFACE.
// Bounds::Interface answers both IzpObjectControl and IzpObjectBounds. Each cast picks the base
// whose function table the caller expects.
HRESULT CEngineObject::QueryOptional(REFIID iid, void** out)
{
    IUnknown* face = nullptr;
    if (iid == __uuidof(IzpObjectControl) && traits_.bounds != EngineObjectTraits::Bounds::None) {
        face = static_cast<IzpObjectControl*>(this);
    } else if (iid == __uuidof(IzpObjectBounds) && traits_.bounds == EngineObjectTraits::Bounds::Interface) {
        face = static_cast<IzpObjectBounds*>(this);
    } else if (iid == __uuidof(IzpObjectLeaf) && traits_.leaf) {
        face = static_cast<IzpObjectLeaf*>(this);
    } else if (iid == __uuidof(IzpObjectControlFloating) && traits_.layer) {
        face = static_cast<IzpObjectControlFloating*>(this);
    } else if (iid == __uuidof(IzpObjectControlTransparent) && traits_.transparent) {
        face = static_cast<IzpObjectControlTransparent*>(this);
    }
    if (!face) return E_NOINTERFACE;
    face->AddRef();
    *out = face;
    return S_OK;
}

RECT CEngineObject::ControlRect() const noexcept
{
    // With rect {10, 20, 110, 70}, Bounds::Control reports left 10 and width 100.
    // Bounds::Interface reports left 100000 and width 1 here, and the real rectangle only through
    // GetBounds.
    if (traits_.bounds != EngineObjectTraits::Bounds::Interface) return traits_.rect;
    return RECT{kFarOff, kFarOff, kFarOff + 1, kFarOff + 1};
}

// Success with a count of 0 is how IDispatch says there is no type information.
STDMETHODIMP CEngineObject::GetTypeInfoCount(UINT* count) { return InitOut(count); }
STDMETHODIMP CEngineObject::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    ZP_RETURN_IF_FAILED(InitOut(info));
    return E_NOTIMPL;
}
STDMETHODIMP CEngineObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }
STDMETHODIMP CEngineObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

STDMETHODIMP CEngineObject::get_Visible(VARIANT_BOOL* value) { return Answer(value, AsVariantBool(traits_.visible)); }
STDMETHODIMP CEngineObject::get_Left(long* value) { return get_ScreenLeft(value); }
STDMETHODIMP CEngineObject::get_Top(long* value) { return get_ScreenTop(value); }
STDMETHODIMP CEngineObject::get_Width(unsigned long* value)
{
    const RECT r = ControlRect();
    // The result is unsigned, so a trait rectangle needs right no smaller than left.
    return Answer(value, r.right - r.left);
}
STDMETHODIMP CEngineObject::get_Height(unsigned long* value)
{
    const RECT r = ControlRect();
    return Answer(value, r.bottom - r.top);
}
STDMETHODIMP CEngineObject::get_ScreenLeft(long* value) { return Answer(value, ControlRect().left); }
STDMETHODIMP CEngineObject::get_ScreenTop(long* value) { return Answer(value, ControlRect().top); }
STDMETHODIMP CEngineObject::get_Enabled(VARIANT_BOOL* value) { return Answer(value, VARIANT_TRUE); }
STDMETHODIMP CEngineObject::GetInstanceHandle(long* handle, VARIANT_BOOL* has)
{
    ZP_RETURN_IF_FAILED(InitOut(handle, has));
    *handle = traits_.instanceHandle;
    *has = AsVariantBool(traits_.instanceHandle != 0);
    return S_OK;
}
STDMETHODIMP CEngineObject::get_Focused(VARIANT_BOOL* value)
{
    ZP_RETURN_IF_FAILED(InitOut(value));
    *value = traits_.focused ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
STDMETHODIMP CEngineObject::put_Focused(VARIANT_BOOL) { return E_NOTIMPL; }
STDMETHODIMP CEngineObject::MakeVisible(long, long) { return E_NOTIMPL; }

STDMETHODIMP CEngineObject::GetInternalObject(IUnknown** internal)
{
    ZP_RETURN_IF_FAILED(InitOut(internal));
    // Hands out the module with a reference for the caller, which leads from an object to the
    // module that lists its children.
    moduleReference_.CopyTo(internal);
    return S_OK;
}

STDMETHODIMP CEngineObject::GetBounds(VARIANT_BOOL* visible, RECT* bounds)
{
    // Only bounds is required; visible may be null. The rectangle comes straight from the traits,
    // not from ControlRect.
    if (!bounds) return E_POINTER;
    if (visible) *visible = AsVariantBool(traits_.visible);
    *bounds = traits_.rect;
    return S_OK;
}

STDMETHODIMP CEngineObject::IsLeaf(VARIANT_BOOL* leaf)
{
    // The fallback matters only for direct calls on the class, since QueryOptional withholds the
    // interface while the trait is unset.
    return Answer(leaf, AsVariantBool(traits_.leaf.value_or(false)));
}

STDMETHODIMP CEngineObject::IsFloating(long* layer) { return Answer(layer, traits_.layer.value_or(0)); }

STDMETHODIMP CEngineObject::IsTransparent(long, long, VARIANT_BOOL* hit)
{
    return Answer(hit, AsVariantBool(traits_.transparent.value_or(false)));
}

}  // namespace zpHost
