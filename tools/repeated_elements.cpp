#include "tools/repeated_elements.h"

#include <map>

namespace zpInspect {
namespace {

void Number(ElementNode& node, long& next)
{
    node.id = next++;
    for (ElementNode& child : node.children) Number(child, next);
}

// What the engine sees of an element that does not depend on the way it was reached: the
// moniker and the group index do, since they follow the parent and the siblings.
std::wstring Signature(const ElementNode& node)
{
    std::wstring s = node.typeName + L'\x1f';
    if (node.identifier.kind == Value::Kind::Text) s += L"t" + node.identifier.text;
    if (node.identifier.kind == Value::Kind::Integer) s += L"i" + std::to_wstring(node.identifier.integer);
    s += L'\x1f';
    if (node.rect)
        s += std::to_wstring(node.rect->left) + L"," + std::to_wstring(node.rect->top) + L"," +
             std::to_wstring(node.rect->width) + L"," + std::to_wstring(node.rect->height);
    return s;
}

void MarkClientChildrenAgain(ElementNode& root)
{
    for (ElementNode& client : root.children) {
        if (client.typeName != L"Client" || client.children.empty()) continue;
        std::map<std::wstring, ElementNode*> inClient;
        for (ElementNode& child : client.children) inClient.emplace(Signature(child), &child);
        for (ElementNode& sibling : root.children) {
            if (&sibling == &client || sibling.sameAs) continue;
            const auto found = inClient.find(Signature(sibling));
            if (found == inClient.end() || found->second->sameAs) continue;
            ElementNode& first = found->second->id < sibling.id ? *found->second : sibling;
            ElementNode& again = &first == &sibling ? *found->second : sibling;
            again.sameAs = first.id;
            inClient.erase(found);
        }
    }
}

}  // namespace

void FinishInspection(Inspection& inspection)
{
    long next = 1;
    for (WindowNode& w : inspection.windows) Number(w.root, next);
    for (WindowNode& w : inspection.windows) MarkClientChildrenAgain(w.root);
}

}  // namespace zpInspect
