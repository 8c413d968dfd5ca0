#pragma once
// CzpMSAATreeWindow: the tree item that stands for a window, the root from which the engine
// walks down through the window's accessible elements. Its element is the window's accessible
// object; the window's client object, when the creator has one, is listed together with it, so
// the children of both appear under the one item. Title bar, scroll bars, grip and client area
// are listed only while visible, child windows never: the engine reaches them as window items
// of their own.

#include <windows.h>
#include <oleacc.h>

#include "msaa/release_hook.h"
#include "tree/tree_item.h"
#include "zpMSAAAppHook.h"

namespace zpMSAAHook {

using TreeWindowInterfaces = BaseKF::Implements<IzpMSAATreeWindow>;

class CzpMSAATreeWindow : public CzpMSAATreeItem, public TreeWindowInterfaces {
public:
    CzpMSAATreeWindow() noexcept = default;

    // Initialises the item from the window's accessible object: the item of that element, with
    // the window's refined type name, the moniker suffix "W," and the window's occurrence among
    // its sibling windows as group index. Throws on failure.
    void InitWindowItem(IUnknown* internalObject, HWND window, IAccessible* windowObject);
    // Keeps the window's client object for the listing of children. Throws on failure.
    void SetClientObject(IAccessible* client);

    // Virtual operations
    BaseKF::ComPtr<IDispatch> CreateNativeInstance() override;
    void GetElementRefs(std::vector<zpMSAA::CMSAAElementRef>& refs) override;
    bool AcceptChild(LONG childId, IAccessible* child, LONG role) override;
    bool WantsElementParts() override { return false; }
    bool WantsWindowParts() override { return true; }

    // IzpObject: never S_FALSE.
    STDMETHODIMP get_Exists(VARIANT_BOOL* exists) override;
    // IzpMSAATreeItemIdentifier: follows the window's current caption.
    STDMETHODIMP get_ObjectIdentifier(VARIANT* identifier) override;
    // IzpMethodCallInformation, IzpObjectNaming: only a caption counts as an identifier.
    STDMETHODIMP HasIdentifier(VARIANT_BOOL* hasIdentifier) override;

    // IzpMSAATreeWindow
    HWND STDMETHODCALLTYPE GetWindow() override;

    void FinalRelease();

private:
    // Set by SetClientObject before the item is handed out; read-only afterwards (its fetches
    // are safe from any thread). Given back through the release hook to the thread that made it.
    zpMSAA::CMSAAElementRef client_;

public:
    using InterfaceEntries = TreeWindowInterfaces::AppendedMap<CzpMSAATreeItem::InterfaceEntries>;
};

// The window item factory: an initialised window item of window, whose element is windowObject
// and whose children include those of client (may be null); hands out its IDispatch face.
HRESULT CreateTreeWindowItem(IAccessible* client, IUnknown* internalObject, HWND window, IAccessible* windowObject,
                             IDispatch** item) noexcept;

}  // namespace zpMSAAHook
