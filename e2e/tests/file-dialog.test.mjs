// The native open dialog, answered again and again on a busy machine: each round types a
// workbook's path into the dialog's location field and presses Return, so the dialog's
// answer comes from GTK's asynchronous check of the typed location, with folder loads
// still running on GIO's worker threads. Once, the application stopped answering for good
// in such a round; here every round must reach the glossary panel, the application must
// still answer afterwards, and it must end on SIGTERM when the suite stops it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { cpus } from "node:os";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { useAppOnMainPage } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { glossaryWorkbook } from "../lib/workbook.mjs";
import { focusedDialog, windowsOf, xdotool } from "../lib/x11.mjs";

const DOCUMENT = `<?xml version="1.0" encoding="utf-8"?>
<xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2">
<file original="pump.docx" source-language="en-US" target-language="zh-CN" datatype="x-sdlfilterframework2">
<header></header>
<body>
<trans-unit id="u_1"><seg-source><mrk mtype="seg" mid="1">The pump starts.</mrk></seg-source>
<target><mrk mtype="seg" mid="1">水泵启动。</mrk></target></trans-unit>
</body>
</file>
</xliff>
`;
const ROUNDS = 12;

const suite = useAppOnMainPage();
const run = (script, args = []) => suite.app().session.execute(script, args);

// Busy processes beside the application for the length of the test, one per two cores.
function startLoad() {
  const burners = [];
  for (let i = 0; i < Math.max(1, Math.floor(cpus().length / 2)); i++) {
    burners.push(spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" }));
  }
  return () => burners.forEach((burner) => burner.kill("SIGKILL"));
}

test("the open dialog answers every round under load and the application stays responsive", async () => {
  // Many files in the folder the dialog shows: its folder loads run while it answers.
  const folder = join(suite.scratchDir(), "glossaries");
  mkdirSync(folder);
  for (let i = 0; i < 300; i++) writeFileSync(join(folder, `filler-${i}.txt`), "x");
  const documentPath = join(suite.scratchDir(), "pump.sdlxliff");
  writeFileSync(documentPath, DOCUMENT);
  await waitFor("the check page", async () => (await run(`return document.querySelector("[data-segment-count]") !== null;`)) || null);
  await waitFor("the landing to finish", () => run(`return !document.querySelector("#sorvantide-boot.is-active");`));
  await suite.app().dropFiles([documentPath]);
  await waitFor("the segment row", async () => ((await run(`return document.querySelectorAll("[data-segment-id]").length;`)) === 1) || null);

  const stopLoad = startLoad();
  try {
    for (let round = 0; round < ROUNDS; round++) {
      const name = `terms-${round}.xlsx`;
      const path = join(folder, name);
      writeFileSync(path, glossaryWorkbook([[`pump${round}`, `泵${round}`]]));
      await run(`document.querySelector(".sorvantide-glossary-panel [data-guide='upload-glossary']").click();`);
      const dialog = await focusedDialog(suite.app().pid, "Open", `the open dialog (round ${round + 1})`);
            await xdotool("key", "ctrl+l");
      await xdotool("type", "--delay", "5", path);
      await waitFor(`${name} in the glossary panel`, async () => {
        const listed = await run(`return [...document.querySelectorAll("[data-glossary-file-name]")].map((n) => n.textContent);`);
        if (listed.includes(name)) return true;
        if ((await windowsOf(suite.app().pid)).some((w) => w.id === dialog.id && w.mapped)) await xdotool("key", "Return");
        return null;
      }, { intervalMs: 400 });
      // The dialog is gone before the next round opens another.
      await waitFor(`the dialog of round ${round + 1} to close`, async () => !(await windowsOf(suite.app().pid)).some((w) => w.id === dialog.id && w.mapped));
    }
  } finally {
    stopLoad();
  }
  // Still answering after the last round.
  const count = await run(`return document.querySelectorAll("[data-glossary-file-name]").length;`);
  assert.equal(count, ROUNDS);
});
