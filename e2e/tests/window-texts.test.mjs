// What a translator meets in the window, under a real window manager with the real
// pointer: tooltips that never get in the way of a click, and every control's text in
// each of the seven interface languages — translated where the phrase table has a
// translation, and fitting its box.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { xdotool } from "../lib/x11.mjs";

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

// The phrase table behind the interface texts: English phrase -> [de, ja, ko, fr, es].
function phraseTable() {
  const source = readFileSync(path.join(here, "..", "..", "ui", "src", "i18n", "uiPhraseTable.ts"), "utf8");
  const start = source.indexOf("= [", source.indexOf("export const uiPhraseRows")) + 2;
  const end = source.indexOf("\n];", start) + 2;
  const rows = new Function(`return ${source.slice(start, end)}`)();
  return new Map(rows.map(([english, ...translations]) => [english, translations]));
}
const COLUMN = { de: 0, ja: 1, ko: 2, fr: 3, es: 4 };
const LANGUAGES = ["zh", "en", "de", "ja", "ko", "fr", "es"];

// A document with numbers, units, spacing and repeated sources translated two ways, so the
// local rules find something in every family the results view shows.
const PAIRS = [
  ["Connect the power adapter to the SmartLink port.", "Schließen Sie das Netzteil an den SmartLink-Anschluss an."],
  ["The device delivers 12 V at 2 A.", "Das Gerät liefert 13 V bei 2 A."],
  ["Press the RESET button for 5 seconds.", "Halten Sie die RESET-Taste 6 Sekunden lang gedrückt."],
  ["Do not cover the vents.", "Decken Sie die Lüftungsschlitze nicht ab."],
  ["Keep the device away from water.", "Halten Sie das Gerät von Wasser fern ."],
  ["Do not cover the vents.", "Die Lüftungsöffnungen nicht abdecken."],
  ["Operating temperature: 0 to 40 °C.", "Betriebstemperatur: 0 bis 45 °C."],
  ["The warranty covers 24 months.", "Die Garantie umfasst 24 Monate."],
];
const escape = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;");
const DOCUMENT = `<?xml version="1.0" encoding="utf-8"?>
<xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2">
<file original="manual.docx" source-language="en-US" target-language="de-DE" datatype="x-sdlfilterframework2">
<header></header>
<body>
${[...PAIRS, ...PAIRS, ...PAIRS]
  .map(([source, target], i) => `<trans-unit id="u_${i + 1}"><seg-source><mrk mtype="seg" mid="${i + 1}">${escape(source)}</mrk></seg-source>
<target><mrk mtype="seg" mid="${i + 1}">${escape(target)}</mrk></target></trans-unit>`)
  .join("\n")}
</body>
</file>
</xliff>
`;

// A grammar-engine install that holds the German pack, so the grammar row offers its Run
// button (nothing here starts the server).
function installGrammarPack(profile) {
  const root = path.join(profile.XDG_DATA_HOME, "com.sorvantide.vexum", "extensions", "languagetool");
  for (const folder of ["core/jre/bin", "core/server", "languages/de/server"]) mkdirSync(path.join(root, folder), { recursive: true });
  writeFileSync(path.join(root, "core", "jre", "bin", "java"), "#!/bin/sh\nexit 1\n");
  chmodSync(path.join(root, "core", "jre", "bin", "java"), 0o755);
  writeFileSync(path.join(root, "core", "server", "languagetool-server.jar"), "");
  writeFileSync(
    path.join(root, "install-state.json"),
    JSON.stringify({ schemaVersion: 1, coreVersion: "6.6", languages: { de: "6.6" }, languageCodes: { de: ["de-DE", "de"] } }, null, 2),
  );
}

// Every visible control of the page: its text pieces, whether its text is cut off, and on
// how many lines a one-line control's text stands. Segment texts are the document's, not
// the interface's, and are left out.
const PROBE = `
const CONTROLS = 'button, [role="tab"], [role="radio"], [role="menuitemradio"], [role="option"], a[href], label, select, summary, h1, h2, h3, th, [role="columnheader"]';
const shown = (element) => {
  const box = element.getBoundingClientRect();
  if (box.width === 0 || box.height === 0 || box.bottom < 0 || box.right < 0 || box.top > innerHeight || box.left > innerWidth) return false;
  for (let e = element; e; e = e.parentElement) {
    const style = getComputedStyle(e);
    if (style.visibility === "hidden" || style.display === "none" || Number(style.opacity) === 0) return false;
    if (e.hidden || e.getAttribute("aria-hidden") === "true") return false;
  }
  return true;
};
const textNodes = (element) => {
  const nodes = [];
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) if (node.nodeValue.trim()) nodes.push(node);
  return nodes;
};
const found = [];
for (const element of document.querySelectorAll(CONTROLS)) {
  if (!shown(element) || element.closest(".sorvantide-row, .sorvantide-grouped-rows, [data-term-key]")) continue;
  const nodes = textNodes(element);
  const text = element.textContent.replace(/\\s+/g, " ").trim();
  let clipped = false;
  for (const e of [element, ...element.querySelectorAll("*")]) {
    const style = getComputedStyle(e);
    if ((style.overflowX !== "visible" || style.textOverflow === "ellipsis") && e.scrollWidth > e.clientWidth + 1 && e.textContent.trim()) clipped = true;
  }
  let lines = 0;
  if (element.matches('button, [role="tab"], [role="radio"], [role="menuitemradio"]')) {
    const middles = [];
    for (const node of nodes) {
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const box of range.getClientRects()) if (box.width > 0) middles.push([box.top + box.height / 2, box.height]);
    }
    middles.sort((a, b) => a[0] - b[0]);
    let last = null;
    for (const [middle, height] of middles) {
      if (last === null || middle - last > height * 0.6) lines += 1;
      last = middle;
    }
  }
  found.push({ text, pieces: nodes.map((node) => node.nodeValue.replace(/\\s+/g, " ").trim()), clipped, lines });
}
return found;`;

