/*
 * Implements the tree item that stands for a whole window. Creation first fills the item from the
 * window's accessible object, then adjusts its type name, moniker and group index, and last
 * attaches the client object as a second source of elements. Afterwards the base item does most of
 * the work, while the overrides here filter the children, check that the window still lives and
 * keep the shown identifier in step with the caption.
 */
#include "tree/tree_window.h"

#include <string>
#include <utility>

#include "base/global_interface_table.h"
#include "msaa/guarded_reads.h"
#include "msaa/item_moniker.h"
#include "msaa/role_tables.h"
#include "msaa/window_type_name.h"
#include "tree/destroyed_windows.h"
#include "tree/name_registries.h"
#include "tree/naming.h"

using namespace zpMSAA;

namespace zpMSAAHook {

namespace {

// The parts of a window that come and go with its styles; listed only while shown.
constexpr MSAARoleSet kWindowPartRoles{ROLE_SYSTEM_TITLEBAR, ROLE_SYSTEM_SCROLLBAR, ROLE_SYSTEM_GRIP,
                                       ROLE_SYSTEM_CLIENT};

// The type is tested before lVal is read, since the union holds a number only for VT_I4. An empty
// index or 1 gives false, 2 gives true.
bool HoldsGroupIndexAbove1(const VARIANT& groupIndex) noexcept
{
    return groupIndex.vt == VT_I4 && groupIndex.lVal > 1;
}

}  // namespace

void CzpMSAATreeWindow::InitWindowItem(IUnknown* internalObject, HWND window, IAccessible* windowObject)
{
    // Done before WindowOccurrence is asked below: Windows reuses handles, so state kept for a
    // dead window could pass for that of a new one.
    DropStateOfDestroyedWindows();
    TreeItemInit init;
    init.internalObject = internalObject;
    init.pivotWindow = window;
    init.element = windowObject;
    InitFromElement(init);

    bool plainPopup = false;
    typeName_ = MSAAGetWindowTypeName(typeName_, window, &plainPopup);
    // An empty identifier switches off the numbering below, and get_ObjectIdentifier then never
    // fills it from the caption.
    if (plainPopup) SetObjectIdentifier(BaseKF::ScopedVariant());

    // Must come before the occurrence lookup, which is given the moniker with its suffix.
    moniker_ = BaseKF::UniqueBstr::From(std::wstring(moniker_.View()) + std::wstring(kMSAAWindowMonikerSuffix));

    const BaseKF::ScopedVariant identifier = ObjectIdentifierCopy();
    // Only a text identifier can be numbered, and an index already above 1 is kept.
    if (identifier.Type() == VT_BSTR && !HoldsGroupIndexAbove1(objectGroupIndex_.Get())) {
        // Type name and identifier are joined without a separator: "Dialog" and "Open" give
        // "DialogOpen".
        const std::wstring key = std::wstring(typeName_) +
                                 std::wstring(identifier.Get().bstrVal, SysStringLen(identifier.Get().bstrVal));
        const LONG occurrence = WindowOccurrence(moniker_.View(), key, window);
        // An occurrence of 0 leaves the index as it is; 1 gives index 2, 2 gives index 3.
        if (occurrence > 0) objectGroupIndex_ = BaseKF::ScopedVariant::OfI4(occurrence + 1);
    }
}

void CzpMSAATreeWindow::SetClientObject(IAccessible* client)
{
    // The client may be null; the reference then holds no object and GetElementRefs leaves it out.
    client_ = CMSAAElementRef(client, CHILDID_SELF);
}

BaseKF::ComPtr<IDispatch> CzpMSAATreeWindow::CreateNativeInstance()
{
    if (!IsWindow(pivotWindow_)) return {};
    return CzpMSAATreeItem::CreateNativeInstance();
}

void CzpMSAATreeWindow::GetElementRefs(std::vector<CMSAAElementRef>& refs)
{
    CzpMSAATreeItem::GetElementRefs(refs);
    // Added after the base item's references, so the client comes last in the list.
    if (client_.HoldsObject()) refs.push_back(client_);
}

bool CzpMSAATreeWindow::AcceptChild(LONG childId, IAccessible* child, LONG role)
{
    // Child windows are not listed as children; the module gives them objects of their own through
    // GetWindowObject.
    if (role == ROLE_SYSTEM_WINDOW) return false;
    // The state is read for these roles only, which spares the other children a call.
    if (kWindowPartRoles.Contains(role)) return (MSAAGetState(childId, child) & STATE_SYSTEM_INVISIBLE) == 0;
    return true;
}

STDMETHODIMP CzpMSAATreeWindow::get_Exists(VARIANT_BOOL* exists)
{
    const HRESULT hr = CzpMSAATreeItem::get_Exists(exists);
    // Turns every success code into S_OK; the answer itself is in the out value.
    return SUCCEEDED(hr) ? S_OK : hr;
}

STDMETHODIMP CzpMSAATreeWindow::get_ObjectIdentifier(VARIANT* identifier)
{
    return BaseKF::ComMethod(BaseKF::Out(identifier), [&] {
        // The item keeps its moniker; only the identifier the engine shows follows the caption.
        if (ObjectIdentifierCopy().Type() != VT_EMPTY) {
            BaseKF::UniqueBstr caption;
            // A window thread that does not take the read leaves the identifier as it was.
            WithElement([&](IAccessible* element) { caption = ElementCaption(element, childId_, role_); });
            // An empty caption, or one that could not be read, keeps the last identifier.
            if (caption.Length() > 0) SetObjectIdentifier(BaseKF::ScopedVariant::OfString(caption.View()));
        }
        // Moves out a copy, so the item keeps its own identifier for the next call.
        ObjectIdentifierCopy().MoveTo(identifier);
        return S_OK;
    });
}

STDMETHODIMP CzpMSAATreeWindow::HasIdentifier(VARIANT_BOOL* hasIdentifier)
{
    // The engine's contract: a null out pointer is no error here.
    return BaseKF::ComMethodOr(S_OK, BaseKF::Out(hasIdentifier), [&] {
        *hasIdentifier = ObjectIdentifierCopy().Type() == VT_BSTR ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HWND STDMETHODCALLTYPE CzpMSAATreeWindow::GetWindow() { return pivotWindow_; }

void CzpMSAATreeWindow::FinalRelease()
{
    // The client reference is dropped here, before the base item lets go of its own state.
    client_ = CMSAAElementRef();
    CzpMSAATreeItem::FinalRelease();
}

HRESULT CreateTreeWindowItem(IAccessible* client, IUnknown* internalObject, HWND window, IAccessible* windowObject,
                             IDispatch** item) noexcept
{
    return BaseKF::ComMethod(BaseKF::Out(item), [&] {
        auto created = BaseKF::MakeObject<CzpMSAATreeWindow>();
        created->InitWindowItem(internalObject, window, windowObject);
        created->SetClientObject(client);
        // The caller gets a reference of its own from QueryInterface; if that fails, the new item
        // goes away with the local pointer.
        return created->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(item));
    });
}

}  // namespace zpMSAAHook
