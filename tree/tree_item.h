#pragma once
// Tree items: the engine's objects for the accessible elements of the tested application.
//
// An item stands for one element (an IAccessible object, or a simple element of one), made when
// its parent's children are listed and never reused: every listing makes new items, and the
// items of an earlier listing stay valid while nothing has changed. The element is held as a
// reference made on the GUI thread of the item's pivot window, and every call that reaches the
// element (listing, location, state, existence, the script object's members, the drivers) runs
// on that thread: an engine thread never calls into the element's apartment itself, so a GUI
// thread that stops pumping holds it no longer than the start-wait time-out.
//
// CBaseTreeItem holds what every item has (identification, existence snapshot, pivot window)
// and declares the virtual operations through which derived items (the window item) change the
// behaviour; CzpMSAATreeItem is the item of an accessible element.

#include <windows.h>
#include <oleacc.h>
#include <memory>
#include <vector>

#include "base/automation.h"
#include "base/objects/freemarshaled_object.h"
#include "base/global_interface_table.h"
#include "dispatch/multi_dispatch.h"
#include "msaa/element_ref.h"
#include "msaa/guarded_reads.h"
#include "tree/name_mapping_property_information.h"
#include "tree/name_registries.h"
#include "zpMSAAAppHook.h"
#include "zpOpenAppServices.h"

