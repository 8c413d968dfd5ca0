#pragma once
// The role behaviour objects of a tree item's script object. Each exposes one dual interface
// of the plug-in's type library; the script object (script_object.h) combines those that fit
// the item's role and state. Failed reads give the empty value with S_OK, so that scripts see
// empty values rather than errors; only DoDefaultAction, the Expanded put and the Text put
// report the provider's failure.

#include "base/automation.h"
#include "roles/role_part.h"
#include "zpMSAAAppHook.h"

namespace zpMSAAHook {

// ObjectType: the item's type name.
class CzpTreeObject : public RolePart<CzpTreeObject, IzpMSAATreeObject> {
public:
    // Throws when the name cannot be copied.
    explicit CzpTreeObject(BSTR typeName);

    STDMETHODIMP get_ObjectType(BSTR* typeName) override;

private:
    const BaseKF::UniqueBstr typeName_;
};

// Caption, description, value, default action and read-only state of every item.
class CzpMSAAObject : public ElementPart<CzpMSAAObject, IzpMSAATreeItemObject> {
public:
    // role: the element's, read when the script object is built.
    CzpMSAAObject(const RoleTarget& target, LONG role);

    STDMETHODIMP get_Caption(BSTR* caption) override;
    STDMETHODIMP get_Description(BSTR* description) override;
    STDMETHODIMP DoDefaultAction() override;
    STDMETHODIMP get_Value(BSTR* value) override;
    STDMETHODIMP put_Value(BSTR value) override;
    STDMETHODIMP get_ReadOnly(VARIANT_BOOL* readOnly) override;

private:
    const LONG role_;
};

// The element's position among its siblings, for items of elements (not window items).
class CzpMSAAControl : public ElementPart<CzpMSAAControl, IzpMSAATreeControlObject> {
public:
    CzpMSAAControl(const RoleTarget& target, LONG role);

    STDMETHODIMP get_ControlIndex(LONG* index) override;
    STDMETHODIMP get_ControlIndexInGroup(LONG* index) override;

private:
    const LONG role_;  // the element's, read when the script object is built
};

class CzpMSAAObjectFocusable : public ElementPart<CzpMSAAObjectFocusable, IzpMSAAObjectFocusable> {
public:
    using ElementPart::ElementPart;

    STDMETHODIMP get_Focused(VARIANT_BOOL* focused) override;
    STDMETHODIMP SetFocus() override;
};

class CzpMSAAObjectSelectable : public ElementPart<CzpMSAAObjectSelectable, IzpMSAAObjectSelectable> {
public:
    using ElementPart::ElementPart;

    STDMETHODIMP get_Selected(VARIANT_BOOL* selected) override;
    // Only VARIANT_TRUE takes the selection; any other value removes it.
    STDMETHODIMP put_Selected(VARIANT_BOOL selected) override;
};

class CzpMSAAOutlineObject : public ElementPart<CzpMSAAOutlineObject, IzpMSAAOutlineObject> {
public:
    using ElementPart::ElementPart;

    STDMETHODIMP get_Expanded(VARIANT_BOOL* expanded) override;
    // Clicks the item (its default action) unless it already is as wanted.
    STDMETHODIMP put_Expanded(VARIANT_BOOL expanded) override;
};

class CzpMSAAButtonObject : public ElementPart<CzpMSAAButtonObject, IzpMSAAButtonObject> {
public:
    using ElementPart::ElementPart;

    STDMETHODIMP get_Default(VARIANT_BOOL* isDefault) override;
    // Pressed or checked.
    STDMETHODIMP get_Pressed(VARIANT_BOOL* pressed) override;
};

class CzpMSAAEditObject : public ElementPart<CzpMSAAEditObject, IzpMSAAEditObject> {
public:
    using ElementPart::ElementPart;

    STDMETHODIMP get_Text(BSTR* text) override;
    STDMETHODIMP put_Text(BSTR text) override;
};

class CzpMSAAMenuItemObject : public ElementPart<CzpMSAAMenuItemObject, IzpMSAAMenuItem> {
public:
    using ElementPart::ElementPart;

    STDMETHODIMP get_Checked(VARIANT_BOOL* checked) override;
};

// Check buttons and radio buttons: 0 unchecked, 1 checked, 2 indeterminate.
class CzpMSAACheckboxObject : public ElementPart<CzpMSAACheckboxObject, IzpMSAACheckbox> {
public:
    using ElementPart::ElementPart;

    STDMETHODIMP get_State(LONG* state) override;
    // Clicks the element until it shows the wanted state, three times at most; S_OK even when
    // it never does.
    STDMETHODIMP put_State(LONG state) override;
};

// The native object model of a window item's window.
class CzpMSAANativeOMDisp : public RolePart<CzpMSAANativeOMDisp, IzpMSAANativeOMDisp> {
public:
    explicit CzpMSAANativeOMDisp(HWND window) noexcept : window_(window) {}

    STDMETHODIMP get_NativeObject(IDispatch** object) override;

private:
    const HWND window_;
};

}  // namespace zpMSAAHook
