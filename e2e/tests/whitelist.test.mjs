// The whitelist in the real window: a finding is whitelisted through the entry editor
// and vanishes, the entry lands in whitelist.json under the profile's data folder, the
// manager adds and deletes entries, exports through the native save dialog and imports
// the exported file again.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { PAGE_ORIGIN, useAppOnMainPage } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { focusedDialog, windowsWithRole, xdotool } from "../lib/x11.mjs";

const FIXTURE = `<?xml version="1.0" encoding="utf-8"?>
<xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2">
<file original="patent.docx" source-language="en-US" target-language="zh-CN" datatype="x-sdlfilterframework2">
<header></header>
<body>
<trans-unit id="u_1"><seg-source><mrk mtype="seg" mid="1">RELATED APPLICATIONS</mrk></seg-source>
<target><mrk mtype="seg" mid="1">相关申请</mrk></target></trans-unit>
<trans-unit id="u_2"><seg-source><mrk mtype="seg" mid="2">Check the seal.</mrk></seg-source>
<target><mrk mtype="seg" mid="2">检查密封件。</mrk></target></trans-unit>
</body>
</file>
</xliff>
`;

const suite = useAppOnMainPage();
const run = (script, args = []) => suite.app().session.execute(script, args);
const storeFile = () => join(suite.app().profile.XDG_DATA_HOME, "com.sorvantide.vexum", "whitelist.json");
const findingCount = () => run(`return document.querySelectorAll(".sorvantide-finding").length;`);
const clickButton = (selector, text) =>
  run(
    `const button = [...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === arguments[1]);
     if (!button) return false;
     button.click();
     return true;`,
    [selector, text],
  );

// Real keystrokes into a field of the page: the window takes the focus, then the field.
async function typeInto(selector, text) {
  const [main] = await windowsWithRole(suite.app().pid, "main");
  await xdotool("windowfocus", "--sync", main.id);
  await run(`document.querySelector(arguments[0]).focus();`, [selector]);
  await xdotool("type", "--delay", "5", text);
}

test("a whitelisted finding vanishes, and the whitelist is managed, exported and imported again", async () => {
  const file = join(suite.scratchDir(), "patent.sdlxliff");
  writeFileSync(file, FIXTURE);
  await waitFor("the check page", async () => (await run(`return document.querySelector("[data-segment-count]") !== null;`)) || null);
  await waitFor("the landing to finish", () => run(`return !document.querySelector("#sorvantide-boot.is-active");`));
  await suite.app().dropFiles([file]);
  await waitFor("two segment rows", async () => {
    const ids = await run(`return [...document.querySelectorAll("[data-segment-id]")].map((row) => row.getAttribute("data-segment-id"));`);
    return ids.length === 2 ? ids : null;
  });

  // The first load created the store and recorded the page's origin.
  await waitFor("the whitelist store", () => existsSync(storeFile()) || null);
  assert.deepEqual(JSON.parse(readFileSync(storeFile(), "utf8")), { entries: [], migratedOrigins: [PAGE_ORIGIN] });

  // The local rules report both capitals words of the heading the translation rendered.
  await run(`document.querySelector("[data-guide='run-local'] button").click();`);
  await waitFor("the two upper-case findings", async () => ((await findingCount()) === 2) || null);

  // The entry editor widens RELATED to the phrase the translation keeps together.
  await run(`document.querySelector(".sorvantide-whitelist-add").click();`);
  await waitFor("the entry editor", () => run(`return !!document.querySelector(".sorvantide-whitelist-editor");`));
  await waitFor("the word after the expression", () => clickButton(".sorvantide-whitelist-word", "APPLICATIONS"));
  assert.equal(await run(`return document.querySelector("[data-testid='whitelist-phrase']").textContent;`), "RELATED APPLICATIONS");
  await waitFor("the editor's add button", () => clickButton(".sorvantide-whitelist-editor-actions button", "Add to whitelist"));
  await waitFor("the findings to vanish", async () => ((await findingCount()) === 0) || null);
  const related = { rule: "uppercase-missing", expression: "RELATED APPLICATIONS", language: "en" };
  assert.deepEqual(JSON.parse(readFileSync(storeFile(), "utf8")).entries, [related]);

  // The manager adds an entry typed by hand.
  await run(`document.querySelector("[data-guide='open-whitelist']").click();`);
  await waitFor("the manager", () => run(`return !!document.querySelector(".sorvantide-whitelist-manager");`));
  await run(`document.querySelector(".sorvantide-whitelist-plus").click();`);
  await waitFor("the add form", () => run(`return !!document.querySelector(".sorvantide-whitelist-add-form");`));
  await run(
    `const rule = document.querySelector(".sorvantide-whitelist-add-form select[aria-label='Rule']");
     rule.value = "uppercase-missing";
     rule.dispatchEvent(new Event("change", { bubbles: true }));`,
  );
  await typeInto(".sorvantide-whitelist-add-form input[type='text']", "NASA");
  await waitFor("the typed expression", () => run(`return document.querySelector(".sorvantide-whitelist-add-form input[type='text']").value === "NASA";`));
  await xdotool("key", "Return");
  const nasa = { rule: "uppercase-missing", expression: "NASA", language: "en" };
  await waitFor("the added entry in the store", () => {
    const entries = JSON.parse(readFileSync(storeFile(), "utf8")).entries;
    return entries.length === 2 ? entries : null;
  });
  assert.deepEqual(JSON.parse(readFileSync(storeFile(), "utf8")).entries, [related, nasa]);

  // Export through the native save dialog, answered with real keystrokes.
  const exported = join(suite.scratchDir(), "exported-whitelist.json");
  await waitFor("the export button", () => clickButton(".sorvantide-whitelist-manager button", "Export whitelist"));
  const dialog = await focusedDialog(suite.app().pid, "Export whitelist", "the save dialog");
    await xdotool("key", "ctrl+a");
  await xdotool("type", "--delay", "5", exported);
  await waitFor("the exported file", async () => {
    if (existsSync(exported)) return true;
    await xdotool("key", "Return");
    return null;
  }, { intervalMs: 300 });
  const exportText = readFileSync(exported, "utf8");
  assert.deepEqual(JSON.parse(exportText), {
    entries: [
      { expression: "RELATED APPLICATIONS", language: "en", rule: "uppercase-missing" },
      { expression: "NASA", language: "en", rule: "uppercase-missing" },
    ],
    format: "sorvantide-whitelist",
    version: 1,
  });

  // Deleting both entries brings the finding back.
  for (let i = 0; i < 2; i++) {
    await waitFor("the manager's focus", () => run(`return document.querySelector(".sorvantide-whitelist-manager") !== null;`));
    await waitFor("a delete button", () => clickButton(".sorvantide-whitelist-row button", "Delete"));
    await waitFor("the entry to go", async () => ((await run(`return document.querySelectorAll(".sorvantide-whitelist-row").length;`)) === 1 - i) || null);
  }
  await waitFor("the findings to return", async () => ((await findingCount()) === 2) || null);
  assert.deepEqual(JSON.parse(readFileSync(storeFile(), "utf8")).entries, []);

  // Importing the exported file hides it again.
  await run(
    `const input = document.querySelector("[data-testid='whitelist-import-file']");
     const transfer = new DataTransfer();
     transfer.items.add(new File([arguments[0]], "exported-whitelist.json", { type: "application/json" }));
     input.files = transfer.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));`,
    [exportText],
  );
  await waitFor("the import's toast", () =>
    run(`return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes("Added 2 entries; skipped 0 duplicates"));`),
  );
  await waitFor("the findings to vanish again", async () => ((await findingCount()) === 0) || null);
  assert.deepEqual(JSON.parse(readFileSync(storeFile(), "utf8")).entries, [related, nasa]);
});