namespace zpMSAAHook {

// What an item is initialised from (InitFromElement).
struct TreeItemInit {
    IUnknown* internalObject = nullptr;      // the engine-side object; children inherit it
    IzpGeneration* parentGeneration = nullptr;  // the parent's children generation; null for a root
    HWND pivotWindow = nullptr;              // its thread runs the item's element calls
    BSTR baseMoniker = nullptr;              // the parent's moniker; null or empty for a root
    // The listing's reference of the element, which the item takes over with what it read;
    // without one the item makes its own reference of element and childId.
    zpMSAA::CMSAAElementRef* collected = nullptr;
    IAccessible* element = nullptr;
    LONG childId = CHILDID_SELF;
    LONG id = 0;                              // position in the listing that made the item
    LONG role = 0;                            // 0: read it from the element
    zpMSAA::CSiblingNameRegistry* siblings = nullptr;  // the listing's registry; null for an item made alone
};

class CBaseTreeItem;
class CzpMSAATreeItem;

// The interfaces of every item. Their order fixes the dispatch search (the last one is searched
// first, so it answers a name that several declare) and the order of the map's entries.
using BaseTreeItemInterfaces = BaseKF::Implements<
    BaseKF::AlsoAnswers<zpOpenAppHook::IDispatchMultiImpl<CBaseTreeItem, IzpObject2>, IzpObject, IDispatch>,
    zpOpenAppHook::IDispatchMultiImpl<CBaseTreeItem, IzpMSAATreeItemIdentifier>,
    zpOpenAppHook::IDispatchMultiImpl<CBaseTreeItem, IzpMSAATreeItemIdentifier2>,
    zpOpenAppHook::IDispatchMultiImpl<CBaseTreeItem, IzpCustomControl>, IzpObjectInternal, IzpObjectWithPivotWindow,
    IzpMethodCallInformation, IzpMethodCallInformation2, IzpObjectDetails, IzpMSAATreeItem,
    IzpNameMappingPropertyInformationImpl<CBaseTreeItem>>;

// IzpGenericListDriver and IzpGenericComboboxDriver both begin with GetItemRect: each face hands
// its own to a member of the item named for it.
template <class Class>
class ListDriverFace : public zpOpenAppHook::IDispatchMultiImpl<Class, IzpGenericListDriver> {
public:
    STDMETHODIMP GetItemRect(LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom, LONG_PTR* window,
                             VARIANT_BOOL* found) final
    {
        return static_cast<Class*>(this)->ListItemRect(index, left, top, right, bottom, window, found);
    }
};
template <class Class>
class ComboboxDriverFace : public zpOpenAppHook::IDispatchMultiImpl<Class, IzpGenericComboboxDriver> {
public:
    STDMETHODIMP GetItemRect(LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom, LONG_PTR* window,
                             VARIANT_BOOL* found) final
    {
        return static_cast<Class*>(this)->ComboboxItemRect(index, left, top, right, bottom, window, found);
    }
};

// The interfaces that an item of an accessible element adds, in the same sense.
using TreeItemInterfaces = BaseKF::Implements<
    zpOpenAppHook::IDispatchMultiImpl<CzpMSAATreeItem, IzpObjectControl>,
    zpOpenAppHook::IDispatchMultiImpl<CzpMSAATreeItem, IzpGenericTabListDriver>,
    ListDriverFace<CzpMSAATreeItem>, ComboboxDriverFace<CzpMSAATreeItem>, IzpObjectNaming,
    IzpObjectControlTransparent, IzpObjectControlFloating, IzpBogusInstance>;

class CBaseTreeItem : public zpOpenAppHook::CFreemarshaledObject,
                      public zpOpenAppHook::CMultiDispatchRoot,
                      public BaseTreeItemInterfaces {
public:
    // Virtual operations, overridden by the window item where it differs.

    // Takes the internal object, the tree stamp, the pivot window and thread, and the snapshot
    // of the parent generation.
    virtual HRESULT InitItem(IUnknown* internalObject, IzpGeneration* parentGeneration, HWND pivotWindow);
    // The item's script object; null when the element cannot be had. Throws on failure.
    virtual BaseKF::ComPtr<IDispatch> CreateNativeInstance() = 0;
    // The item's children in hand-out order; empty for a simple element or when the listing
    // cannot run. Throws on failure.
    virtual void BuildChildren(std::vector<BaseKF::ComPtr<IDispatch>>& children) = 0;
    // The recorded action: S_FALSE without an action kind, else S_OK with a copy of it and
    // both flags set. Each out argument may be null.
    virtual HRESULT QueryActionKind(BSTR* actionKind, VARIANT_BOOL* recordable, VARIANT_BOOL* clickable) = 0;
    // The item was found not to exist (once): its children stop existing, its element goes.
    virtual void OnItemDead() = 0;
    // The elements whose children are the item's children, owned by the calling thread.
    virtual void GetElementRefs(std::vector<zpMSAA::CMSAAElementRef>& refs) = 0;
    // Whether a child found under the item's elements is listed.
    virtual bool AcceptChild(LONG childId, IAccessible* child, LONG role) = 0;
    // Which role behaviour parts the script object gets.
    virtual bool WantsElementParts() = 0;
    virtual bool WantsWindowParts() = 0;
    // Initialises the item in one step: InitItem, element reference, role, naming and moniker.
    // Throws on failure.
    virtual void InitFromElement(const TreeItemInit& init) = 0;

    // IzpObject
    STDMETHODIMP get_Name(BSTR* name) override;
    STDMETHODIMP get_Instance(IDispatch** instance) override;
    STDMETHODIMP get_TypeName(BSTR* typeName) override;
    STDMETHODIMP get_Exists(VARIANT_BOOL* exists) override;
    STDMETHODIMP get_Moniker(BSTR* moniker) override;

    // IzpMSAATreeItemIdentifier, IzpMSAATreeItemIdentifier2
    STDMETHODIMP get_ObjectIdentifier(VARIANT* identifier) override;
    STDMETHODIMP get_ObjectGroupIndex(VARIANT* groupIndex) override;

    // IzpObjectInternal
    STDMETHODIMP GetInternalObject(IUnknown** internalObject) override;
    // IzpObjectWithPivotWindow
    STDMETHODIMP GetPivotWindow(LONG_PTR* window) override;
    // IzpObjectDetails
    STDMETHODIMP GetShowProperties(VARIANT_BOOL* show) override;
    STDMETHODIMP GetShowMethods(VARIANT_BOOL* show) override;
    // IzpMSAATreeItem
    STDMETHODIMP GetChildren(VARIANT* children) override;
    STDMETHODIMP HasChildren(VARIANT_BOOL* hasChildren) override;

    HWND PivotWindow() const noexcept { return pivotWindow_; }
    DWORD PivotThread() const noexcept { return pivotThread_; }
    BSTR Moniker() const noexcept { return moniker_.Get(); }
    IUnknown* InternalObject() const noexcept { return internal_.Get(); }
    // Copies of ObjectIdentifier and ObjectGroupIndex. The identifier is read under the object
    // lock: the window item replaces it when its caption changes.
    BaseKF::ScopedVariant ObjectIdentifierCopy();
    BaseKF::ScopedVariant ObjectGroupIndexCopy();

protected:
    CBaseTreeItem() noexcept = default;

    void FinalRelease();

    // The element check of Exists, made on the pivot window's thread: S_OK with answers set
    // when the element still answers its role; RPC_E_TIMEOUT when that thread did not take the
    // check (nothing was learnt about the element). Any thread.
    virtual HRESULT ElementAnswersItsRole(bool& answers) = 0;
    // Clears the alive flag; the first call runs OnItemDead. True when this call did it.
    bool MarkDead();
    bool Alive() noexcept { return InterlockedCompareExchange(&alive_, 0, 0) != 0; }
    // The tree stamp, pivot window and parent generation still vouch for the item.
    bool PassesBasicCheck();

    void SetObjectIdentifier(BaseKF::ScopedVariant identifier);

    // Written while the item is initialised (InitItem, InitFromElement, and for a window item
    // InitWindowItem, which refines the moniker and the group index), before it is handed
    // out; read-only afterwards.
    BaseKF::ComPtr<IUnknown> internal_;
    BaseKF::UniqueBstr name_;  // no operation sets it
    BaseKF::UniqueBstr moniker_;
    BaseKF::ScopedVariant objectGroupIndex_;
    BaseKF::ComPtr<IzpGeneration> parentGeneration_;
    LONG parentGenerationNumber_ = 0;
    LONG treeStamp_ = 0;
    HWND pivotWindow_ = nullptr;
    DWORD pivotThread_ = 0;

private:
    // Under ObjectLock(): objectIdentifier_, instanceCookie_ (the script object's registration,
    // set once by the first Instance).
    BaseKF::ScopedVariant objectIdentifier_;
    BaseKF::UniqueGitCookie instanceCookie_;
    // Interlocked; each goes one way only (stale 0 -> 1, alive 1 -> 0).
    volatile LONG stale_ = 0;
    volatile LONG alive_ = 1;

public:
    using InterfaceEntries = BaseTreeItemInterfaces::ExtendedMap<CFreemarshaledObject::InterfaceEntries>;
};

// A row of the geometry getters' table (tree_item_control.cpp).
struct ItemGeometryPart;

class CzpMSAATreeItem : public CBaseTreeItem, public TreeItemInterfaces {
public:
    CzpMSAATreeItem() noexcept = default;