describe("the window a translator meets", () => {
  let windowManager;
  let profile;
  let app;
  let origin; // the page's top left corner on the screen
  const table = phraseTable();
  const page = (script, args = []) => app.session.execute(script, args);

  before(async () => {
    windowManager = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
    await waitFor("openbox to manage the screen", async () => /window id # 0x/.test((await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])).stdout));
    profile = createProfile();
    mkdirSync(path.join(profile.root, "scratch"));
    installGrammarPack(profile);
    app = await startApp(profile, { env: { LANGUAGE: "en", LANG: "en_US.UTF-8" } });
    await app.switchToPage("index.html");
    await waitFor("the landing to finish", () => page(`return !document.querySelector("#sorvantide-boot.is-active") && !!document.querySelector('[aria-label="Interface language"]');`), { timeoutMs: 60000 });
    const file = path.join(profile.root, "scratch", "manual_de.sdlxliff");
    writeFileSync(file, DOCUMENT);
    await app.dropFiles([file]);
    await waitFor("the segment rows", async () => (await page(`return document.querySelectorAll("[data-segment-id]").length;`)) > 0);
    await page(`document.querySelector("[data-guide='run-local'] button").click();`);
    await waitFor("the local findings", async () => (await page(`return document.querySelectorAll(".sorvantide-finding").length;`)) > 0);
    await waitFor("the grammar row's Run button", () => page(`return !!document.querySelector("[data-grammar-run]");`));
    origin = await page(`return { x: window.screenX, y: window.screenY };`);
  });

  after(async () => {
    await app?.stop();
    if (profile) removeProfile(profile);
    windowManager?.kill("SIGTERM");
  });

  // The middle of the first element matching `selector` (and `text`, when given), on screen.
  async function screenPoint(selector, text = null) {
    const box = await waitFor(`${selector} ${text ?? ""}`, () =>
      page(
        `const [selector, text] = arguments;
         const element = [...document.querySelectorAll(selector)].find((e) => text === null || e.textContent.trim() === text);
         if (!element) return null;
         const box = element.getBoundingClientRect();
         return { x: box.x + box.width / 2, y: box.y + box.height / 2 };`,
        [selector, text],
      ),
    );
    return { x: Math.round(origin.x + box.x), y: Math.round(origin.y + box.y) };
  }

  // Native tooltip windows the application has mapped (the web view's own, from a title).
  async function nativeTooltips() {
    let ids = [];
    try {
      ids = (await run("xdotool", ["search", "--all", "--pid", String(app.pid)])).stdout.split(/\s+/).filter(Boolean);
    } catch {
      return [];
    }
    const mapped = [];
    for (const id of ids) {
      try {
        const type = (await run("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"])).stdout;
        if (!type.includes("_NET_WM_WINDOW_TYPE_TOOLTIP")) continue;
        if (/Map State: IsViewable/.test((await run("xwininfo", ["-id", id])).stdout)) mapped.push(id);
      } catch {
        // gone meanwhile
      }
    }
    return mapped;
  }

  const pageTooltip = () =>
    page(`const tip = document.querySelector('[role="tooltip"]');
          if (!tip) return null;
          const box = tip.getBoundingClientRect();
          const x = box.x + box.width / 2, y = box.y + box.height / 2;
          return { text: tip.textContent, x, y, under: document.elementFromPoint(x, y)?.closest("button")?.textContent.trim() ?? null,
                   pointerEvents: getComputedStyle(tip).pointerEvents };`);

  test("a click on the control under a just-closed tooltip takes effect, and the web view shows no tooltip window of its own", async () => {
    // The Local tab's tooltip stands over the Refresh button just below it.
    const tab = await screenPoint("[data-guide='result-panel'] [role='tab']");
    await xdotool("mousemove", tab.x - 3, tab.y);
    await xdotool("mousemove", tab.x, tab.y);
    const tip = await waitFor("the Local tab's tooltip", pageTooltip, { timeoutMs: 15000 });
    assert.deepEqual({ text: tip.text, under: tip.under, pointerEvents: tip.pointerEvents }, { text: "Local QA issues", under: "Refresh", pointerEvents: "none" });
    assert.deepEqual(await nativeTooltips(), []);

    // Record whether the refresh starts, however briefly it runs.
    await page(`window.__refreshed = false;
                new MutationObserver(() => {
                  if ([...document.querySelectorAll("[data-guide='result-panel'] button")].some((b) => /Refreshing/.test(b.textContent))) window.__refreshed = true;
                }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    // Off the tab, onto the Refresh button where the tooltip stood: one click.
    await xdotool("mousemove", Math.round(origin.x + tip.x), Math.round(origin.y + tip.y));
    await xdotool("click", 1);
    await waitFor("the refresh the click started", () => page(`return window.__refreshed;`));
    assert.equal(await pageTooltip(), null);
  });

  test("a tooltip closes when its control opens a dialog and does not stand over it", async () => {
    const settings = await screenPoint("[data-ai-settings-button]");
    await xdotool("mousemove", settings.x - 3, settings.y);
    await xdotool("mousemove", settings.x, settings.y);
    const tip = await waitFor("the Model Settings tooltip", pageTooltip, { timeoutMs: 15000 });
    assert.equal(tip.text, "Model Settings");
    await xdotool("click", 1);
    await waitFor("the settings popover", () => page(`return !!document.querySelector("[data-ai-settings-panel]");`));
    assert.equal(await pageTooltip(), null);
    // Still on the button, the pointer brings no tooltip back over the open popover.
    await xdotool("mousemove", settings.x + 1, settings.y + 1);
    await page(`return new Promise((resolve) => setTimeout(resolve, 0));`);
    assert.equal(await pageTooltip(), null);
    assert.deepEqual(await nativeTooltips(), []);
    await page(`document.querySelector("[data-ai-settings-button]").click();`);
    await waitFor("the popover to close", () => page(`return !document.querySelector("[data-ai-settings-panel]");`));
  });

  // The views checked in each language: the check page with its results, and the dialogs.
  const VIEWS = [
    { name: "check page and results", open: null, close: null },
    {
      name: "Model Settings",
      open: `document.querySelector("[data-ai-settings-button]").click();`,
      ready: `return !!document.querySelector("[data-ai-settings-panel]");`,
      close: `document.querySelector("[data-ai-settings-button]").click();`,
    },
    {
      name: "whitelist manager",
      open: `document.querySelector("[data-guide='open-whitelist']").click();`,
      ready: `return !!document.querySelector(".sorvantide-whitelist-manager");`,
      close: `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));`,
    },
    {
      name: "grammar package manager",
      open: `document.querySelector("[data-grammar-row] button:not([data-grammar-run])").click();`,
      ready: `return !!document.querySelector(".lt-manager-panel");`,
      close: `document.querySelector("[data-lt-drag-handle] button").click();`,
    },
    {
      name: "ignored issues",
      open: `window.dispatchEvent(new KeyboardEvent("keydown", { key: "h" }));`,
      ready: `return !!document.querySelector(".sorvantide-ignored-panel");`,
      close: `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));`,
    },
  ];

  async function chooseLanguage(language) {
    await page(`document.querySelector('[aria-label="Interface language"]').click();`);
    await waitFor("the language menu", () => page(`return document.querySelectorAll('[role="menuitemradio"]').length === 7;`));
    await page(`document.querySelectorAll('[role="menuitemradio"]')[arguments[0]].click();`, [LANGUAGES.indexOf(language)]);
    await waitFor(`the page in ${language}`, () => page(`return document.documentElement.lang === arguments[0] && !document.querySelector('[role="menu"]');`, [language]));
  }

  test("every control's text in each language is translated where the phrase table has it, and fits its box", async () => {
    await xdotool("mousemove", 5, 5); // no tooltip in the way
    const problems = [];
    for (const language of LANGUAGES) {
      await chooseLanguage(language);
      for (const view of VIEWS) {
        if (view.open) {
          await page(view.open);
          await waitFor(`${view.name} in ${language}`, () => page(view.ready));
        }
        const controls = await page(PROBE);
        assert.ok(controls.length > 0, `${view.name} in ${language} shows controls`);
        if (!view.open) assert.ok(await page(`return !!document.querySelector("[data-grammar-run]");`), `the grammar row in ${language}`);
        for (const control of controls) {
          const fallback = control.pieces.filter((piece) => {
            const translations = table.get(piece);
            if (!translations || language === "en") return false;
            return language === "zh" ? translations.some((t) => t !== piece) : translations[COLUMN[language]] !== piece;
          });
          if (fallback.length > 0) problems.push(`${language} ${view.name}: "${control.text}" stays English (${fallback.join(", ")})`);
          if (control.clipped) problems.push(`${language} ${view.name}: "${control.text}" is cut off`);
          if (control.lines > 1) problems.push(`${language} ${view.name}: "${control.text}" wraps onto ${control.lines} lines`);
        }
        if (view.close) {
          await page(view.close);
          await waitFor(`${view.name} to close`, async () => !(await page(view.ready)));
        }
      }
    }
    await chooseLanguage("en");
    assert.deepEqual(problems, []);
  });
});