// The engine's own finding this time: an English term left as it is in a Chinese target.
const UNTRANSLATED = `<?xml version="1.0" encoding="utf-8"?>
<xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2">
<file original="spec.docx" source-language="en-US" target-language="zh-CN" datatype="x-sdlfilterframework2">
<header></header>
<body>
<trans-unit id="u_1"><seg-source><mrk mtype="seg" mid="1">Bluetooth Low Energy</mrk></seg-source>
<target><mrk mtype="seg" mid="1">Bluetooth Low Energy</mrk></target></trans-unit>
<trans-unit id="u_2"><seg-source><mrk mtype="seg" mid="2">Check the seal.</mrk></seg-source>
<target><mrk mtype="seg" mid="2">检查密封件。</mrk></target></trans-unit>
</body>
</file>
</xliff>
`;

test("the rule engine's untranslated finding is whitelisted through the editor and stays hidden on the next run", async () => {
  await run(`if (window.__realFetch) window.fetch = window.__realFetch;`);
  const file = join(suite.scratchDir(), "spec.sdlxliff");
  writeFileSync(file, UNTRANSLATED);
  await suite.app().dropFiles([file]);
  await waitFor("the new document's rows", async () =>
    ((await run(`return document.querySelector("[data-segment-id]")?.closest("[data-segment-id]") && document.body.textContent.includes("Bluetooth Low Energy");`)) || null),
  );
  await run(`document.querySelector("[data-guide='run-local'] button").click();`);
  await waitFor("the untranslated finding", () =>
    run(`return [...document.querySelectorAll(".sorvantide-finding")].some((f) => f.textContent.includes("Possibly Untranslated")) || null;`),
  );
  const before = await findingCount();

  await run(`document.querySelector(".sorvantide-whitelist-add").click();`);
  await waitFor("the entry editor", () => run(`return !!document.querySelector(".sorvantide-whitelist-editor");`));
  assert.equal(await run(`return document.querySelector("[data-testid='whitelist-phrase']").textContent;`), "Bluetooth Low Energy");
  await waitFor("the editor's add button", () => clickButton(".sorvantide-whitelist-editor-actions button", "Add to whitelist"));
  await waitFor("the finding to vanish", async () => ((await findingCount()) === before - 1) || null);
  const entries = JSON.parse(readFileSync(storeFile(), "utf8")).entries;
  assert.deepEqual(entries.at(-1), { rule: "untranslated", expression: "Bluetooth Low Energy", language: "en" });

  // A fresh run of the engine reports it again; the whitelist keeps it hidden.
  await run(`document.querySelector("[data-guide='run-local'] button").click();`);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(await findingCount(), before - 1);
});
