// Installing the grammar engine through the package manager: a loopback HTTPS package
// host (a test CA made here with openssl, reached through the application's test-only
// routing) serves a catalog, a Core (a wrapper around the installed JDK and the stand-in
// grammar server) and an English pack. The view installs the Core and the pack, and a
// grammar run then shows the stand-in's findings.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync, readdirSync } from "node:fs";
import { createServer } from "node:https";
import { join, relative } from "node:path";

import { createProfile, freePort, removeProfile, startApp } from "../lib/app.mjs";
import { makeTestCertificates } from "../lib/test-ca.mjs";
import { waitFor } from "../lib/wait.mjs";

const STAND_IN_JAR = process.env.SORVANTIDE_GRAMMAR_STAND_IN_JAR;
const HOST = "packages.test";
const BASE = "/sorvantide/languagetool/6.6/windows-x64/";

const FIXTURE = `<?xml version="1.0" encoding="utf-8"?>
<xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2">
<file original="sensors.docx" source-language="de-DE" target-language="en-US" datatype="x-sdlfilterframework2">
<header></header>
<body>
<trans-unit id="u_1"><seg-source><mrk mtype="seg" mid="1">Prüfen Sie die Dichtung.</mrk></seg-source>
<target><mrk mtype="seg" mid="1">Check teh seal.</mrk></target></trans-unit>
</body>
</file>
</xliff>
`;

function fileSizes(folder) {
  let total = 0;
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (entry.isFile()) total += statSync(join(entry.parentPath ?? entry.path, entry.name)).size;
  }
  return total;
}

// A ZIP of the folder's content, made with the JDK's jar tool (no manifest).
function zipFolder(folder, zip) {
  execFileSync("jar", ["--create", "--no-manifest", "--file", zip, "-C", folder, "."], { stdio: "pipe" });
  return readFileSync(zip);
}

