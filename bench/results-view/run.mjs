#!/usr/bin/env node
// Builds the benchmark page, serves it on loopback and runs it in headless Chromium
// through the DevTools protocol; prints the page's figures as JSON.
// Usage: node --experimental-websocket bench/results-view/run.mjs [segments] [findings]
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, resolve } from "node:path";
import { startChromium } from "../lib/chromium.mjs";
import { startTrace, summarise } from "../lib/trace.mjs";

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

const chromium = await startChromium();
const send = chromium.send;

// The page's memory: the JavaScript heap after a full collection, and the resident
// memory of the renderer processes (the web process), in MiB.
async function memory(session) {
  await send("HeapProfiler.collectGarbage", {}, session);
  await send("HeapProfiler.collectGarbage", {}, session);
  const { result } = await send("Runtime.evaluate", { expression: `window.__benchAction("heap")`, awaitPromise: true, returnByValue: true }, session);
  const heap = result?.result?.value ?? null;
  const { result: info } = await send("SystemInfo.getProcessInfo", {});
  let rssKiB = 0;
  for (const process of info?.processInfo ?? []) {
    if (process.type !== "renderer") continue;
    try {
      rssKiB += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${process.id}/status`, "utf8"))?.[1] ?? 0);
    } catch {
      // The process ended between the two calls.
    }
  }
  const mib = (bytes) => (typeof bytes === "number" ? Math.round(bytes / 1048576) : null);
  return { jsHeapMiB: mib(heap?.used), jsHeapReservedMiB: mib(heap?.total), rendererRssMiB: Math.round(rssKiB / 1024) };
}

try {
  const session = await chromium.open(pageUrl);
  // BENCH_PROFILE=1 (or "d") profiles the D presses, "only" the "only issues" switches,
  // "grouped" the switches to the grouped view and back, "scroll" the opening, the first
  // render and the scrolling.
  const profiled = { 1: "d", d: "d", only: "only", grouped: "grouped", scroll: "scroll" }[process.env.BENCH_PROFILE ?? ""] ?? null;
  const profiling = profiled !== null;
  let ready = false;
  for (const until = Date.now() + 60_000; !ready && Date.now() < until; ) {
    await new Promise((r) => setTimeout(r, 200));
    const { result } = await send("Runtime.evaluate", { expression: "typeof window.__benchAction === 'function' && document.querySelector('.sorvantide-results') !== null", returnByValue: true }, session);
    ready = result?.result?.value === true;
  }
  if (!ready) throw new Error("the benchmark page did not load");
  const memoryBeforeOpen = await memory(session);
  // BENCH_TRACE=1: where the main thread's time goes in each phase (bench/lib/trace.mjs).
  const trace = process.env.BENCH_TRACE ? await startTrace(chromium) : null;
  const phase = (name) => send("Runtime.evaluate", { expression: `performance.mark(${JSON.stringify(`phase:${name}`)})` }, session);
  // A profile covers one kind of interaction, or the opening and scrolling.
  let profile = null;
  const startProfile = async (phase) => {
    if (phase !== profiled) return;
    await send("Profiler.enable", {}, session);
    await send("Profiler.setSamplingInterval", { interval: 200 }, session);
    await send("Profiler.start", {}, session);
  };
  const stopProfile = async (phase) => {
    if (phase === profiled && !profile) profile = (await send("Profiler.stop", {}, session)).result.profile;
  };

  await phase("open");
  await startProfile("scroll");
  await send("Runtime.evaluate", { expression: `window.__benchAction("open")`, awaitPromise: true }, session);
  const deadline = Date.now() + 180_000;
  let figures = null;
  while (!figures && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 500));
    const { result } = await send("Runtime.evaluate", { expression: "JSON.stringify(window.__bench ?? null)", returnByValue: true }, session);
    figures = JSON.parse(result?.result?.value ?? "null");
  }
  if (!figures) throw new Error("the benchmark page did not finish");
  await stopProfile("scroll");
  await phase("memory");
  const memoryAfterOpen = await memory(session);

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
    return { runs: sorted.length, medianMs: sorted[Math.floor(sorted.length / 2)], maxMs: sorted[sorted.length - 1], inOrderMs: times };
  };
  const ignoreKey = [];
  await phase("d");
  await startProfile("d");
  // BENCH_PROFILE_FIRST=1: the profile covers only the first interaction of its kind.
  const profileFirstOnly = Boolean(process.env.BENCH_PROFILE_FIRST);
  for (let i = 0; i < 7; i++) {
    ignoreKey.push(await key("d", "KeyD", 68));
    if (i === 0 && profileFirstOnly) await stopProfile("d");
  }
  if (!profileFirstOnly) await stopProfile("d");
  const onlyIssuesOn = [];
  const onlyIssuesOff = [];
  await phase("onlyIssues");
  await startProfile("only");
  for (let i = 0; i < 3; i++) {
    onlyIssuesOn.push(await action("onlyIssues"));
    if (i === 0 && profileFirstOnly) await stopProfile("only");
    onlyIssuesOff.push(await action("onlyIssues"));
  }
  if (!profileFirstOnly) await stopProfile("only");
  const toGrouped = [];
  const toList = [];
  let groupedScrollTop = null;
  await action("onlyIssues");
  await phase("grouped");
  await startProfile("grouped");
  for (let i = 0; i < 3; i++) {
    await send("Runtime.evaluate", { expression: `(() => { const s = document.querySelector("[data-guide='segment-workspace']"); s.scrollTop = s.scrollHeight / 2; })()` }, session);
    toGrouped.push(await action("grouped"));
    if (i === 0 && profileFirstOnly) await stopProfile("grouped");
    groupedScrollTop ??= await action("scrollTop");
    toList.push(await action("list"));
  }
  if (!profileFirstOnly) await stopProfile("grouped");
  // The grouped view shares the list's row window: its frames while it is wheeled down.
  await phase("groupedWheel");
  await action("grouped");
  const groupedWheel = await action("groupedWheel");
  await action("list");
  figures.interactions = {
    ignoreKeyD: summary(ignoreKey),
    onlyIssuesOn: summary(onlyIssuesOn),
    onlyIssuesOff: summary(onlyIssuesOff),
    toGrouped: summary(toGrouped),
    toList: summary(toList),
    groupedStartsAtScrollTop: groupedScrollTop,
  };
  figures.groupedWheelScroll = groupedWheel;
  // "Clear all content": the document and its findings go; the memory should come back.
  await phase("clear");
  const rowsAfterClear = await action("clear");
  await phase("memory");
  const memoryAfterClear = await memory(session);
  // The allocators keep freed pages until the system asks for memory; asking tells
  // memory still held by the page from pages merely kept for reuse.
  await send("Memory.simulatePressureNotification", { level: "critical" }, session);
  await new Promise((r) => setTimeout(r, 1000));
  const memoryAfterPressure = await memory(session);
  figures.memory = { beforeOpen: memoryBeforeOpen, afterOpen: memoryAfterOpen, afterClear: memoryAfterClear, afterClearAndPressure: memoryAfterPressure, rowsAfterClear };
  if (trace) {
    const events = await trace.stop();
    if (process.env.BENCH_TRACE_FILE) writeFileSync(process.env.BENCH_TRACE_FILE, JSON.stringify(events));
    figures.mainThreadByPhase = summarise(events);
  }
  console.log(JSON.stringify(figures, null, 2));
  if (profile) {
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
  await chromium.close();
  server.close();
}
