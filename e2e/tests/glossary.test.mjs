// A spreadsheet glossary in the real window: an xlsx workbook chosen through the native
// open dialog is read by the core, listed in the glossary panel, and its term turns up
// as a terminology finding of the local check; the manager shows it. Before the start,
// the profile is left as a termbase import interrupted mid-conversion leaves it: the
// Glossary Converter's settings changed by the converter, the user's own kept aside.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { useAppOnMainPage } from "../lib/app.mjs";
import { glossaryWorkbook } from "../lib/workbook.mjs";
import { waitFor } from "../lib/wait.mjs";
import { focusedDialog, windowsOf, xdotool } from "../lib/x11.mjs";

const DOCUMENT = `<?xml version="1.0" encoding="utf-8"?>
<xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2">
<file original="pump.docx" source-language="en-US" target-language="zh-CN" datatype="x-sdlfilterframework2">
<header></header>
<body>
<trans-unit id="u_1"><seg-source><mrk mtype="seg" mid="1">The pump starts.</mrk></seg-source>
<target><mrk mtype="seg" mid="1">水泵启动。</mrk></target></trans-unit>
<trans-unit id="u_2"><seg-source><mrk mtype="seg" mid="2">Check the seal.</mrk></seg-source>
<target><mrk mtype="seg" mid="2">检查密封件。</mrk></target></trans-unit>
</body>
</file>
</xliff>
`;

const GLOSSARY = glossaryWorkbook([["pump", "离心泵", "approved"]], ["Source", "Target", "Note"]);

const USER_SETTINGS = "<Settings><UiLocale>de</UiLocale></Settings>";
const converterSettings = (profile) => join(profile.XDG_DATA_HOME, "SDL OpenExchange", "GlossaryConverter", "settings.xml");
const keptSettings = (profile) => join(profile.XDG_DATA_HOME, "Sorvantide", "glossary-converter-settings.backup");

const suite = useAppOnMainPage({
  env: (profile) => {
    mkdirSync(join(profile.XDG_DATA_HOME, "SDL OpenExchange", "GlossaryConverter"), { recursive: true });
    mkdirSync(join(profile.XDG_DATA_HOME, "Sorvantide"), { recursive: true, mode: 0o700 });
    writeFileSync(converterSettings(profile), "<Settings><UiLocale>en</UiLocale></Settings>");
    writeFileSync(keptSettings(profile), `present\n${USER_SETTINGS}`, { mode: 0o600 });
    return {};
  },
});
const run = (script, args = []) => suite.app().session.execute(script, args);
// Toasts come and go on their own clock: every toast text shown is recorded as it appears.
const recordToasts = () =>
  run(`window.__toastTexts = [];
       new MutationObserver(() => {
         for (const toast of document.querySelectorAll("[data-sonner-toast]")) {
           const text = toast.textContent;
           if (!window.__toastTexts.includes(text)) window.__toastTexts.push(text);
         }
       }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
const toastShown = (text) => run(`return window.__toastTexts.some((t) => t.includes(arguments[0]));`, [text]);

test("an xlsx glossary chosen in the open dialog feeds the local check", async () => {
  const documentPath = join(suite.scratchDir(), "pump.sdlxliff");
  const glossaryPath = join(suite.scratchDir(), "pump-terms.xlsx");
  writeFileSync(documentPath, DOCUMENT);
  writeFileSync(glossaryPath, GLOSSARY);
  await waitFor("the check page", async () => (await run(`return document.querySelector("[data-segment-count]") !== null;`)) || null);
  await waitFor("the landing to finish", () => run(`return !document.querySelector("#sorvantide-boot.is-active");`));
  await suite.app().dropFiles([documentPath]);
  await waitFor("two segment rows", async () => ((await run(`return document.querySelectorAll("[data-segment-id]").length;`)) === 2) || null);

  // The upload tile opens the native dialog; the path is typed into its location field.
  await recordToasts();
  await run(`document.querySelector(".sorvantide-glossary-panel [data-guide='upload-glossary']").click();`);
  const dialog = await focusedDialog(suite.app().pid, "Open", "the open dialog");
    await xdotool("key", "ctrl+l");
  await xdotool("type", "--delay", "5", glossaryPath);
  await waitFor("the glossary file in the panel", async () => {
    const listed = await run(`return [...document.querySelectorAll("[data-glossary-file-name]")].map((n) => n.textContent);`);
    if (listed.includes("pump-terms.xlsx")) return true;
    if ((await windowsOf(suite.app().pid)).some((w) => w.id === dialog.id && w.mapped)) await xdotool("key", "Return");
    return null;
  }, { intervalMs: 400 });
  await waitFor("the success toast", () => toastShown("Loaded 1 glossary file(s) with 1 terms") || null);
  assert.equal(await run(`return document.querySelector("[data-glossary-count]").textContent.trim();`), "1 Terms Loaded");

  // The local check reports the term: its approved translation is missing in segment 1.
  await run(`document.querySelector("[data-guide='run-local'] button").click();`);
  const finding = await waitFor("the terminology finding", async () => {
    const texts = await run(`return [...document.querySelectorAll(".sorvantide-finding")].map((f) => f.textContent);`);
    return texts.find((text) => text.includes("Terminology Consistency")) ?? null;
  });
  assert.match(finding, /pump/);
  assert.match(finding, /离心泵/);

  // The manager lists the imported term with its note.
  await run(`document.querySelector("[data-guide='preview-glossary']").click();`);
  await waitFor("the manager's row", async () => {
    const row = await run(`const row = document.querySelector("[data-term-key]"); return row ? row.textContent : null;`);
    return row && row.includes("pump") && row.includes("离心泵") && row.includes("approved") ? row : null;
  });
  await run(`document.querySelector(".sorvantide-glossary-manager-footer button:last-child").click();`);
});

test("converter settings an interrupted termbase import left changed are put back at start", async () => {
  const profile = suite.profile();
  await waitFor("the user's converter settings", () => (readFileSync(converterSettings(profile), "utf8") === USER_SETTINGS && !existsSync(keptSettings(profile))) || null);
});