    // Virtual operations
    BaseKF::ComPtr<IDispatch> CreateNativeInstance() override;
    void BuildChildren(std::vector<BaseKF::ComPtr<IDispatch>>& children) override;
    HRESULT QueryActionKind(BSTR* actionKind, VARIANT_BOOL* recordable, VARIANT_BOOL* clickable) override;
    void OnItemDead() override;
    void GetElementRefs(std::vector<zpMSAA::CMSAAElementRef>& refs) override;
    bool AcceptChild(LONG childId, IAccessible* child, LONG role) override;
    bool WantsElementParts() override { return true; }
    bool WantsWindowParts() override { return false; }
    void InitFromElement(const TreeItemInit& init) override;

    // IzpObject, IzpObject2
    STDMETHODIMP get_Id(LONG* id) override;
    STDMETHODIMP ChildrenChanged(VARIANT_BOOL* changed) override;

    // IzpCustomControl
    STDMETHODIMP GetGenericKey(BSTR* key) override;
    STDMETHODIMP GetGenericValue(VARIANT* value) override;
    STDMETHODIMP SetGenericValue(VARIANT value) override;
    STDMETHODIMP GetActionKind(BSTR* actionKind) override;

    // IzpMethodCallInformation (HasIdentifier also serves IzpObjectNaming)
    STDMETHODIMP HasIdentifier(VARIANT_BOOL* hasIdentifier) override;
    STDMETHODIMP GetCallTypeName(BSTR* callTypeName) override;
    STDMETHODIMP GetCallFlag(VARIANT_BOOL* flag) override;
    STDMETHODIMP GetParameterCount(LONG* count) override;
    STDMETHODIMP GetParameterName(LONG index, BSTR* parameterName) override;
    // IzpMethodCallInformation2
    STDMETHODIMP GetMethodName(BSTR* methodName) override;
    STDMETHODIMP GetObjectTypeName(BSTR* objectTypeName) override;

    // IzpObjectNaming
    STDMETHODIMP GetNamingSchemas(VARIANT* schemas) override;
    STDMETHODIMP GetNamingSchema(BSTR schemaName, LONG propertyCount, IzpObjectNamingSchema** schema) override;

    // IzpObjectControl
    STDMETHODIMP get_Visible(VARIANT_BOOL* visible) override;
    STDMETHODIMP get_Left(LONG* left) override;
    STDMETHODIMP get_Top(LONG* top) override;
    STDMETHODIMP get_Width(ULONG* width) override;
    STDMETHODIMP get_Height(ULONG* height) override;
    STDMETHODIMP get_ScreenLeft(LONG* screenLeft) override;
    STDMETHODIMP get_ScreenTop(LONG* screenTop) override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* enabled) override;
    STDMETHODIMP GetInstanceHandle(LONG* handle, VARIANT_BOOL* result) override;
    STDMETHODIMP get_Focused(VARIANT_BOOL* focused) override;
    STDMETHODIMP put_Focused(VARIANT_BOOL focused) override;
    STDMETHODIMP MakeVisible(LONG clientX, LONG clientY) override;

