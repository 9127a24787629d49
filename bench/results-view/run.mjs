#!/usr/bin/env node
// Builds the benchmark page, serves it on loopback and runs it in headless Chromium
// through the DevTools protocol; prints the page's figures as JSON.
// Usage: node --experimental-websocket bench/results-view/run.mjs [segments] [findings]
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";

const here = import.meta.dirname;
const repo = resolve(here, "../..");
const out = resolve(here, "../out/results-view");
const [segments = "100000", findings = "50000"] = process.argv.slice(2);

// The page's bare imports resolve from the pages' own dependencies.
// A link left by another checkout would load a second copy of React.
const modules = join(here, "node_modules");
rmSync(modules, { force: true });
symlinkSync(join(repo, "ui/node_modules"), modules);
execFileSync(join(repo, "ui/node_modules/.bin/vite"), ["build", "--config", join(here, "vite.config.mts"), "--logLevel", "warn"], {
  stdio: "inherit",
});

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((req, res) => {
  const path = join(out, new URL(req.url, "http://x").pathname.replace(/^\/$/, "/index.html"));
  if (!path.startsWith(out) || !existsSync(path)) return res.writeHead(404).end();
  res.writeHead(200, { "content-type": types[extname(path)] ?? "application/octet-stream" }).end(readFileSync(path));
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const pageUrl = `http://127.0.0.1:${server.address().port}/index.html?segments=${segments}&findings=${findings}`;

try {
  execFileSync("chromium", ["--version"], { stdio: "ignore" });
} catch {
  console.error("bench: chromium is missing (Debian package chromium: apt-get install chromium)");
  process.exit(1);
}
const profile = mkdtempSync(join(tmpdir(), "sorvantide-bench-"));
const chromium = spawn("chromium", [
  "--headless=new", "--no-sandbox", "--disable-gpu", "--enable-precise-memory-info", "--remote-debugging-port=0",
  `--user-data-dir=${profile}`, "--window-size=1600,1000", "about:blank",
], { stdio: ["ignore", "ignore", "pipe"] });
const wsUrl = await new Promise((resolveUrl, reject) => {
  let text = "";
  chromium.stderr.on("data", (chunk) => {
    text += chunk;
    const match = /DevTools listening on (ws:\/\/\S+)/.exec(text);
    if (match) resolveUrl(match[1]);
  });
  chromium.on("exit", () => reject(new Error(`chromium exited: ${text}`)));
});

const browser = new WebSocket(wsUrl);
await new Promise((r) => browser.addEventListener("open", r, { once: true }));
let nextId = 1;
const pending = new Map();
browser.addEventListener("message", (event) => {
  const message = JSON.parse(event.data);
  if (message.id && pending.has(message.id)) {
    pending.get(message.id)(message);
    pending.delete(message.id);
  }
});
const send = (method, params = {}, sessionId) =>
  new Promise((r) => {
    const id = nextId++;
    pending.set(id, r);
    browser.send(JSON.stringify({ id, method, params, sessionId }));
  });

try {
  const { result: target } = await send("Target.createTarget", { url: "about:blank" });
  const { result: attached } = await send("Target.attachToTarget", { targetId: target.targetId, flatten: true });
  const session = attached.sessionId;
  await send("Page.enable", {}, session);
  const profiling = process.env.BENCH_PROFILE === "1";
  await send("Page.navigate", { url: pageUrl }, session);
  const deadline = Date.now() + 180_000;
  let figures = null;
  while (!figures && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 500));
    const { result } = await send("Runtime.evaluate", { expression: "JSON.stringify(window.__bench ?? null)", returnByValue: true }, session);
    figures = JSON.parse(result?.result?.value ?? "null");
  }
  if (!figures) throw new Error("the benchmark page did not finish");

  // The profile covers the D presses only: the set-up and scrolling would drown them.
  if (profiling) {
    await send("Profiler.enable", {}, session);
    await send("Profiler.setSamplingInterval", { interval: 200 }, session);
    await send("Profiler.start", {}, session);
  }

  // Interactions, each timed from the input to the second frame after it.
  const action = async (name) => {
    const { result } = await send("Runtime.evaluate", { expression: `window.__benchAction(${JSON.stringify(name)})`, awaitPromise: true, returnByValue: true }, session);
    return result?.result?.value ?? null;
  };
  const key = async (key, code, keyCode) => {
    await action("mark");
    for (const type of ["keyDown", "keyUp"]) {
      await send("Input.dispatchKeyEvent", { type, key, code, text: type === "keyDown" ? key : undefined, windowsVirtualKeyCode: keyCode }, session);
    }
    return action("sinceMark");
  };
  const summary = (times) => {
    const sorted = [...times].sort((a, b) => a - b);
    return { runs: sorted.length, medianMs: sorted[Math.floor(sorted.length / 2)], maxMs: sorted[sorted.length - 1] };
  };
  const ignoreKey = [];
  for (let i = 0; i < 7; i++) ignoreKey.push(await key("d", "KeyD", 68));
  const profile = profiling ? (await send("Profiler.stop", {}, session)).result.profile : null;
  const onlyIssuesOn = [];
  const onlyIssuesOff = [];
  for (let i = 0; i < 3; i++) {
    onlyIssuesOn.push(await action("onlyIssues"));
    onlyIssuesOff.push(await action("onlyIssues"));
  }
  const toGrouped = [];
  const toList = [];
  let groupedScrollTop = null;
  await action("onlyIssues");
  for (let i = 0; i < 3; i++) {
    await send("Runtime.evaluate", { expression: `(() => { const s = document.querySelector("[data-guide='segment-workspace']"); s.scrollTop = s.scrollHeight / 2; })()` }, session);
    toGrouped.push(await action("grouped"));
    groupedScrollTop ??= await action("scrollTop");
    toList.push(await action("list"));
  }
  figures.interactions = {
    ignoreKeyD: summary(ignoreKey),
    onlyIssuesOn: summary(onlyIssuesOn),
    onlyIssuesOff: summary(onlyIssuesOff),
    toGrouped: summary(toGrouped),
    toList: summary(toList),
    groupedStartsAtScrollTop: groupedScrollTop,
  };
  console.log(JSON.stringify(figures, null, 2));
  if (profiling) {
    // Self time per function, heaviest first: where the page spends its time.
    const { nodes, samples, timeDeltas } = profile;
    const byId = new Map(nodes.map((n) => [n.id, n]));
    const self = new Map();
    samples.forEach((id, i) => {
      const { functionName, url, lineNumber } = byId.get(id).callFrame;
      const name = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber}`;
      self.set(name, (self.get(name) ?? 0) + (timeDeltas[i] ?? 0) / 1000);
    });
    for (const [name, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(`${ms.toFixed(0).padStart(7)} ms  ${name}`);
  }
} finally {
  browser.close();
  const exited = new Promise((r) => chromium.once("exit", r));
  chromium.kill();
  await exited;
  server.close();
  // Chromium's helper processes may still be writing their profile for a moment.
  setTimeout(() => rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }), 1000);
}
