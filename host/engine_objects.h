#pragma once
// Engine objects as the engine's own tree holds them, for the engine object search: a module
// that lists the children of its objects (IzpModuleObjects) and tells window objects
// (IzpModuleWindows), and objects whose geometry, layer, leaf and transparency answers are set
// before they are handed out. An optional interface is answered only when its value is set.
//
// Ownership points down the tree and to the module: an object holds its children and its
// module; the module holds nothing and finds its objects through a table that they leave when
// they go. Callable from any thread once built.

#include <windows.h>
#include <oaidl.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/com_object.h"
#include "base/com_ptr.h"
#include "zpOpenAppServices.h"

namespace zpHost {

class CEngineObject;

// What an engine object answers.
struct EngineObjectTraits {
    // Where its bounds come from: IzpObjectControl only; IzpObjectBounds (IzpObjectControl
    // then answers a rectangle far off, so that taking the wrong one shows); neither.
    enum class Bounds { Control, Interface, None };
    Bounds bounds = Bounds::Control;
    RECT rect{};
    bool visible = true;
    std::optional<LONG> layer;        // IzpObjectControlFloating
    std::optional<bool> leaf;         // IzpObjectLeaf
    std::optional<bool> transparent;  // IzpObjectControlTransparent, the same answer everywhere
    bool window = false;              // the module calls it a window object
    bool focused = false;             // IzpObjectControl's Focused
    LONG instanceHandle = 0;          // GetInstanceHandle answers VARIANT_TRUE when not 0
    // How the module hands out its children: the array's element type, whether an element
    // holding no object comes first, or a refusal.
    VARTYPE childArrayType = VT_DISPATCH;
    // The element type that the VARIANT carrying the array claims, when it lies about it.
    std::optional<VARTYPE> claimedElementType;
    bool emptyElementFirst = false;
    bool refuseChildren = false;
};

class CEngineModule : public BaseKF::ObjectRoot,
                      public BaseKF::Implements<IzpModule, IzpModuleObjects, IzpModuleWindows> {
public:
    // A new object of this module; with a parent, appended to the parent's children.
    BaseKF::ComPtr<BaseKF::ComObject<CEngineObject>> Add(std::wstring label, const EngineObjectTraits& traits,
                                                         CEngineObject* parent = nullptr);

    // IzpModule
    void STDMETHODCALLTYPE GetKey(GUID* key) override;
    // IzpModuleObjects
    VARIANT_BOOL STDMETHODCALLTYPE GetRootObject(IUnknown** root) override;
    VARIANT_BOOL STDMETHODCALLTYPE GetChildren(IUnknown* object, VARIANT* children) override;
    // IzpModuleWindows
    VARIANT_BOOL STDMETHODCALLTYPE GetWindowObject(LONG_PTR window, IUnknown** object) override;
    VARIANT_BOOL STDMETHODCALLTYPE IsWindowObject(IUnknown* object, LONG_PTR* window) override;

    // For CEngineObject's final release.
    void Forget(IUnknown* identity) noexcept;

    using InterfaceEntries = Implements::Map;

private:
    // The module's object behind a pointer, with a reference; null for a foreign object.
    BaseKF::ComPtr<BaseKF::ComObject<CEngineObject>> Find(IUnknown* object) noexcept;

    // Guarded by ObjectLock(): identity → object, raw (the objects unregister themselves).
    std::unordered_map<IUnknown*, BaseKF::ComObject<CEngineObject>*> objects_;
};

class CEngineObject : public BaseKF::ObjectRoot,
                      public IzpObjectControl,
                      public IzpObjectInternal,
                      public IzpObjectBounds,
                      public IzpObjectLeaf,
                      public IzpObjectControlFloating,
                      public IzpObjectControlTransparent {
public:
    CEngineObject(std::wstring label, const EngineObjectTraits& traits, CEngineModule* module);
    void FinalRelease();

    const std::wstring& Label() const noexcept { return label_; }
    const EngineObjectTraits& Traits() const noexcept { return traits_; }
    std::vector<BaseKF::ComPtr<IDispatch>> Children();
    void AddChild(IDispatch* child);
    // Drops the children: objects that list each other hold each other until then.
    void ClearChildren();
    // How often the module was asked for this object's children.
    LONG ChildRequests() const noexcept { return childRequests_; }
    void CountChildRequest() noexcept { InterlockedIncrement(&childRequests_); }

    // IDispatch (no type information: the search calls the table of functions)
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
    // IzpObjectControl
    STDMETHODIMP get_Visible(VARIANT_BOOL* value) override;
    STDMETHODIMP get_Left(long* value) override;
    STDMETHODIMP get_Top(long* value) override;
    STDMETHODIMP get_Width(unsigned long* value) override;
    STDMETHODIMP get_Height(unsigned long* value) override;
    STDMETHODIMP get_ScreenLeft(long* value) override;
    STDMETHODIMP get_ScreenTop(long* value) override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* value) override;
    STDMETHODIMP GetInstanceHandle(long* handle, VARIANT_BOOL* has) override;
    STDMETHODIMP get_Focused(VARIANT_BOOL* value) override;
    STDMETHODIMP put_Focused(VARIANT_BOOL value) override;
    STDMETHODIMP MakeVisible(long x, long y) override;
    // IzpObjectInternal
    STDMETHODIMP GetInternalObject(IUnknown** internal) override;
    // IzpObjectBounds
    STDMETHODIMP GetBounds(VARIANT_BOOL* visible, RECT* bounds) override;
    // IzpObjectLeaf
    STDMETHODIMP IsLeaf(VARIANT_BOOL* leaf) override;
    // IzpObjectControlFloating
    STDMETHODIMP IsFloating(long* layer) override;
    // IzpObjectControlTransparent
    STDMETHODIMP IsTransparent(long x, long y, VARIANT_BOOL* hit) override;

private:
    HRESULT QueryOptional(REFIID iid, void** out);
    // The rectangle IzpObjectControl reports.
    RECT ControlRect() const noexcept;

    // Read-only after construction.
    const std::wstring label_;
    const EngineObjectTraits traits_;
    CEngineModule* const module_;
    // Keeps module_ alive.
    const BaseKF::ComPtr<IzpModule> moduleReference_;
    // Guarded by ObjectLock().
    std::vector<BaseKF::ComPtr<IDispatch>> children_;
    // Interlocked.
    volatile LONG childRequests_ = 0;

public:
    using InterfaceEntries = BaseKF::InterfaceMap<BaseKF::Expose<IDispatch>, BaseKF::Expose<IzpObjectInternal>,
                                                  BaseKF::Answer<&CEngineObject::QueryOptional>>;
};

}  // namespace zpHost
