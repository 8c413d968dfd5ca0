// Drives Chromium over the inspector's HTML report: every element of the embedded document is
// in the tree and drawn on its window's picture; clicking a tree entry and clicking a rectangle
// on the picture each show that element in the properties panel. Ends with a screenshot. The
// report of the legacy view shows its objects the same way, with their own properties.
"use strict";
const path = require("path");
const {execFileSync} = require("child_process");
const [nodeDir, report, screenshot, legacyReport] = process.argv.slice(2);
const {chromium} = require(path.join(nodeDir, "node_modules", "playwright-core"));

function check(condition, message) {
  if (!condition) throw new Error(message);
}

async function panel(page) {
  return page.$$eval("#property-table tr", rows =>
    Object.fromEntries(rows.map(r => [r.cells[0].textContent, r.cells[1].textContent])));
}

(async () => {
  const executablePath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  const browser = await chromium.launch({executablePath, args: ["--no-sandbox"]});
  try {
    const page = await browser.newPage({viewport: {width: 1600, height: 1000}});
    const errors = [];
    page.on("pageerror", e => errors.push(e.message));
    await page.goto("file://" + path.resolve(report));
    const data = await page.evaluate(() => JSON.parse(document.getElementById("inspection").textContent));

    const treeNodes = await page.$$eval("#tree .node", nodes => nodes.length);
    check(treeNodes === data.elementCount, `tree shows ${treeNodes} of ${data.elementCount} elements`);
    const pictures = await page.$$eval(".shot img", imgs => imgs.map(i => [i.complete, i.naturalWidth, i.naturalHeight]));
    check(pictures.length === data.windows.length, `${pictures.length} pictures for ${data.windows.length} windows`);
    data.windows.forEach((w, i) => {
      const [complete, width, height] = pictures[i];
      check(complete && width === w.windowRect.width && height === w.windowRect.height,
            `picture ${i} is ${width}x${height}, the window ${w.windowRect.width}x${w.windowRect.height}`);
    });
    check(await page.$$eval(".box", boxes => boxes.length) > 0, "no rectangles drawn over the pictures");

    // The dialog's title bar is in its picture, not a black strip: most of its pixels are lit.
    const litTitleBar = await page.evaluate(() => {
      const img = document.querySelector(".shot img");
      const canvas = document.createElement("canvas");
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const g = canvas.getContext("2d");
      g.drawImage(img, 0, 0);
      const pixels = g.getImageData(6, 6, Math.min(200, img.naturalWidth - 12), 10).data;
      let lit = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 90) ++lit;
      return lit / (pixels.length / 4);
    });
    check(litTitleBar > 0.5, `the title bar of the dialog's picture is dark (${Math.round(litTitleBar * 100)} % lit)`);

    // The state words of the script object's role members, in the tree.
    for (const [start, word] of [['CheckBox "Gift wrap"', "checked"], ['CheckBox "Express delivery"', "mixed"],
                                 ['Button "OK" [2]', "default"], ['OutlineItem "Fruit"', "expanded"],
                                 ['ListItem "Banana"', "selected"]]) {
      const text = await page.evaluate(s => {
        const node = [...document.querySelectorAll("#tree .node")].find(n => n.textContent.startsWith(s));
        return node ? node.textContent : null;
      }, start);
      check(text !== null, `no tree entry ${start}`);
      check(text.split(" ").includes(word), `tree entry ${text} lacks ${word}`);
    }

    // A tree entry: the second "OK" button of the dialog.
    const secondOk = await page.evaluateHandle(() =>
      [...document.querySelectorAll("#tree .node")].find(n => n.textContent.startsWith('Button "OK" [2]')));
    check(secondOk.asElement(), "no tree entry for the second OK button");
    await secondOk.asElement().click();
    let shown = await panel(page);
    check(shown["Type name"] === "Button", `panel type name ${shown["Type name"]}`);
    check(shown["ObjectIdentifier"] === '"OK"', `panel identifier ${shown["ObjectIdentifier"]}`);
    check(shown["ObjectGroupIndex"] === "2", `panel group index ${shown["ObjectGroupIndex"]}`);
    check(/^"MSAA/.test(shown["Moniker"] || ""), `panel moniker ${shown["Moniker"]}`);
    check(/\(ObjectIdentifier, ObjectGroupIndex\)/.test(shown["Naming schemas"] || ""),
          `panel naming schemas ${shown["Naming schemas"]}`);
    const selectedBoxes = await page.$$eval(".box.selected", b => b.length);
    check(selectedBoxes === 1, `${selectedBoxes} rectangles marked for the selected element`);

    // A rectangle on the picture: the middle of the Cancel button.
    const cancel = await page.evaluate(() => {
      const box = [...document.querySelectorAll(".box")].find(b => b.title === 'Button "Cancel"');
      const r = box.getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    });
    await page.mouse.click(cancel.x, cancel.y);
    shown = await panel(page);
    check(shown["ObjectIdentifier"] === '"Cancel"', `picture click shows ${shown["ObjectIdentifier"]}`);
    const selectedNode = await page.$eval("#tree .node.selected", n => n.textContent);
    check(selectedNode.startsWith('Button "Cancel"'), `tree marks ${selectedNode}`);

    // The window's own element: a null value reads as in the text output; an unnamed element says so.
    await page.click("#tree .node");
    shown = await panel(page);
    check(shown["Action kind"] === "(null)", `panel action kind ${shown["Action kind"]}`);
    const unnamed = await page.$$eval("#tree .node", nodes => nodes.filter(n => /^TitleBar \(unnamed #0\)/.test(n.textContent)).length);
    check(unnamed === 1, `${unnamed} tree entries for the unnamed title bar`);

    // An element listed a second time: marked in the tree, its panel names the first appearance.
    const again = await page.evaluateHandle(() =>
      [...document.querySelectorAll("#tree .node")].find(n => n.textContent.includes('Button "Cancel"') && n.textContent.endsWith("(again)")));
    check(again.asElement(), "no tree entry marks the Cancel button listed again");
    await again.asElement().click();
    shown = await panel(page);
    check(shown["Same element as"] === 'Button "Cancel", reached another way', `panel same element ${shown["Same element as"]}`);

    await page.screenshot({path: screenshot, fullPage: true});
    check(errors.length === 0, "page errors: " + errors.join("; "));
    console.log(`html report: ${data.elementCount} elements in ${data.windows.length} windows; screenshot ${screenshot}`);

    // The legacy view: every object in the tree, by item name, Id and role; the panel shows an
    // object's own properties and its wrapper's members.
    await page.goto("file://" + path.resolve(legacyReport));
    const legacy = await page.evaluate(() => JSON.parse(document.getElementById("inspection").textContent));
    check(legacy.walker === "legacy", `legacy report of walker ${legacy.walker}`);
    const legacyNodes = await page.$$eval("#tree .node", nodes => nodes.length);
    check(legacyNodes === legacy.elementCount, `legacy tree shows ${legacyNodes} of ${legacy.elementCount} objects`);
    const okEntry = await page.evaluateHandle(() =>
      [...document.querySelectorAll("#tree .node")].find(n => n.textContent.startsWith('BTN_OK_2 Id 21 "push button" [default')));
    check(okEntry.asElement(), "no legacy tree entry for the default OK button");
    await okEntry.asElement().click();
    shown = await panel(page);
    for (const [name, value] of [["Item name", '"BTN_OK_2"'], ["Id", "21"], ["Role", "push button"], [".AName", '"OK"'],
                                 [".Role", '"push button"']])
      check(shown[name] === value, `legacy panel ${name}: ${shown[name]}`);
    check(/^"NativeMSAA!/.test(shown["Moniker"] || ""), `legacy panel moniker ${shown["Moniker"]}`);
    check(!("Generic key" in shown), "the legacy panel shows tree-only details");
    check(errors.length === 0, "page errors: " + errors.join("; "));
  } finally {
    await browser.close();
  }
})().catch(e => {
  console.error("html report test: " + e.message);
  process.exit(1);
});