    // IzpGenericTabListDriver, IzpGenericListDriver, IzpGenericComboboxDriver (the two
    // GetItemRect through their faces)
    STDMETHODIMP GetTabRect(LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom, LONG_PTR* window,
                            VARIANT_BOOL* found) override;
    HRESULT ListItemRect(LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom, LONG_PTR* window,
                         VARIANT_BOOL* found);
    STDMETHODIMP ClearSelection() override;
    HRESULT ComboboxItemRect(LONG index, LONG* left, LONG* top, LONG* right, LONG* bottom, LONG_PTR* window,
                             VARIANT_BOOL* found);

    // IzpObjectControlTransparent, IzpObjectControlFloating
    STDMETHODIMP IsTransparent(LONG x, LONG y, VARIANT_BOOL* hit) override;
    STDMETHODIMP IsFloating(LONG* layer) override;

    // IzpBogusInstance
    STDMETHODIMP GetBogusInstance(IDispatch** instance) override;

    LONG Role() const noexcept { return role_; }
    LONG ChildId() const noexcept { return childId_; }
    std::wstring_view TypeName() const noexcept { return typeName_; }
    LONG ControlIndex() const noexcept { return controlIndex_; }
    // Runs call(element) on the pivot window's thread (MSAAWithElementOnWindowThread): S_OK,
    // S_FALSE once the item is dead or when the element cannot be had, RPC_E_TIMEOUT when the
    // step did not run.
    template <class F>
    HRESULT WithElement(F&& call)
    {
        const auto element = ElementReference();
        return zpMSAA::MSAAWithElementOnWindowThread(element.get(), pivotWindow_, call);
    }
    // The element's reference (shared with the script object's parts); null once the item is
    // dead.
    std::shared_ptr<const zpMSAA::CMSAAElementRef> ElementReference();

    void FinalRelease();

protected:
    HRESULT ElementAnswersItsRole(bool& answers) override;

    // Written while the item is initialised (InitFromElement; a window item refines the type
    // name in InitWindowItem), before it is handed out; read-only afterwards. The type name is
    // constant text of the role and window tables.
    std::wstring_view typeName_;
    LONG childId_ = CHILDID_SELF;
    LONG role_ = 0;
    LONG controlIndex_ = 0;
    LONG id_ = 0;

private:
    // The generic key of the item's role and its type name from the role table (before any
    // refinement); made when asked: most items are never asked.
    BaseKF::UniqueBstr GenericKey() const;

    // Lists the children on the calling thread, which is the owner thread of the listing.
    void ListChildrenHere(std::vector<BaseKF::ComPtr<IDispatch>>& children);
    // The element's screen rectangle, read on the pivot window's thread: S_OK, S_FALSE when
    // there is no element, RPC_E_TIMEOUT when that thread cannot be reached (zero then).
    HRESULT ReadLocation(zpMSAA::MSAALocation& location);
    zpMSAA::MSAALocation ReadLocation();
    RECT PivotWindowRect();
    // A geometry getter of IzpObjectControl by its row of the table (tree_item_control.cpp).
    template <class T>
    HRESULT ReadGeometry(const ItemGeometryPart& part, T& value);
    // The element's state bits, read on the pivot window's thread; S_OK, S_FALSE (no element)
    // or RPC_E_TIMEOUT, as ReadLocation.
    HRESULT ReadState(LONG& state);

    // Under ObjectLock(): element_ (dropped when the item dies), childrenGeneration_. A call
    // holds a copy of the pointer for its duration instead of the item's lock, so a death on
    // another thread gives the reference up only once no call uses it any more.
    std::shared_ptr<const zpMSAA::CMSAAElementRef> element_;
    BaseKF::ComPtr<IzpGeneration> childrenGeneration_;

public:
    using InterfaceEntries = TreeItemInterfaces::ExtendedMap<CBaseTreeItem::InterfaceEntries>;
};

// Creates an item of the element, initialised, and hands out its IDispatch face. Used for
// children and for roots made over an element without a window item.
HRESULT CreateTreeItem(const TreeItemInit& init, IDispatch** item) noexcept;

}  // namespace zpMSAAHook
