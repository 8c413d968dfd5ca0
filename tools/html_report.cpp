/*
 * Builds one HTML page out of fixed text and two pieces of data: the inspection as JSON and the
 * screenshots as base64 data URLs. FormatHtml writes the head and empty sections, then the data,
 * then the script that reads both and fills the sections in the browser. Nothing about the
 * elements is rendered in C++, so a new field in the report needs to be in the JSON and in the
 * script's rows. The screenshots travel beside the JSON and are matched to its windows by
 * position.
 */
#include "tools/html_report.h"

#include "tools/json_output.h"
#include "tools/png_encoder.h"

namespace zpInspect {
namespace {

// Inside a script element only "</" could end it early; JSON may spell it "<\/".
std::string ForScriptElement(const std::string& json)
{
    std::string out;
    // This is the least size needed; each inserted backslash adds one character.
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        out += json[i];
        // For the text "a</b>" the loop writes the '<' and a backslash, and the next pass writes
        // the '/', giving "a<\/b>". JSON.parse turns that back into the original. In JSON a '<'
        // can occur only inside a string, where this escape is allowed. The length test covers a
        // '<' at the very end.
        if (json[i] == '<' && i + 1 < json.size() && json[i + 1] == '/') out += '\\';
    }
    return out;
}

// The page down to the end of main, with the ids that the script looks up: summary, pictures,
// tree, hint and property-table. Renaming one here means renaming it in kScript. The body and html
// elements stay open, and kScript closes them. A .shot is positioned relative and a .box absolute,
// so box coordinates count from the picture's top left corner; border-box sizing keeps the box's
// outline inside the width and height that the script sets.
constexpr char kHead[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>msaa-inspect report</title>
<style>
body { font: 13px/1.35 system-ui, sans-serif; margin: 0; color: #222; }
header { padding: 8px 14px; background: #2d3e50; color: #fff; }
header h1 { font-size: 16px; margin: 0; }
main { display: flex; gap: 14px; padding: 14px; align-items: flex-start; }
#pictures { flex: 0 0 auto; }
.window { margin-bottom: 18px; }
.window h2 { font-size: 13px; margin: 0 0 4px; }
.shot { position: relative; display: inline-block; border: 1px solid #999; }
.shot img { display: block; }
.box { position: absolute; box-sizing: border-box; border: 1px solid rgba(220, 40, 40, .55); cursor: pointer; }
.box:hover { background: rgba(255, 200, 0, .18); }
.box.selected { border: 2px solid #0060df; background: rgba(0, 96, 223, .15); }
#tree { flex: 1 1 320px; max-height: 92vh; overflow: auto; font-family: ui-monospace, monospace; font-size: 12px; }
#tree ul { list-style: none; margin: 0; padding-left: 16px; }
#tree > ul { padding-left: 0; }
.node { cursor: pointer; white-space: nowrap; padding: 0 3px; border-radius: 3px; }
.node:hover { background: #eef; }
.node.selected { background: #0060df; color: #fff; }
.ident { color: #7a3e9d; }
.node.selected .ident { color: #fff; }
.states { color: #777; }
.again { color: #999; font-style: italic; }
#properties { flex: 1 1 360px; position: sticky; top: 14px; }
#properties table { border-collapse: collapse; width: 100%; }
#properties th, #properties td { text-align: left; vertical-align: top; border-bottom: 1px solid #ddd; padding: 3px 6px; }
#properties th { width: 35%; font-weight: 600; color: #444; }
#properties td { font-family: ui-monospace, monospace; font-size: 12px; word-break: break-all; }
</style>
</head>
<body>
<header><h1>msaa-inspect</h1><div id="summary"></div></header>
<main>
<section id="pictures"></section>
<section id="tree"></section>
<section id="properties"><h2>Properties</h2><p id="hint">Click an element in the tree or on a picture.</p>
<table id="property-table"></table></section>
</main>
)html";

// The page's logic. treeNode fills byId while it builds the nested list, so select can find the
// entry on a later click. The lookup uses the text of the data-id attribute, so element ids must
// be strings in the JSON. Tree nodes and picture boxes share data-id, which lets one click handler
// highlight both. Boxes are placed relative to their window: an element at screen left 130 in a
// window at left 100 gets left 30px. An itemName key in an element selects the legacy labels and
// rows. Titles and names are set through textContent, so markup in them shows as plain text.
constexpr char kScript[] = R"js(<script>
"use strict";
const data = JSON.parse(document.getElementById("inspection").textContent);
const byId = new Map();
function text(v) {
  if (v === null || v === undefined) return "(null)";
  if (typeof v === "object") return v.error ? "error " + v.error : "(" + v.object + ")";
  return typeof v === "string" ? JSON.stringify(v) : String(v);
}
function el(tag, cls, content) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (content !== undefined) e.textContent = content;
  return e;
}
function select(id) {
  document.querySelectorAll(".selected").forEach(e => e.classList.remove("selected"));
  document.querySelectorAll('[data-id="' + id + '"]').forEach(e => e.classList.add("selected"));
  const entry = byId.get(id);
  const table = document.getElementById("property-table");
  table.textContent = "";
  document.getElementById("hint").textContent = entry.window.className + " " + entry.window.handle;
  const e = entry.element;
  const legacy = "itemName" in e;
  const rows = legacy
    ? [["Type name", e.typeName], ["Item name", text(e.itemName)], ["Id", text(e.objectId)], ["Role", e.role],
       ["States", e.states.join(", ") || "(none)"]]
    : [["Type name", e.typeName], ["ObjectIdentifier", text(e.objectIdentifier)],
       ["ObjectGroupIndex", String(e.objectGroupIndex)], ["States", e.states.join(" ") || "(none)"]];
  rows.push(["Rectangle", e.rect ? e.rect.left + "," + e.rect.top + " " + e.rect.width + "x" + e.rect.height : "(none)"]);
  if (e.sameAs) rows.push(["Same element as", label(byId.get(e.sameAs).element) + ", reached another way"]);
  const d = e.details;
  if (d) {
    rows.push(["Moniker", text(d.moniker)]);
    if (!legacy) rows.push(["Call name", text(d.callName)], ["Generic key", text(d.genericKey)],
      ["Generic value", text(d.genericValue) + (d.genericValueMeaning ? " (" + d.genericValueMeaning + ")" : "")], ["Action kind", text(d.actionKind)],
      ["Naming schemas", d.namingSchemas.map(s => s.name + "(" + s.properties.join(", ") + ")").join(" ") || "(none)"],
      ["Property names", d.propertyNames.join(", ") || "(none)"]);
    for (const m of d.members)
      rows.push(["." + m.name, m.kind === "property" ? text(m.value) : m.kind === "method" ? "method" : m.kind]);
  }
  for (const [name, value] of rows) {
    const tr = el("tr");
    tr.appendChild(el("th", "", name));
    tr.appendChild(el("td", "", value));
    table.appendChild(tr);
  }
  const node = document.querySelector('#tree [data-id="' + id + '"]');
  if (node) node.scrollIntoView({block: "nearest"});
}
function identifier(v) { return typeof v === "number" ? "(unnamed #" + v + ")" : text(v); }
function legacyLabel(e) { return (e.itemName || "(no item name)") + " Id " + text(e.objectId) + " " + JSON.stringify(e.role); }
function label(e) {
  if ("itemName" in e) return legacyLabel(e);
  return e.typeName + (e.objectIdentifier !== null ? " " + identifier(e.objectIdentifier) : "");
}
function plural(n, word) { return n + " " + word + (n === 1 ? "" : "s"); }
function treeNode(window, e) {
  byId.set(e.id, {window, element: e});
  const li = el("li");
  const span = el("span", "node");
  span.dataset.id = e.id;
  if ("itemName" in e) {
    span.appendChild(document.createTextNode(legacyLabel(e)));
    if (e.states.length) span.appendChild(el("span", "states", " [" + e.states.join(", ") + "]"));
  } else {
    span.appendChild(document.createTextNode(e.typeName));
    if (e.objectIdentifier !== null) span.appendChild(el("span", "ident", " " + identifier(e.objectIdentifier)));
    if (e.objectGroupIndex > 1) span.appendChild(document.createTextNode(" [" + e.objectGroupIndex + "]"));
    if (e.states.length) span.appendChild(el("span", "states", " " + e.states.join(" ")));
  }
  if (e.sameAs) span.appendChild(el("span", "again", " (again)"));
  if (!e.childrenListed) span.appendChild(document.createTextNode(" ..."));
  li.appendChild(span);
  if (e.children.length) {
    const ul = el("ul");
    for (const c of e.children) ul.appendChild(treeNode(window, c));
    li.appendChild(ul);
  }
  return li;
}
// An element listed a second time gets no second box over the first.
function collect(e, out) {
  if (e.sameAs) return out;
  out.push(e);
  e.children.forEach(c => collect(c, out));
  return out;
}
document.getElementById("summary").textContent =
  plural(data.windowCount, "window") + ", " + plural(data.elementCount, "element") + ", as the " + data.walker +
  " module hands them out; \u201c(again)\u201d marks an element listed a second time, reached another way";
const tree = el("ul");
data.windows.forEach((w, index) => {
  tree.appendChild(el("li", "", "window " + w.handle + " " + w.className + " " + JSON.stringify(w.title)));
  tree.appendChild(treeNode(w, w.root));
  const section = el("div", "window");
  section.appendChild(el("h2", "", w.className + " " + w.handle + " " + JSON.stringify(w.title)));
  const shot = el("div", "shot");
  shot.style.width = w.windowRect.width + "px";
  shot.style.height = w.windowRect.height + "px";
  if (screenshots[index]) {
    const img = el("img");
    img.src = screenshots[index];
    img.alt = "screenshot of " + w.className;
    shot.appendChild(img);
  }
  // Larger rectangles first, so that the smaller ones on top of them stay clickable.
  const elements = collect(w.root, []).filter(e => e.rect && e.rect.width > 0 && e.rect.height > 0);
  elements.sort((a, b) => b.rect.width * b.rect.height - a.rect.width * a.rect.height);
  for (const e of elements) {
    const box = el("div", "box");
    box.dataset.id = e.id;
    box.title = label(e);
    box.style.left = (e.rect.left - w.windowRect.left) + "px";
    box.style.top = (e.rect.top - w.windowRect.top) + "px";
    box.style.width = e.rect.width + "px";
    box.style.height = e.rect.height + "px";
    shot.appendChild(box);
  }
  section.appendChild(shot);
  document.getElementById("pictures").appendChild(section);
});
document.getElementById("tree").appendChild(tree);
document.addEventListener("click", event => {
  const target = event.target.closest("[data-id]");
  if (target) select(target.dataset.id);
});
</script>
</body>
</html>
)js";

}  // namespace

// Puts the parts together in the order the browser needs them, because the scripts run as soon as
// they are parsed.
std::string FormatHtml(const Inspection& inspection)
{
    std::string html = kHead;
    html += "<script type=\"application/json\" id=\"inspection\">\n";
    // The details are always requested, since the properties panel shows them when they are
    // present. The type application/json keeps the browser from running this element; the script
    // reads its textContent.
    html += ForScriptElement(FormatJson(inspection, true));
    // This const is declared at the top level of a classic script, so the later script element can
    // see it under the same name.
    html += "</script>\n<script>\nconst screenshots = [\n";
    // One entry per window, in the order of inspection.windows, because the script uses the index
    // of a window in the JSON to pick its picture. A window without a screenshot gets null to keep
    // the positions: if the second of three has none, the list is picture, null, picture, and
    // index 2 still finds the third. The script then leaves out the image but still draws the
    // boxes. Base64 text has no quotes or backslashes, so it needs no escaping in the string
    // literal.
    for (const WindowNode& w : inspection.windows) {
        if (w.screenshot.empty())
            html += "  null,\n";
        else
            html += "  \"data:image/png;base64," + Base64(w.screenshot) + "\",\n";
    }
    // A comma after the last entry adds no element to a JavaScript array.
    html += "];\n</script>\n";
    // Must come last: it looks up the sections, parses the JSON and reads screenshots at once,
    // without waiting for a load event.
    html += kScript;
    return html;
}

}  // namespace zpInspect
