/*
 * Builds the whole JSON document as one string in memory. FormatJson writes the frame and the
 * windows, and WriteElement descends through each tree by calling itself, with every piece of text
 * going through one JsonWriter. The writer places commas, line breaks and indentation from its own
 * small state, so the functions above it only have to call Key before each value in an object and
 * close what they open. Wide text is turned into UTF-8 first and escaped afterwards.
 */
#include "tools/json_output.h"

#include <cstdio>

#include "tools/process_windows.h"
#include "tools/utf8.h"

namespace zpInspect {
namespace {

// Writes JSON with two-space indentation; the caller keeps objects and arrays balanced.
class JsonWriter {
public:
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }

    // The key is written without escaping, so it must be a plain literal with no quotes,
    // backslashes or control characters. Exactly one value has to follow, which stays on the same
    // line because of afterKey_.
    void Key(const char* key)
    {
        Separate();
        out_ += '"';
        out_ += key;
        out_ += "\": ";
        afterKey_ = true;
    }
    void String(const std::wstring& text)
    {
        Separate();
        Escape(ToUtf8(text));
    }
    void Number(long long n)
    {
        Separate();
        out_ += std::to_string(n);
    }
    // Seventeen significant digits are enough to read the same double back; 0.1 comes out as
    // 0.10000000000000001. The longest result, such as -1.7976931348623157e+308, has 24 characters
    // and fits the buffer.
    void Real(double d)
    {
        Separate();
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", d);
        out_ += text;
    }
    void Bool(bool b)
    {
        Separate();
        out_ += b ? "true" : "false";
    }
    void Null()
    {
        Separate();
        out_ += "null";
    }

    // Moves the text out of the writer, so call it once, after the last container is closed.
    std::string Take()
    {
        out_ += '\n';
        return std::move(out_);
    }

private:
    // Separate runs before the depth grows, so the bracket gets the comma and indentation of the
    // level it stands in. Only then does first_ start afresh for the new level.
    void Open(char c)
    {
        Separate();
        out_ += c;
        first_ = true;
        ++depth_;
    }
    // The depth drops first, so the bracket lines up with the line that opened it. An empty
    // container still has first_ set and closes on the same line, as []. Clearing first_
    // afterwards is right for the parent, which now has at least this one member; that is why a
    // single flag serves all levels.
    void Close(char c)
    {
        --depth_;
        if (!first_) Newline();
        out_ += c;
        first_ = false;
    }
    // Called before every key and value. In an object, Key("a"), Number(1), Key("b") gives a new
    // line with "a": first, then 1 directly behind it, then a comma and a new line for "b".
    void Separate()
    {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        // The outermost value has nothing before it and needs neither comma nor line break.
        if (depth_ == 0) return;
        if (!first_) out_ += ',';
        first_ = false;
        Newline();
    }
    void Newline()
    {
        out_ += '\n';
        out_.append(static_cast<size_t>(depth_) * 2, ' ');
    }
    void Escape(const std::string& text)
    {
        out_ += '"';
        for (unsigned char c : text) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) {
                    // Six characters and the terminator need seven places.
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", c);
                    out_ += code;
                } else {
                    out_ += static_cast<char>(c);
                }
            }
        }
        out_ += '"';
    }

    std::string out_;
    // The number of objects and arrays now open; each adds two spaces of indentation.
    int depth_ = 0;
    // True while the innermost open container has no member yet.
    bool first_ = true;
    // True between a key and its value; the next Separate clears it.
    bool afterKey_ = false;
};

// Writes exactly one JSON value for every kind, so it can follow any Key. Missing, empty and null
// all become null and cannot be told apart in the output.
void WriteValue(JsonWriter& w, const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Missing:
    case Value::Kind::Empty:
    case Value::Kind::Null: w.Null(); return;
    case Value::Kind::Bool: w.Bool(v.flag); return;
    case Value::Kind::Integer: w.Number(v.integer); return;
    case Value::Kind::Real: w.Real(v.real); return;
    case Value::Kind::Text: w.String(v.text); return;
    // Wrapped in an object so that a reader can tell a reference, or an error below, from a plain
    // text with the same words.
    case Value::Kind::Object:
        w.BeginObject();
        w.Key("object");
        w.String(v.text);
        w.EndObject();
        return;
    case Value::Kind::Error: {
        wchar_t code[16];
        swprintf(code, 16, L"0x%08llX", v.integer);
        w.BeginObject();
        w.Key("error");
        w.String(code);
        w.EndObject();
        return;
    }
    }
}

void WriteRect(JsonWriter& w, const Rect& r)
{
    w.BeginObject();
    w.Key("left");
    w.Number(r.left);
    w.Key("top");
    w.Number(r.top);
    w.Key("width");
    w.Number(r.width);
    w.Key("height");
    w.Number(r.height);
    w.EndObject();
}

