#pragma once
// What the inspector learned about the windows it walked: plain values, independent of the
// walker that read them and of the output format that shows them.

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zpInspect {

// A value as the plug-in handed it out, reduced to what the output formats can show.
struct Value {
    enum class Kind {
        Missing,  // not read: the interface or member is not there, or the read failed
        Empty,    // VT_EMPTY
        Null,     // VT_NULL, or a null string or object
        Bool,
        Integer,
        Real,
        Text,
        Object,   // an object reference; text names its kind
        Error,    // the read failed with the HRESULT in integer
    };
    Kind kind = Kind::Missing;
    bool flag = false;
    long long integer = 0;
    double real = 0;
    std::wstring text;

    static Value FromVariant(const VARIANT& v);
    static Value OfText(std::wstring text);
    static Value OfNullableText(BSTR text);
    static Value OfInteger(long long number);
    static Value OfBool(bool flag);
    static Value OfError(HRESULT hr);

    bool IsPresent() const noexcept { return kind != Kind::Missing; }
};

struct Rect {
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;
};

// A member of an item's script object, as its type information offers it.
struct ScriptMember {
    std::wstring name;
    std::wstring kind;  // "property", "indexed property" or "method"
    bool writable = false;
    Value value;        // read for properties without arguments only
};

struct NamingSchema {
    std::wstring name;
    std::vector<std::wstring> properties;
};

struct ElementDetails {
    Value moniker;
    Value callName;
    Value genericKey;
    Value genericValue;
    // What the generic value means where the engine's convention gives it a meaning (a check
    // box's 0, 1 or null); empty elsewhere.
    std::wstring genericValueMeaning;
    Value actionKind;
    std::vector<NamingSchema> namingSchemas;
    std::vector<std::wstring> propertyNames;
    std::vector<ScriptMember> members;
};

struct ElementNode {
    // Numbers the elements of an inspection in document order, from 1 (NumberElements).
    long id = 0;
    std::wstring typeName;
    Value identifier;
    long groupIndex = 1;
    std::vector<std::wstring> states;
    std::optional<Rect> rect;
    std::optional<ElementDetails> details;
    std::vector<ElementNode> children;
    // The depth limit stopped the walk here and the element has children.
    bool childrenNotListed = false;
    // The id of the first appearance of the same element, reached another way (the window
    // object lists its client object's children beside the client object); 0 for the first.
    long sameAs = 0;
    // The legacy view's: the object's Id and its role text (the identifier is its item name).
    Value objectId;
    std::wstring role;
};

struct WindowNode {
    HWND handle = nullptr;
    std::wstring title;
    std::wstring className;
    Rect windowRect;
    ElementNode root;
    // PNG of the window's pixels, for the HTML report.
    std::vector<std::uint8_t> screenshot;
};

// The walker name of the view through the legacy module.
inline constexpr wchar_t kLegacyView[] = L"legacy";

struct Inspection {
    std::wstring walker;
    std::vector<WindowNode> windows;
};

size_t CountElements(const ElementNode& node) noexcept;
size_t CountElements(const Inspection& inspection) noexcept;

}  // namespace zpInspect