function buildPackages(folder) {
  const java = execFileSync("sh", ["-c", "readlink -f \"$(command -v java)\""], { encoding: "utf8" }).trim();
  const core = join(folder, "core");
  mkdirSync(join(core, "jre", "bin"), { recursive: true });
  mkdirSync(join(core, "server"), { recursive: true });
  writeFileSync(join(core, "jre", "bin", "java"), `#!/bin/sh\nexec '${java}' "$@"\n`);
  chmodSync(join(core, "jre", "bin", "java"), 0o755);
  copyFileSync(STAND_IN_JAR, join(core, "server", "languagetool-server.jar"));
  const en = join(folder, "en");
  mkdirSync(join(en, "server", "org", "languagetool", "rules", "en"), { recursive: true });
  writeFileSync(join(en, "server", "org", "languagetool", "rules", "en", "grammar.xml"), "<rules lang=\"en\"/>\n");

  const files = new Map();
  const component = (id, dir, languages, displayNames) => {
    const fileName = id === "core" ? "core.zip" : `lang-${id}.zip`;
    const bytes = zipFolder(dir, join(folder, fileName));
    files.set(BASE + fileName, bytes);
    return {
      id,
      type: id === "core" ? "core" : "language",
      languageToolVersion: "6.6",
      packageVersion: "6.6.1",
      fileName,
      sizeBytes: bytes.length,
      uncompressedSizeBytes: fileSizes(dir),
      sha256: createHash("sha256").update(bytes).digest("hex"),
      url: `https://${HOST}${BASE}${fileName}`,
      languages,
      displayNames,
    };
  };
  const catalog = {
    schemaVersion: 1,
    platform: "windows-x64",
    languageToolVersion: "6.6",
    generatedAt: null,
    components: [component("core", core, [], {}), component("en", en, ["en-US", "en-GB"], { en: "English" })],
  };
  files.set("/sorvantide/languagetool/index.json", Buffer.from(JSON.stringify(catalog)));
  return files;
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

const state = { requests: [] };
before(async () => {
  assert.ok(STAND_IN_JAR && existsSync(STAND_IN_JAR), "build the languagetool_stand_in target first");
  assert.equal(await grammarPortAnswers(), false, "something else answers on the grammar port");
  state.profile = createProfile();
  const work = join(state.profile.root, "package-host");
  const tls = makeTestCertificates(join(work, "tls"), `DNS:${HOST}`);
  const files = buildPackages(join(work, "packages"));
  state.server = createServer({ cert: tls.cert, key: tls.key }, (request, response) => {
    const path = new URL(request.url, `https://${HOST}`).pathname;
    state.requests.push(path);
    const body = files.get(path);
    if (!body) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Length": body.length, ETag: '"e2e"' }).end(body);
  });
  await new Promise((resolve) => state.server.listen(0, "127.0.0.1", resolve));
  const port = state.server.address().port;
  state.app = await startApp(state.profile, {
    env: {
      SORVANTIDE_LT_PACKAGE_HOST: HOST,
      SORVANTIDE_TEST_PACKAGE_CA: tls.ca,
      SORVANTIDE_TEST_PACKAGE_CONNECT_TO: `${HOST}:443:127.0.0.1:${port}`,
      SORVANTIDE_GRAMMAR_PORT: String(grammarPort),
    },
  });
  await state.app.switchToPage("index.html");
});
after(async () => {
  await state.app?.stop();
  state.server?.close();
  removeProfile(state.profile);
});

const run = (script, args = []) => state.app.session.execute(script, args);
const clickButton = (scope, name) =>
  run(
    `const scope = document.querySelector(arguments[0]);
     const button = scope && [...scope.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[1] && !b.disabled);
     if (!button) return false;
     button.click();
     return true;`,
    [scope, name],
  );

test("the package manager installs the Core and a language pack, and a grammar run uses them", async () => {
  const file = join(state.profile.root, "sensors.sdlxliff");
  writeFileSync(file, FIXTURE);
  await waitFor("the check page", async () => (await run(`return document.querySelector("[data-segment-count]") !== null;`)) || null);
  await state.app.dropFiles([file]);
  await waitFor("the segment row", async () => ((await run(`return document.querySelectorAll("[data-segment-id]").length;`)) === 1) || null);

  // Nothing is installed: the grammar row's button opens the manager.
  await waitFor("the grammar row offering an install", async () =>
    (await run(`const b = document.querySelector("[data-grammar-run]"); return b && b.textContent === "Install";`)) || null,
  );
  await run(`document.querySelector("[data-grammar-run]").click();`);
  await waitFor("the package manager", async () => (await run(`return document.querySelector(".lt-manager-panel") !== null;`)) || null);

  await waitFor("Install Core", () => clickButton(".lt-manager-panel [data-lt-core]", "Install Core"), { timeoutMs: 20000 });
  await waitFor(
    "the installed Core",
    async () => {
      const line = await run(`return document.querySelector("[data-lt-core-version]")?.textContent ?? "";`);
      return line.startsWith("Installed · LanguageTool 6.6") ? line : null;
    },
    { timeoutMs: 60000 },
  );
  await waitFor("Download pack", () => clickButton('.lt-manager-panel [data-lt-language="en"]', "Download pack"), { timeoutMs: 20000 });
  await waitFor(
    "the installed English pack",
    async () => (await run(`return document.querySelector('[data-lt-language="en"]')?.textContent.includes("Remove") ?? false;`)) || null,
    { timeoutMs: 60000 },
  );
  assert.ok(state.requests.includes(`${BASE}core.zip`));
  assert.ok(state.requests.includes(`${BASE}lang-en.zip`));
  await run(`document.querySelector('.lt-manager-panel button[aria-label="Close"]')?.click();`);

  await waitFor("the grammar row offering a run", async () =>
    (await run(`const b = document.querySelector("[data-grammar-run]"); return b && b.textContent === "Run";`)) || null,
  );
  await run(`document.querySelector("[data-grammar-run]").click();`);
  const findings = await waitFor(
    "the grammar finding",
    async () => {
      const texts = await run(`return [...document.querySelectorAll(".sorvantide-finding")].map((f) => f.textContent);`);
      return texts.some((t) => t.includes("Possible spelling mistake found.")) ? texts : null;
    },
    { timeoutMs: 30000 },
  );
  assert.equal(findings.length, 1);
});

test("the grammar server started for the run ends with the application", async () => {
  await state.app.stop();
  state.app = null;
  await waitFor("the grammar port to fall silent", async () => !(await grammarPortAnswers()) || null, { timeoutMs: 10000 });
});