void WriteStrings(JsonWriter& w, const std::vector<std::wstring>& strings)
{
    w.BeginArray();
    for (const std::wstring& s : strings) w.String(s);
    w.EndArray();
}

// What the engine's interfaces tell of a tree item besides its moniker.
void WriteEngineDetails(JsonWriter& w, const ElementDetails& d)
{
    w.Key("callName");
    WriteValue(w, d.callName);
    w.Key("genericKey");
    WriteValue(w, d.genericKey);
    w.Key("genericValue");
    WriteValue(w, d.genericValue);
    w.Key("genericValueMeaning");
    // The key is written even without a meaning, so the set of keys does not vary with the item.
    if (d.genericValueMeaning.empty())
        w.Null();
    else
        w.String(d.genericValueMeaning);
    w.Key("actionKind");
    WriteValue(w, d.actionKind);
    w.Key("namingSchemas");
    w.BeginArray();
    for (const NamingSchema& s : d.namingSchemas) {
        w.BeginObject();
        w.Key("name");
        w.String(s.name);
        w.Key("properties");
        WriteStrings(w, s.properties);
        w.EndObject();
    }
    w.EndArray();
    w.Key("propertyNames");
    WriteStrings(w, d.propertyNames);
}

// The legacy view's objects carry a moniker and their script members only.
void WriteDetails(JsonWriter& w, const ElementDetails& d, bool legacy)
{
    w.BeginObject();
    w.Key("moniker");
    WriteValue(w, d.moniker);
    if (!legacy) WriteEngineDetails(w, d);
    w.Key("members");
    w.BeginArray();
    for (const ScriptMember& m : d.members) {
        w.BeginObject();
        w.Key("name");
        w.String(m.name);
        w.Key("kind");
        w.String(m.kind);
        w.Key("writable");
        w.Bool(m.writable);
        w.Key("value");
        WriteValue(w, m.value);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

// The same form serves "id" and "sameAs", so the two can be matched as text: element 12 is "e12"
// in both.
std::wstring Id(long id) { return L"e" + std::to_wstring(id); }

// A legacy object names its item name, Id and role where a tree item names its identification.
void WriteElement(JsonWriter& w, const ElementNode& node, bool details, bool legacy)
{
    // The object stays open while the children are written, so the call depth and the indentation
    // grow with the depth of the tree.
    w.BeginObject();
    w.Key("id");
    w.String(Id(node.id));
    w.Key("typeName");
    w.String(node.typeName);
    if (legacy) {
        w.Key("itemName");
        WriteValue(w, node.identifier);
        w.Key("objectId");
        WriteValue(w, node.objectId);
        w.Key("role");
        w.String(node.role);
    } else {
        w.Key("objectIdentifier");
        WriteValue(w, node.identifier);
        w.Key("objectGroupIndex");
        w.Number(node.groupIndex);
    }
    w.Key("states");
    WriteStrings(w, node.states);
    w.Key("rect");
    if (node.rect)
        WriteRect(w, *node.rect);
    else
        w.Null();
    // The stored flag says the opposite, hence the negation.
    w.Key("childrenListed");
    w.Bool(!node.childrenNotListed);
    w.Key("sameAs");
    // Ids start at 1, which leaves 0 free to mean a first appearance.
    if (node.sameAs)
        w.String(Id(node.sameAs));
    else
        w.Null();
    // Unlike the other keys, this one is left out altogether when details were not asked for or
    // the node has none.
    if (details && node.details) {
        w.Key("details");
        WriteDetails(w, *node.details, legacy);
    }
    w.Key("children");
    w.BeginArray();
    for (const ElementNode& child : node.children) WriteElement(w, child, details, legacy);
    w.EndArray();
    w.EndObject();
}

}  // namespace

std::string FormatJson(const Inspection& inspection, bool details)
{
    JsonWriter w;
    w.BeginObject();
    w.Key("tool");
    w.String(L"msaa-inspect");
    w.Key("walker");
    w.String(inspection.walker);
    w.Key("windows");
    w.BeginArray();
    for (const WindowNode& window : inspection.windows) {
        w.BeginObject();
        w.Key("handle");
        w.String(FormatHandle(window.handle));
        w.Key("className");
        w.String(window.className);
        w.Key("title");
        w.String(window.title);
        w.Key("windowRect");
        WriteRect(w, window.windowRect);
        w.Key("root");
        // The view is chosen for the whole document by comparing text with the constant that
        // LegacyWalker::Name returns, so a change of that name carries through here.
        WriteElement(w, window.root, details, inspection.walker == kLegacyView);
        w.EndObject();
    }
    w.EndArray();
    w.Key("windowCount");
    w.Number(static_cast<long long>(inspection.windows.size()));
    w.Key("elementCount");
    w.Number(static_cast<long long>(CountElements(inspection)));
    w.EndObject();
    return w.Take();
}

}  // namespace zpInspect
