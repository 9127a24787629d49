// A spreadsheet glossary in the real window: an xlsx workbook chosen through the native
// open dialog is read by the core, listed in the glossary panel, and its term turns up
// as a terminology finding of the local check; the manager shows it. Before the start,
// the profile is left as a termbase import interrupted mid-conversion leaves it: the
// Glossary Converter's settings changed by the converter, the user's own kept aside.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { crc32 } from "node:zlib";

import { useAppOnMainPage } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { geometry, windowsOf, xdotool } from "../lib/x11.mjs";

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

// A stored (uncompressed) zip: enough of a package for an xlsx workbook.
function storedZip(parts) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of parts) {
    const data = Buffer.from(text, "utf8");
    const nameBytes = Buffer.from(name, "utf8");
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(parts.length, 8);
  end.writeUInt16LE(parts.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

const MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const cell = (ref, text) => `<c r="${ref}" t="inlineStr"><is><t>${text}</t></is></c>`;
const GLOSSARY = storedZip([
  ["[Content_Types].xml", `<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>`],
  ["xl/workbook.xml", `<?xml version="1.0"?><workbook xmlns="${MAIN}" xmlns:r="${RELS}"><sheets><sheet name="Terms" sheetId="1" r:id="rId1"/></sheets></workbook>`],
  ["xl/_rels/workbook.xml.rels", `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="${RELS}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>`],
  [
    "xl/worksheets/sheet1.xml",
    `<?xml version="1.0"?><worksheet xmlns="${MAIN}"><sheetData>` +
      `<row r="1">${cell("A1", "Source")}${cell("B1", "Target")}${cell("C1", "Note")}</row>` +
      `<row r="2">${cell("A2", "pump")}${cell("B2", "离心泵")}${cell("C2", "approved")}</row>` +
      `</sheetData></worksheet>`,
  ],
]);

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
  const [dialog] = await waitFor("the open dialog", async () => {
    const found = (await windowsOf(suite.app().pid)).filter((w) => w.title === "Open" && w.mapped);
    return found.length ? found : null;
  });
  await xdotool("windowraise", dialog.id);
  await xdotool("windowfocus", "--sync", dialog.id);
  const box = await geometry(dialog.id);
  await xdotool("mousemove", box.x + box.width / 2, box.y + box.height / 2);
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
