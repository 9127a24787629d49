// A grammar run in the real window: the profile holds a managed grammar-engine install
// whose server is the stand-in (our own small Java class), the run starts it through the
// core, its findings show in the results, and the server ends with the application.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";

import { createProfile, freePort, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";

const STAND_IN_JAR = process.env.SORVANTIDE_GRAMMAR_STAND_IN_JAR;

const FIXTURE = `<?xml version="1.0" encoding="utf-8"?>
<xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2">
<file original="sensors.docx" source-language="de-DE" target-language="en-US" datatype="x-sdlfilterframework2">
<header></header>
<body>
<trans-unit id="u_1"><seg-source><mrk mtype="seg" mid="1">Prüfen Sie die Dichtung.</mrk></seg-source>
<target><mrk mtype="seg" mid="1">Check teh seal.</mrk></target></trans-unit>
<trans-unit id="u_2"><seg-source><mrk mtype="seg" mid="2">Die Lage der Sensoren ist wichtig.</mrk></seg-source>
<target><mrk mtype="seg" mid="2">The position of the sensors are important.</mrk></target></trans-unit>
<trans-unit id="u_3"><seg-source><mrk mtype="seg" mid="3">Alles in Ordnung.</mrk></seg-source>
<target><mrk mtype="seg" mid="3">All is well.</mrk></target></trans-unit>
</body>
</file>
</xliff>
`;

// The managed layout: core/jre/bin/java (a wrapper around the installed JDK), the server
// jar, and the English pack recorded in the install state.
function installStandIn(profile) {
  const root = join(profile.XDG_DATA_HOME, "com.sorvantide.vexum", "extensions", "languagetool");
  mkdirSync(join(root, "core", "jre", "bin"), { recursive: true });
  mkdirSync(join(root, "core", "server"), { recursive: true });
  mkdirSync(join(root, "languages", "en", "server"), { recursive: true });
  const java = execFileSync("sh", ["-c", "readlink -f \"$(command -v java)\""], { encoding: "utf8" }).trim();
  writeFileSync(join(root, "core", "jre", "bin", "java"), `#!/bin/sh\nexec '${java}' "$@"\n`);
  chmodSync(join(root, "core", "jre", "bin", "java"), 0o755);
  copyFileSync(STAND_IN_JAR, join(root, "core", "server", "languagetool-server.jar"));
  writeFileSync(
    join(root, "install-state.json"),
    JSON.stringify({ schemaVersion: 1, coreVersion: "6.6", languages: { en: "6.6" }, languageCodes: { en: ["en-US", "en-GB"] } }, null, 2),
  );
}

// The application's grammar server runs on a free port of this test's, not on 23580.
const grammarPort = await freePort();

async function grammarPortAnswers() {
  try {
    const response = await fetch(`http://127.0.0.1:${grammarPort}/v2/languages`, { signal: AbortSignal.timeout(1000) });
    return response.ok;
  } catch {
    return false;
  }
}

const state = {};
before(async () => {
  assert.ok(STAND_IN_JAR && existsSync(STAND_IN_JAR), "build the languagetool_stand_in target first");
  assert.equal(await grammarPortAnswers(), false, "something else answers on the grammar port");
  state.profile = createProfile();
  installStandIn(state.profile);
  state.app = await startApp(state.profile, { env: { SORVANTIDE_GRAMMAR_PORT: String(grammarPort) } });
  await state.app.switchToPage("index.html");
});
after(async () => {
  await state.app?.stop();
  removeProfile(state.profile);
});

const run = (script, args = []) => state.app.session.execute(script, args);

test("a grammar run starts the server and shows its findings", async () => {
  const file = join(state.profile.root, "sensors.sdlxliff");
  writeFileSync(file, FIXTURE);
  await waitFor("the check page", async () => (await run(`return document.querySelector("[data-segment-count]") !== null;`)) || null);
  await state.app.dropFiles([file]);
  await waitFor("three segment rows", async () => ((await run(`return document.querySelectorAll("[data-segment-id]").length;`)) === 3) || null);

  const label = await waitFor("the grammar row offering a run", () =>
    run(`const b = document.querySelector("[data-grammar-run]"); return b && b.textContent === "Run" ? b.textContent : null;`),
  );
  assert.equal(label, "Run");
  await run(`document.querySelector("[data-grammar-run]").click();`);

  const findings = await waitFor(
    "the grammar findings",
    async () => {
      const texts = await run(`return [...document.querySelectorAll(".sorvantide-finding")].map((f) => f.textContent);`);
      return texts.some((t) => t.includes("Possible spelling mistake found.")) && texts.some((t) => t.includes("The verb does not agree"))
        ? texts
        : null;
    },
    { timeoutMs: 30000 },
  );
  assert.equal(findings.length, 2);
  assert.equal(await grammarPortAnswers(), true);
  // The grammar row is back to its run button once the run is over.
  await waitFor("the run button again", async () => (await run(`return document.querySelector("[data-grammar-run]") !== null;`)) || null);
});

test("the server this application started ends with it", async () => {
  await state.app.stop();
  state.app = null;
  await waitFor("the grammar port to fall silent", async () => !(await grammarPortAnswers()) || null, { timeoutMs: 10000 });
});
