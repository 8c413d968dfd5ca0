/*
 * Fills one node from a legacy object in two stages: type name, item name and Id from the object
 * itself, then role, states and rectangle from the script object behind its Instance property. The
 * details come from a fixed table of members instead of type information, and the object at level
 * 0 gets a second set through its client view. Lookups of nested objects pass null along, so a
 * broken chain ends in null without a test at each step.
 */
#include "tools/legacy_walker.h"

#include "base/automation.h"
#include "tools/dispatch_reader.h"

namespace zpInspect {
namespace {

using BaseKF::ComPtr;

// A null object, a failed read and a value that is no object all give null, so calls can be
// nested.
ComPtr<IDispatch> ObjectProperty(IDispatch* object, const wchar_t* name)
{
    BaseKF::ScopedVariant v;
    if (!object || FAILED(GetProperty(object, name, v)) || v.Type() != VT_DISPATCH || !v.Get().pdispVal) return nullptr;
    return ComPtr<IDispatch>(v.Get().pdispVal);
}

// A failed read has no text kind and so ends as an empty string, not as an error.
std::wstring TextOf(const Value& v) { return v.kind == Value::Kind::Text ? v.text : std::wstring(); }

// The wrapper's state text: the system's texts of the state bits, one a line.
std::vector<std::wstring> StateWords(const Value& state)
{
    std::vector<std::wstring> words;
    const std::wstring text = TextOf(state);
    // With "focused\r\nfocusable" the first word is 0 to 7 and at moves to 9; the second ends at
    // 18, the text's size, and at becomes 20, which ends the loop. Empty lines add no word.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(L"\r\n", at);
        if (end == std::wstring::npos) end = text.size();
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return words;
}

// The order must match the fields of Rect, because ReadLocation fills them by position.
const wchar_t* const kLocationMembers[] = {L"SLeft", L"STop", L"Width", L"Height"};

std::optional<Rect> ReadLocation(IDispatch* location)
{
    long sides[4] = {};
    for (int i = 0; i < 4; ++i) {
        const Value v = ReadProperty(location, kLocationMembers[i]);
        // One side that is not an integer discards the whole rectangle.
        if (v.kind != Value::Kind::Integer) return std::nullopt;
        sides[i] = static_cast<long>(v.integer);
    }
    return Rect{sides[0], sides[1], sides[2], sides[3]};
}

struct WrapperMember {
    const wchar_t* name;
    bool writable;
};

const WrapperMember kWrapperMembers[] = {
    {L"AName", true}, {L"Value", true}, {L"Description", false}, {L"Role", false}, {L"State", false},
};

// A null object yields E_POINTER as the member's value, so the row is still listed and shows why
// it has no value.
ScriptMember ReadMember(IDispatch* object, const std::wstring& prefix, const wchar_t* name, bool writable)
{
    BaseKF::ScopedVariant v;
    const HRESULT hr = object ? GetProperty(object, name, v) : E_POINTER;
    return ScriptMember{prefix + name, L"property", writable, SUCCEEDED(hr) ? Value::FromVariant(v.Get()) : Value::OfError(hr)};
}

// The wrapper's element members and its location's, named as a script reaches them.
void AddWrapperMembers(IDispatch* wrapper, const std::wstring& prefix, std::vector<ScriptMember>& members)
{
    // Five element members, then four of the location: nine rows whatever can be read. The prefix
    // keeps the two sets of a window apart, as in "Value" and "MSAA.AsClient.Value".
    for (const WrapperMember& m : kWrapperMembers) members.push_back(ReadMember(wrapper, prefix, m.name, m.writable));
    const ComPtr<IDispatch> location = ObjectProperty(wrapper, L"Location");
    for (const wchar_t* side : kLocationMembers)
        members.push_back(ReadMember(location.Get(), prefix + L"Location.", side, false));
}

ElementDetails ReadDetails(IDispatch* object, IDispatch* instance, bool window)
{
    ElementDetails d;
    d.moniker = ReadProperty(object, L"Moniker");
    AddWrapperMembers(instance, L"", d.members);
    if (window) {
        // The temporary that holds the MSAA object lives until the end of this statement, so its
        // raw pointer stays valid during the outer call.
        const ComPtr<IDispatch> client = ObjectProperty(ObjectProperty(instance, L"MSAA").Get(), L"AsClient");
        AddWrapperMembers(client.Get(), L"MSAA.AsClient.", d.members);
    }
    return d;
}

}  // namespace

void LegacyWalker::ReadObject(IDispatch* object, int level, bool details, ElementNode& node)
{
    node.typeName = TextOf(ReadProperty(object, L"TypeName"));
    node.identifier = ReadProperty(object, L"Name");
    node.objectId = ReadProperty(object, L"Id");
    // Without an instance, role and states stay empty and there is no rectangle, but requested
    // details still list every member with an error.
    const ComPtr<IDispatch> instance = ObjectProperty(object, L"Instance");
    if (instance) {
        node.role = TextOf(ReadProperty(instance.Get(), L"Role"));
        node.states = StateWords(ReadProperty(instance.Get(), L"State"));
        node.rect = ReadLocation(ObjectProperty(instance.Get(), L"Location").Get());
    }
    if (details) node.details = ReadDetails(object, instance.Get(), level == 0);
}

}  // namespace zpInspect
