/*
 * Assembles the dispatch object that a script sees for one tree item by adding parts to a
 * CDispatchMixed. BuildScriptObject chooses the parts from the roles, state and flags in the
 * recipe, and a table gives the factory for the part that belongs to a role. A part that cannot be
 * made or added throws, so the caller gets the full set or an exception.
 */
#include "roles/script_object.h"

#include "dispatch/dispatch_mixed.h"
#include "roles/behaviours.h"
#include "roles/list_properties.h"
#include "roles/tab_list_properties.h"

using namespace zpMSAA;

namespace zpMSAAHook {
namespace {

using PartFactory = BaseKF::ComPtr<IDispatch> (*)(const RoleTarget& target);

// Gives each part class a plain function of one signature, whose address fits the table; MakePart,
// with its forwarded arguments, has no such single type.
template <class Part>
BaseKF::ComPtr<IDispatch> MakeElementPart(const RoleTarget& target)
{
    return MakePart<Part>(target);
}

struct RolePartEntry {
    LONG role;
    PartFactory make;
};

// The part each role adds; other roles add none.
constexpr RolePartEntry kRoleParts[] = {
    {ROLE_SYSTEM_MENUITEM, &MakeElementPart<CzpMSAAMenuItemObject>},
    {ROLE_SYSTEM_LIST, &MakeElementPart<CzpMSAAListProperties>},
    {ROLE_SYSTEM_OUTLINEITEM, &MakeElementPart<CzpMSAAOutlineObject>},
    {ROLE_SYSTEM_TEXT, &MakeElementPart<CzpMSAAEditObject>},
    {ROLE_SYSTEM_PUSHBUTTON, &MakeElementPart<CzpMSAAButtonObject>},
    {ROLE_SYSTEM_CHECKBUTTON, &MakeElementPart<CzpMSAACheckboxObject>},
    {ROLE_SYSTEM_RADIOBUTTON, &MakeElementPart<CzpMSAACheckboxObject>},
    {ROLE_SYSTEM_COMBOBOX, &MakeElementPart<CzpMSAAComboboxProperties>},
    {ROLE_SYSTEM_PAGETABLIST, &MakeElementPart<CzpMSAATabListProperties>},
};

// The result is null for a role without a part of its own, so it must be tested before it is
// called.
PartFactory RolePartOf(LONG role) noexcept
{
    for (const RolePartEntry& entry : kRoleParts)
        if (entry.role == role) return entry.make;
    return nullptr;
}

constexpr LONG kSelectableStates = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_MULTISELECTABLE | STATE_SYSTEM_EXTSELECTABLE;

void Add(zpOpenAppHook::CDispatchMixed& mixed, const BaseKF::ComPtr<IDispatch>& part)
{
    BaseKF::ThrowIfFailed(mixed.AddSource(part.Get()));
}

}  // namespace

BaseKF::ComPtr<IDispatch> BuildScriptObject(const ScriptObjectRecipe& recipe)
{
    const RoleTarget& target = recipe.target;
    auto mixed = BaseKF::MakeObject<zpOpenAppHook::CDispatchMixed>();
    // Names and calls go to the first part that knows them, so the order is the contract.
    Add(*mixed.Get(), MakePart<CzpTreeObject>(recipe.typeName));
    Add(*mixed.Get(), MakePart<CzpMSAAObject>(target, recipe.elementRole));
    for (const auto& part : recipe.identification) Add(*mixed.Get(), part);
    if (recipe.elementParts) Add(*mixed.Get(), MakePart<CzpMSAAControl>(target, recipe.elementRole));
    if (recipe.windowParts) Add(*mixed.Get(), MakePart<CzpMSAANativeOMDisp>(target.window));
    // The item's role is looked up here, while the common and position parts were given the
    // element's role; the recipe carries the two separately.
    if (const PartFactory make = RolePartOf(recipe.role)) Add(*mixed.Get(), make(target));
    // A list selects its items; it is not selected itself.
    const LONG state = recipe.elementState;
    // Any one of the three bits is enough: a list item with STATE_SYSTEM_SELECTABLE gets the part,
    // a list with STATE_SYSTEM_MULTISELECTABLE does not.
    if (recipe.role != ROLE_SYSTEM_LIST && (state & kSelectableStates))
        Add(*mixed.Get(), MakePart<CzpMSAAObjectSelectable>(target));
    if (state & STATE_SYSTEM_FOCUSABLE) Add(*mixed.Get(), MakePart<CzpMSAAObjectFocusable>(target));
    BaseKF::ComPtr<IDispatch> script;
    // QueryInterface adds a reference for script, which keeps the object alive when mixed goes out
    // of scope.
    BaseKF::ThrowIfFailed(mixed->QueryInterface(IID_IDispatch, script.PutVoid()));
    return script;
}

}  // namespace zpMSAAHook
