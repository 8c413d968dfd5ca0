/*
 * Reads one item into an ElementNode, partly by late-bound property names and partly through
 * optional interfaces asked for with As. ReadItemProperties drives the rest: type name,
 * identification and rectangle first, then state words from the item and from its script instance,
 * and the details last, on request. An interface that is absent, or a call on it that fails, costs
 * only its own field, which keeps its default, stays an empty list or holds an error value. The
 * helpers share no state between calls.
 */
#include "tools/item_reader.h"

#include <algorithm>
#include <functional>

#include "base/automation.h"
#include "base/com_ptr.h"
#include "tools/dispatch_reader.h"
#include "zpOpenAppServices.h"

namespace zpInspect {
namespace {

using BaseKF::ComPtr;
using BaseKF::ScopedVariant;
using BaseKF::UniqueBstr;

// The kind is tested first, so a missing or failed read satisfies neither IsTrue nor IsFalse: an
// item without Visible is not reported as hidden.
bool IsTrue(const Value& v) { return v.kind == Value::Kind::Bool && v.flag; }
bool IsFalse(const Value& v) { return v.kind == Value::Kind::Bool && !v.flag; }

// One row of a state table: the member to read, the test of its value and the word added when the
// test holds. Two rows may name the same member, as State does, and it is then read once for each.
struct StateWord {
    const wchar_t* member;
    std::function<bool(const Value&)> applies;
    const wchar_t* word;
};

// Words for the item's own control state, read through IzpObjectControl's names.
const StateWord kItemStates[] = {
    {L"Exists", IsFalse, L"stale"},
    {L"Visible", IsFalse, L"hidden"},
    {L"Enabled", IsFalse, L"disabled"},
    {L"Focused", IsTrue, L"focused"},
};

// Without the kind test a missing value would equal 0, since integer defaults to 0 in every kind.
bool IsInteger(const Value& v, long long n) { return v.kind == Value::Kind::Integer && v.integer == n; }

// Words for what the script object says about the element, by the members scripts read.
const StateWord kScriptStates[] = {
    {L"Default", IsTrue, L"default"},
    {L"State", [](const Value& v) { return IsInteger(v, 1); }, L"checked"},
    {L"State", [](const Value& v) { return IsInteger(v, 2); }, L"mixed"},
    {L"Checked", IsTrue, L"checked"},
    {L"Pressed", IsTrue, L"pressed"},
    {L"Selected", IsTrue, L"selected"},
    {L"Expanded", IsTrue, L"expanded"},
    {L"ReadOnly", IsTrue, L"read-only"},
};

// Keeps the list free of duplicates: a script object with State 1 and Checked true yields
// "checked" once, at the place of its first match.
void AddWord(std::vector<std::wstring>& words, const wchar_t* word)
{
    if (std::find(words.begin(), words.end(), word) == words.end()) words.emplace_back(word);
}

// Falls back to "Object" when the interface is absent, the call fails or the name comes back null.
std::wstring TypeName(IDispatch* item)
{
    UniqueBstr name;
    if (auto info = ComPtr<IDispatch>(item).As<IzpMethodCallInformation2>())
        if (SUCCEEDED(info->GetObjectTypeName(name.Put())) && name) return name.Str();
    return L"Object";
}

// All four sides or none: if Height cannot be read as an integer, the other three are dropped too,
// so no rectangle with an invented side gets out.
std::optional<Rect> ReadRect(IDispatch* item)
{
    const Value left = ReadProperty(item, L"ScreenLeft");
    const Value top = ReadProperty(item, L"ScreenTop");
    const Value width = ReadProperty(item, L"Width");
    const Value height = ReadProperty(item, L"Height");
    for (const Value* v : {&left, &top, &width, &height})
        if (v->kind != Value::Kind::Integer) return std::nullopt;
    return Rect{static_cast<long>(left.integer), static_cast<long>(top.integer), static_cast<long>(width.integer),
                static_cast<long>(height.integer)};
}

// Adapts a BSTR getter: read receives the address to fill. A failure stays visible as an error
// value, distinct from a call that succeeds with a null string.
template <class Read>
Value ReadText(Read read)
{
    UniqueBstr text;
    const HRESULT hr = read(text.Put());
    if (FAILED(hr)) return Value::OfError(hr);
    return Value::OfNullableText(text.Get());
}

std::vector<std::wstring> Strings(const VARIANT& v)
{
    std::vector<std::wstring> result;
    if (v.vt != (VT_ARRAY | VT_BSTR) || !v.parray) return result;
    // The upper bound starts below the lower, so the loop runs zero times if the bounds cannot be
    // read. An empty array gives the same picture, for example 0 and -1.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        UniqueBstr s;
        // SafeArrayGetElement hands out a copy of the string, which s owns. An element that cannot
        // be read is left out, so positions in the result may differ from those in the array.
        if (SUCCEEDED(SafeArrayGetElement(v.parray, &i, s.Put()))) result.push_back(s.Str());
    }
    return result;
}

std::vector<NamingSchema> ReadNamingSchemas(IDispatch* item)
{
    std::vector<NamingSchema> result;
    auto naming = ComPtr<IDispatch>(item).As<IzpObjectNaming>();
    ScopedVariant schemas;
    if (!naming || FAILED(naming->GetNamingSchemas(schemas.Receive()))) return result;
    const VARIANT& v = schemas.Get();
    // The element type must be VT_UNKNOWN; an array of VT_DISPATCH is turned away as well.
    if (!(v.vt & VT_ARRAY) || !v.parray || (v.vt & VT_TYPEMASK) != VT_UNKNOWN) return result;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    SafeArrayGetUBound(v.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        ComPtr<IUnknown> element;
        // Elements that fail or lack the schema interface are skipped, while a schema whose name
        // or properties cannot be read is still listed with that part empty.
        if (FAILED(SafeArrayGetElement(v.parray, &i, element.PutVoid()))) continue;
        auto schema = element.As<IzpObjectNamingSchema>();
        if (!schema) continue;
        NamingSchema s;
        UniqueBstr name;
        if (SUCCEEDED(schema->GetSchemaName(name.Put()))) s.name = name.Str();
        ScopedVariant properties;
        if (SUCCEEDED(schema->GetSchemaProperties(properties.Receive()))) s.properties = Strings(properties.Get());
        result.push_back(std::move(s));
    }
    return result;
}

std::vector<std::wstring> ReadPropertyNames(IDispatch* item)
{
    std::vector<std::wstring> result;
    auto info = ComPtr<IDispatch>(item).As<IzpNameMappingPropertyInformation>();
    long count = 0;
    if (!info || FAILED(info->GetPropertyCount(&count))) return result;
    // Property indexes run from 0 to count - 1, and a name that fails is skipped without ending
    // the list.
    for (long i = 0; i < count; ++i) {
        UniqueBstr name;
        if (SUCCEEDED(info->GetPropertyName(i, name.Put()))) result.push_back(name.Str());
    }
    return result;
}

// The engine's convention for a check box's generic value: 0 checked, 1 unchecked or mixed,
// null disabled.
std::wstring GenericValueMeaning(const Value& key, const Value& value)
{
    // Only this exact key gives the value a meaning. With it, integer 1 reads "unchecked or
    // mixed", while integer 2 or a failed read gives an empty text.
    if (key.kind != Value::Kind::Text || key.text != L"GENERIC@CHECKBOX") return {};
    if (value.kind == Value::Kind::Null) return L"disabled";
    if (value.kind != Value::Kind::Integer) return {};
    if (value.integer == 0) return L"checked";
    if (value.integer == 1) return L"unchecked or mixed";
    return {};
}

// Each interface is asked for separately, so an item may offer any subset of them. The instance
// may be null, and members is then left empty.
ElementDetails ReadDetails(IDispatch* item, IDispatch* instance)
{
    ElementDetails d;
    d.moniker = ReadProperty(item, L"Moniker");
    if (auto info = ComPtr<IDispatch>(item).As<IzpMethodCallInformation2>())
        d.callName = ReadText([&](BSTR* out) { return info->GetMethodName(out); });
    if (auto custom = ComPtr<IDispatch>(item).As<IzpCustomControl>()) {
        d.genericKey = ReadText([&](BSTR* out) { return custom->GetGenericKey(out); });
        d.actionKind = ReadText([&](BSTR* out) { return custom->GetActionKind(out); });
        ScopedVariant value;
        const HRESULT hr = custom->GetGenericValue(value.Receive());
        d.genericValue = FAILED(hr) ? Value::OfError(hr) : Value::FromVariant(value.Get());
        // Must come after both reads above, because it interprets the stored key and value.
        d.genericValueMeaning = GenericValueMeaning(d.genericKey, d.genericValue);
    }
    d.namingSchemas = ReadNamingSchemas(item);
    d.propertyNames = ReadPropertyNames(item);
    if (instance) d.members = ListScriptMembers(instance);
    return d;
}

// Anything but a non-null VT_DISPATCH counts as having no script instance. The pointer is put in a
// ComPtr of its own before v goes out of scope.
ComPtr<IDispatch> Instance(IDispatch* item)
{
    ScopedVariant v;
    if (FAILED(GetProperty(item, L"Instance", v)) || v.Type() != VT_DISPATCH || !v.Get().pdispVal) return nullptr;
    return ComPtr<IDispatch>(v.Get().pdispVal);
}

}  // namespace

void ReadItemProperties(IDispatch* item, bool details, ElementNode& node)
{
    node.typeName = TypeName(item);
    node.identifier = ReadProperty(item, L"ObjectIdentifier");
    const Value group = ReadProperty(item, L"ObjectGroupIndex");
    // A group index that is not an integer becomes 1, the same as the field's default.
    node.groupIndex = group.kind == Value::Kind::Integer ? static_cast<long>(group.integer) : 1;
    node.rect = ReadRect(item);

    for (const StateWord& s : kItemStates)
        if (s.applies(ReadProperty(item, s.member))) AddWord(node.states, s.word);
    // Fetched once and used for both the script states and the details. Its words follow the
    // item's own, so states come out in table order, for example "disabled" before "checked".
    const ComPtr<IDispatch> instance = Instance(item);
    if (instance) {
        for (const StateWord& s : kScriptStates)
            if (s.applies(ReadProperty(instance.Get(), s.member))) AddWord(node.states, s.word);
    }
    // Left unset unless asked for, which lets an output format tell "not requested" from
    // "requested but empty".
    if (details) node.details = ReadDetails(item, instance.Get());
}

}  // namespace zpInspect
