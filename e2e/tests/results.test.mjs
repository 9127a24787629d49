// The results workspace in the real window: a local run lists findings, a keyboard
// shortcut ignores a segment's findings, and the ignored-issues panel restores them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { useAppOnMainPage } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";

// Three segments whose numbers and texts disagree, so the local rules have findings.
const FIXTURE = `<?xml version="1.0" encoding="utf-8"?>
<xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2">
<file original="pump.docx" source-language="en-US" target-language="de-DE" datatype="x-sdlfilterframework2">
<header></header>
<body>
<trans-unit id="u_1"><seg-source><mrk mtype="seg" mid="1">The pump delivers 12 litres in 5 minutes.</mrk></seg-source>
<target><mrk mtype="seg" mid="1">Die Pumpe fördert 13 Liter in 5 Minuten.</mrk></target></trans-unit>
<trans-unit id="u_2"><seg-source><mrk mtype="seg" mid="2">Close valve 3 before step 7.</mrk></seg-source>
<target><mrk mtype="seg" mid="2">Ventil 4 vor Schritt 8 schließen.</mrk></target></trans-unit>
<trans-unit id="u_3"><seg-source><mrk mtype="seg" mid="3">Check the seal.</mrk></seg-source>
<target><mrk mtype="seg" mid="3">Dichtung prüfen.</mrk></target></trans-unit>
</body>
</file>
</xliff>
`;

const suite = useAppOnMainPage();

const run = (script, args = []) => suite.app().session.execute(script, args);

// The segment ids that show findings, in list order.
const segmentsWithFindings = () =>
  run(`return [...document.querySelectorAll("[data-segment-id]")]
         .filter((row) => row.querySelector(".sorvantide-finding"))
         .map((row) => row.getAttribute("data-segment-id"));`);

test("local findings can be ignored with the keyboard and restored from the panel", async () => {
  const file = join(suite.scratchDir(), "pump.sdlxliff");
  writeFileSync(file, FIXTURE);
  await waitFor("the check page", async () => (await run(`return document.querySelector("[data-segment-count]") !== null;`)) || null);
  await suite.app().dropFiles([file]);
  await waitFor("three segment rows", async () => ((await run(`return document.querySelectorAll("[data-segment-id]").length;`)) === 3) || null);

  await run(`document.querySelector("[data-guide='run-local'] button").click();`);
  const before = await waitFor("findings of the local run", async () => {
    const ids = await segmentsWithFindings();
    return ids.length > 0 ? ids : null;
  });

  // Nothing is hovered or active: D ignores the first segment that has findings.
  await run(`document.activeElement?.blur?.();`);
  await suite.app().session.pressKey("d");
  const afterIgnore = await waitFor("the segment's findings to be hidden", async () => {
    const ids = await segmentsWithFindings();
    return ids.includes(before[0]) ? null : ids;
  });
  assert.deepEqual(afterIgnore, before.slice(1));
  const ignoredLabel = await waitFor("the ignored count", () =>
    run(`const b = document.querySelector("[data-guide='result-panel'] [data-guide='restore-ignored']"); return b ? b.textContent : null;`),
  );
  assert.match(ignoredLabel, /\d/);

  await suite.app().session.pressKey("h");
  await waitFor("the ignored-issues panel", async () => (await run(`return document.querySelector("[role='dialog'][aria-modal='true']") !== null;`)) || null);
  const title = await run(`return document.querySelector("#sorvantide-ignored-title").textContent;`);
  assert.match(title, /\(\d+\)/);

  await run(`[...document.querySelectorAll("[role='dialog'] button")].find((b) => b.getAttribute("data-guide") === "restore-ignored").click();`);
  const restored = await waitFor("the findings to return", async () => {
    const ids = await segmentsWithFindings();
    return ids.includes(before[0]) ? ids : null;
  });
  assert.deepEqual(restored, before);
  await waitFor("an empty panel", async () => (await run(`return document.querySelector("[role='dialog']") !== null && document.querySelectorAll("[role='dialog'] .sorvantide-ignored-card").length === 0;`)) || null);
});

test("the findings shown are exported as a report beside the reviewed file", async () => {
  const folder = suite.scratchDir();
  await waitFor("the export button", async () => (await run(`return document.querySelector("[data-guide='export-report']") !== null;`)) || null);
  const shown = await segmentsWithFindings();
  await run(`document.querySelector("[data-guide='export-report']").click();`);
  const report = await waitFor("a report beside pump.sdlxliff", () => {
    const name = readdirSync(folder).find((entry) => /^VantaProof_QA_pump_\d{4}-\d{2}-\d{2}\.html$/.test(entry));
    return name ?? null;
  });
  // The report takes its name only once complete: it is whole as soon as it is seen, and
  // no temporary file stays beside it.
  const page = readFileSync(join(folder, report), "utf8");
  assert.match(page, /<\/html>\n$/);
  assert.deepEqual(readdirSync(folder).filter((entry) => entry !== "pump.sdlxliff" && entry !== report), []);
  const data = JSON.parse(/<script id="qa-data" type="application\/json">([^<]*)<\/script>/.exec(page)[1]);
  assert.equal(data.metadata.fileName, "pump.sdlxliff");
  // The check page's languages, as its pickers hold them.
  assert.match(data.metadata.sourceLang, /^en/);
  assert.match(data.metadata.targetLang, /^de/);
  assert.deepEqual([...new Set(data.issues.map((issue) => issue.segmentId))], shown);
  assert.equal(data.segments.rows.length, 3);

  // A second export the same day takes the next free name instead of replacing the first.
  await run(`document.querySelector("[data-guide='export-report']").click();`);
  await waitFor("a second, numbered report", () =>
    readdirSync(folder).some((entry) => /^VantaProof_QA_pump_\d{4}-\d{2}-\d{2}_1\.html$/.test(entry)) || null,
  );
});
