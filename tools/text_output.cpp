#include "tools/text_output.h"

#include <cwchar>
#include <map>

#include "tools/process_windows.h"

namespace zpInspect {
namespace {

std::wstring Quote(const std::wstring& text)
{
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += L'\\';
            out += c;
        } else if (c == L'\n') {
            out += L"\\n";
        } else if (c == L'\r') {
            out += L"\\r";
        } else if (c == L'\t') {
            out += L"\\t";
        } else {
            out += c;
        }
    }
    return out + L"\"";
}

std::wstring FormatRect(const Rect& r)
{
    wchar_t text[64];
    swprintf(text, 64, L"(%ld,%ld %ldx%ld)", r.left, r.top, r.width, r.height);
    return text;
}

std::wstring Join(const std::vector<std::wstring>& parts, const wchar_t* separator)
{
    std::wstring out;
    for (const std::wstring& p : parts) {
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

// The legacy view's objects carry a moniker and their script members only.
void AppendDetails(std::wstring& out, const ElementDetails& d, const std::wstring& indent, bool legacy)
{
    auto line = [&](const wchar_t* label, const std::wstring& text) { out += indent + L"| " + label + L": " + text + L"\n"; };
    line(L"moniker", FormatValue(d.moniker));
    if (!legacy) {
        line(L"call name", FormatValue(d.callName));
        line(L"generic key", FormatValue(d.genericKey));
        line(L"generic value", FormatValue(d.genericValue) +
                                   (d.genericValueMeaning.empty() ? L"" : L" (" + d.genericValueMeaning + L")"));
        line(L"action kind", FormatValue(d.actionKind));
        std::vector<std::wstring> schemas;
        for (const NamingSchema& s : d.namingSchemas) schemas.push_back(s.name + L"(" + Join(s.properties, L", ") + L")");
        line(L"naming schemas", schemas.empty() ? L"(none)" : Join(schemas, L" "));
        line(L"property names", d.propertyNames.empty() ? L"(none)" : Join(d.propertyNames, L", "));
    }
    if (d.members.empty()) {
        line(L"members", L"(none)");
        return;
    }
    out += indent + L"| members:\n";
    for (const ScriptMember& m : d.members) {
        std::wstring text = indent + L"|   " + m.name;
        if (m.kind == L"method")
            text += L"()";
        else if (m.kind == L"indexed property")
            text += L"[...]";
        else
            text += L" = " + FormatValue(m.value);
        if (m.writable) text += L"  (writable)";
        out += text + L"\n";
    }
}

// Where the first appearance of each element stands, by id.
using Parents = std::map<long, const ElementNode*>;

void CollectParents(const ElementNode& node, Parents& parents)
{
    for (const ElementNode& child : node.children) {
        parents[child.id] = &node;
        CollectParents(child, parents);
    }
}

std::wstring Describe(const ElementNode& node)
{
    std::wstring text = node.typeName;
    if (node.identifier.kind == Value::Kind::Text || node.identifier.kind == Value::Kind::Integer)
        text += L" " + FormatIdentifier(node.identifier);
    return text;
}

// A legacy object: item name (a window's is empty), Id, role text, the state texts.
std::wstring DescribeLegacy(const ElementNode& node)
{
    const std::wstring name = node.identifier.kind == Value::Kind::Text ? node.identifier.text : std::wstring();
    std::wstring text = (name.empty() ? L"(no item name)" : name) + L" Id " + FormatValue(node.objectId) + L" " + Quote(node.role);
    if (!node.states.empty()) text += L" [" + Join(node.states, L", ") + L"]";
    return text;
}

class TreeText {
public:
    TreeText(const TextOptions& options, const Parents& parents, bool legacy)
        : options_(options), parents_(parents), legacy_(legacy)
    {
    }

    void Element(const ElementNode& node, int level)
    {
        const std::wstring indent(static_cast<size_t>(level) * 2, L' ');
        std::wstring line = indent;
        if (legacy_) {
            line += DescribeLegacy(node);
        } else {
            line += Describe(node);
            if (node.groupIndex > 1) line += L" [" + std::to_wstring(node.groupIndex) + L"]";
            for (const std::wstring& word : node.states) line += L" " + word;
        }
        if (node.rect) line += L" " + FormatRect(*node.rect);
        if (node.childrenNotListed) line += L" ...";
        if (node.sameAs) line += L" (the same element as under " + FirstParent(node) + L")";
        out_ += line + L"\n";
        if (options_.details && node.details) AppendDetails(out_, *node.details, indent + L"  ", legacy_);
        Children(node, level + 1);
    }

    std::wstring Take() { return std::move(out_); }

private:
    void Children(const ElementNode& node, int level)
    {
        const auto& children = node.children;
        for (size_t i = 0; i < children.size();) {
            if (!children[i].sameAs || options_.unfold) {
                Element(children[i++], level);
                continue;
            }
            const std::wstring parent = FirstParent(children[i]);
            size_t n = 0;
            while (i < children.size() && children[i].sameAs && FirstParent(children[i]) == parent) ++i, ++n;
            out_ += std::wstring(static_cast<size_t>(level) * 2, L' ') + L"(" + std::to_wstring(n) +
                    (n == 1 ? L" element" : L" elements") + L" of " + parent +
                    L" again, as the window object lists them beside it; --unfold shows them)\n";
        }
    }

    std::wstring FirstParent(const ElementNode& node) const
    {
        const auto found = parents_.find(node.sameAs);
        return found == parents_.end() ? L"another element" : Describe(*found->second);
    }

    const TextOptions& options_;
    const Parents& parents_;
    const bool legacy_;
    std::wstring out_;
};

}  // namespace

std::wstring FormatValue(const Value& value)
{
    switch (value.kind) {
    case Value::Kind::Missing: return L"(not available)";
    case Value::Kind::Empty: return L"(empty)";
    case Value::Kind::Null: return L"(null)";
    case Value::Kind::Bool: return value.flag ? L"true" : L"false";
    case Value::Kind::Integer: return std::to_wstring(value.integer);
    case Value::Kind::Real: return std::to_wstring(value.real);
    case Value::Kind::Text: return Quote(value.text);
    case Value::Kind::Object: return L"(" + value.text + L")";
    case Value::Kind::Error: {
        wchar_t text[32];
        swprintf(text, 32, L"(error 0x%08llX)", value.integer);
        return text;
    }
    }
    return L"";
}

std::wstring FormatIdentifier(const Value& identifier)
{
    if (identifier.kind == Value::Kind::Integer) return L"(unnamed #" + std::to_wstring(identifier.integer) + L")";
    return FormatValue(identifier);
}

std::wstring FormatText(const Inspection& inspection, const TextOptions& options)
{
    std::wstring out;
    for (const WindowNode& w : inspection.windows) {
        out += L"window " + FormatHandle(w.handle) + L" " + w.className + L" " + Quote(w.title) + L"\n";
        Parents parents;
        CollectParents(w.root, parents);
        TreeText tree(options, parents, inspection.walker == kLegacyView);
        tree.Element(w.root, 1);
        out += tree.Take();
    }
    return out;
}

}  // namespace zpInspect
