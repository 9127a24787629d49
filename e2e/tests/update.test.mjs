// A whole update of the portable release (scripts/release) against a loopback update
// service: the installed Sorvantide.exe finds a newer release, downloads and verifies
// it, hands over to the replacer script and exits; the script swaps the executables and
// starts the new build, which reports itself ready.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { join } from "node:path";

import { appPids, createProfile, isAlive, removeProfile, startApp } from "../lib/app.mjs";
import { makeTestCertificates } from "../lib/test-ca.mjs";
import { waitFor } from "../lib/wait.mjs";

const RELEASE = process.env.SORVANTIDE_RELEASE_BIN;
const HOST = "updates.sorvantide.com";
const NEW_VERSION = "1.0.1";

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

let profile;
let app;
let server;
let portable;
let installed;
let newBuild;
const served = [];

before(async () => {
  assert.ok(RELEASE && existsSync(RELEASE), "SORVANTIDE_RELEASE_BIN must name the release executable (e2e/run makes it)");
  profile = createProfile();
  portable = join(profile.HOME, "Applications", "Sorvantide");
  mkdirSync(portable, { recursive: true });
  installed = join(portable, "Sorvantide.exe");
  copyFileSync(RELEASE, installed);
  // The "newer" release: the same program with bytes after its end, so its digest differs
  // and it still runs.
  newBuild = Buffer.concat([readFileSync(RELEASE), Buffer.from(`\nSorvantide ${NEW_VERSION}\n`)]);
  const oldHash = sha256(readFileSync(installed));

  const tls = makeTestCertificates(join(profile.root, "tls"), `DNS:${HOST}`);
  server = createServer({ cert: tls.cert, key: tls.key }, (request, response) => {
    const url = new URL(request.url, `https://${HOST}`);
    served.push(url.pathname);
    const json = (value) => {
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(JSON.stringify(value));
    };
    if (url.pathname === "/api/update/resolve") {
      const known = url.searchParams.get("sha256") === oldHash;
      return json(known ? { recognized: true, version: "1.0.0", sha256: oldHash } : { recognized: false });
    }
    if (url.pathname === "/api/update/latest") {
      return json({
        version: NEW_VERSION,
        url: `https://${HOST}/download/sorvantide/${NEW_VERSION}/Sorvantide.exe`,
        file_name: "Sorvantide.exe",
        size: newBuild.length,
        sha256: sha256(newBuild),
        notes: "",
        mandatory: false,
      });
    }
    if (url.pathname === `/download/sorvantide/${NEW_VERSION}/Sorvantide.exe`) {
      response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": newBuild.length });
      return response.end(newBuild);
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  app = await startApp(profile, {
    binary: installed,
    env: {
      SORVANTIDE_TEST_UPDATE_CA: tls.ca,
      SORVANTIDE_TEST_UPDATE_CONNECT_TO: `${HOST}:443:127.0.0.1:${server.address().port}`,
    },
  });
  await app.switchToPage("index.html");
});

after(async () => {
  await app?.stop();
  server?.close();
  if (profile) removeProfile(profile);
});

test("the release installs a newer release over itself and the new build starts", { timeout: 240000 }, async () => {
  const check = await app.invoke("check_app_update");
  assert.equal(check.status, 200, check.body);
  const status = JSON.parse(check.body);
  assert.equal(status.current_version, "1.0.0");
  assert.equal(status.update_available, true);
  assert.equal(status.latest.sha256, sha256(newBuild));

  const oldPid = app.pid;
  // The application exits once the replacer runs, so the reply may not arrive.
  app.invoke("install_app_update", { expectedSha256: sha256(newBuild) }).catch(() => {});
  await waitFor("the old build to exit", () => !isAlive(oldPid), { timeoutMs: 120000, intervalMs: 200 });

  const resultFile = join(profile.XDG_DATA_HOME, "Sorvantide", "update-result.json");
  const result = await waitFor("the replacer's result", () => existsSync(resultFile) && JSON.parse(readFileSync(resultFile, "utf8")), {
    timeoutMs: 150000,
    intervalMs: 250,
  });
  assert.deepEqual({ success: result.success, message: result.message }, { success: true, message: "Update completed" });
  assert.equal(sha256(readFileSync(installed)), sha256(newBuild), "Sorvantide.exe is the new release");
  const running = appPids(profile, installed);
  assert.equal(running.length, 1, "the new build runs");
  assert.notEqual(running[0], oldPid);
  // The script removes its own files after writing the result.
  await waitFor("the replacer's files to be removed", () => readdirSync(portable).length === 1, { intervalMs: 100 });
  assert.deepEqual(readdirSync(portable), ["Sorvantide.exe"], "no staged file, script, configuration or backup is left");
  assert.deepEqual(readdirSync(join(profile.XDG_DATA_HOME, "Sorvantide")).filter((name) => name.startsWith("update-ready-")), []);
  assert.deepEqual(served.filter((path) => path.startsWith("/download/")).length, 1);
});
