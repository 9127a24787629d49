// The Trados link in the real application: the add-in's check request opens the file in
// the window, the saved report's jump request and the results view's jump reach a
// stand-in add-in on the link socket and a stand-in Trados Studio window.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import http from "node:http";
import net from "node:net";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { APP_BINARY, freePort, useAppOnMainPage } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "fixtures", "document");
const STANDIN_WINDOW = resolve(dirname(APP_BINARY), "..", "..", "tests", "trados", "standin_trados_window");
// The build's identification character (SORVANTIDE_ADDIN_HEADER_MARK).
const ADDIN_MARK = process.env.SORVANTIDE_ADDIN_HEADER_MARK ?? "V";

const jumpPort = await freePort();
const suite = useAppOnMainPage({ env: { SORVANTIDE_JUMP_PORT: String(jumpPort) } });
const run = (script, args = []) => suite.app().session.execute(script, args);
const pageText = (selector) => run(`const el = document.querySelector(arguments[0]); return el ? el.textContent : null;`, [selector]);

function request({ method = "GET", path, headers = {}, body = "" }) {
  return new Promise((resolvePromise, reject) => {
    const req = http.request({ host: "127.0.0.1", port: jumpPort, method, path, headers }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (chunk) => (text += chunk));
      res.on("end", () => resolvePromise({ status: res.statusCode, headers: res.headers, body: text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

// One line in, one line out, like the add-in's command channel.
function startStandinAddin(answer) {
  const socketPath = join(suite.profile().XDG_RUNTIME_DIR, "TerranoLink.v1");
  const requests = [];
  const server = net.createServer((connection) => {
    let received = "";
    connection.setEncoding("utf8");
    connection.on("data", (chunk) => {
      received += chunk;
      if (!received.includes("\n")) return;
      requests.push(JSON.parse(received.slice(0, received.indexOf("\n"))));
      connection.end(JSON.stringify(answer) + "\n");
    });
  });
  server.listen(socketPath);
  return { requests, close: () => new Promise((done) => server.close(done)) };
}

function startStandinWindow(title) {
  const child = spawn(STANDIN_WINDOW, [title, join(suite.scratchDir(), "trados-window.log")], { stdio: "ignore" });
  const ended = () => child.exitCode !== null || child.signalCode !== null;
  return { stop: () => new Promise((done) => (ended() ? done() : (child.once("exit", done), child.kill("SIGTERM")))) };
}

// A real click through WebDriver. While the page is still settling (the landing's fade,
// a toast sliding out) the point may briefly belong to another element: try again then.
async function clickElement(selector) {
  await waitFor(`a click on ${selector}`, async () => {
    const found = await suite.app().session.call("POST", "/element", { using: "css selector", value: selector });
    const id = Object.values(found)[0];
    try {
      await suite.app().session.call("POST", `/element/${id}/click`, {});
      return true;
    } catch (error) {
      if (/click intercepted/.test(error.message)) return null;
      throw error;
    }
  });
}

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

test("the add-in's check request opens the file in the window", async () => {
  const info = await waitFor("the jump server", () =>
    request({ path: "/sorvantide-qa/info", headers: { "X-Sorvantide-Tavrel": ADDIN_MARK } }).catch(() => null),
  );
  assert.equal(info.status, 200);
  assert.equal(JSON.parse(info.body).appId, "com.sorvantide.vexum");

  const filePath = join(fixtures, "review.sdlxliff");
  const posted = await request({
    method: "POST",
    path: "/open-check",
    headers: { "X-Sorvantide-Tavrel": ADDIN_MARK, "Content-Type": "application/json" },
    body: JSON.stringify({ requestId: "e2e-1", filePath }),
  });
  assert.equal(posted.status, 202, posted.body);
  assert.equal(JSON.parse(posted.body).queued, true);

  await waitFor("the requested file's segments", async () => ((await pageText("[data-segment-count]")) ?? "").startsWith("8 ") || null);
  assert.equal(await pageText("[data-file-name]"), "review.sdlxliff");
  assert.equal(await run(`return location.pathname;`), "/check.html");
});

test("a report's jump and the results view's jump reach the add-in", async () => {
  const addin = startStandinAddin({ ok: true, result: { activated: true, filterCleared: false } });
  cleanups.push(addin.close);
  const window = startStandinWindow("review.sdlxliff - SDL Trados Studio");
  cleanups.push(window.stop);

  // The saved report's jump button: a GET from a page opened from disk.
  const jumped = await waitFor("a jump that finds the Trados window", async () => {
    const answer = await request({ path: "/jump?id=3&file=review.sdlxliff", headers: { Origin: "null" } });
    return JSON.parse(answer.body).ok ? answer : null;
  });
  assert.equal(jumped.status, 200);
  assert.equal(jumped.headers["access-control-allow-origin"], "*");
  assert.equal(jumped.body, `{"activated":true,"filterCleared":false,"ok":true,"segmentId":"3"}`);
  assert.deepEqual(addin.requests.at(-1), {
    arguments: { resetFilterIfHidden: true, segmentNumber: "3" },
    command: "goto_segment",
    id: "sorvantide-cmd",
  });

  // A page of another site is refused with the same answer whatever runs here, and
  // nothing reaches the add-in or the window.
  const heard = addin.requests.length;
  const foreign = await request({
    path: "/jump?id=4242&file=review.sdlxliff",
    headers: { Origin: "https://evil.example", "Sec-Fetch-Site": "cross-site" },
  });
  assert.equal(foreign.status, 403);
  assert.equal(foreign.body, `{"error":"Cross-origin requests are not accepted","ok":false}`);
  assert.deepEqual(Object.keys(foreign.headers).filter((name) => name.startsWith("access-control-")), []);
  assert.equal(addin.requests.length, heard);

  // A click on the first row's ID cell sends its Trados segment id.
  await waitFor("the landing to finish", () => run(`return !document.querySelector("#sorvantide-boot.is-active");`));
  const before = addin.requests.length;
  await clickElement("[data-segment-id] .sorvantide-row-id");
  await waitFor("the add-in to hear the page's jump", () => addin.requests.length > before || null);
  assert.equal(addin.requests.at(-1).arguments.segmentNumber, "1");

  // Without a Trados Studio window the page offers to open the document there.
  await window.stop();
  await waitFor("the window to close", async () => {
    const answer = await request({ path: "/jump?id=3" });
    return JSON.parse(answer.body).error?.startsWith("NOT_RUNNING:") || null;
  });
  await clickElement("[data-segment-id] .sorvantide-row-id");
  const dialog = await waitFor("the Document Not Open dialog", () => pageText("[role=dialog]"));
  assert.match(dialog, /Trados Studio does not have "review\.sdlxliff" open|未在 Trados Studio 中检测到已打开的【review\.sdlxliff】/);
  assert.equal(await pageText("[data-trados-file-path]"), join(fixtures, "review.sdlxliff"));
});
