// The whole review in the real application (WebKitGTK under Xvfb, driven through
// WebKitWebDriver as the end-to-end suite drives it), each step timed from the user's
// action until its result is on screen: the page's DOM shows it and a frame has been
// drawn after the last change it brought. Every run starts the application in a fresh
// profile. Usage (through scripts/bench app-flow FILE [RUNS]):
//   node --experimental-websocket bench/app-flow/run.mjs FILE [RUNS]
// Steps and figures (milliseconds unless named otherwise):
//   firstContentMs: process start until the splash window's first contentful paint
//   usableMs: process start until the main page is shown and takes input (the start-up
//     overlay lets clicks through) with the check page drawn; startPhasesMs (per run): the
//     main page's navigation start and its start-up marks ("sorvantide:boot-*"), likewise
//   open: the file dropped until the segment count is shown (per run only)
//   runShownMs: "run local rules" clicked until the findings are in the list
//   interactionsMs: D pressed five times as real key input (the median), "only issues" on
//     and off, the Critical filter switched off (severity), the grouped view and back to
//     the list, the largest category chosen; each until the view has settled (the
//     expected change is shown and a frame passed without further DOM changes)
//   blankScrollFrames, scrollFrameMs: 2 s of fast wheel scrolling (real X wheel clicks
//     over the list): frames in which no row covered the list's viewport, and the median
//     interval between frames
//   exportMs, reportMiB, exportAddedRssMiB: "export report" clicked until the report
//     beside the file has its final size; its size; the most resident memory the core and
//     the web process each gained during it
//   viewerReadyMs, viewerBoundMs: the saved report opened in headless Chromium until its
//     viewer has drawn; the same file without the viewer script until it has drawn
//   engineMs: the headless rule engine on the same file (scripts/bench qa)
// Each run prints one JSON line; the last line is the medians over the runs.
// Environment: SORVANTIDE_BIN (the application), SORVANTIDE_QA_BIN (the headless engine);
// APP_LOG=FILE keeps the last run's application log.
import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { basename, extname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

import { createProfile, removeProfile, startApp } from "../../e2e/lib/app.mjs";
import { waitFor } from "../../e2e/lib/wait.mjs";
import { geometry, windowsWithRole, xdotool } from "../../e2e/lib/x11.mjs";
import { startChromium } from "../lib/chromium.mjs";
import { median } from "../lib/median.mjs";
import { rssMiB, webProcessPid } from "../lib/processes.mjs";

const file = resolve(process.argv[2] ?? "");
const runs = Number(process.argv[3] ?? 1);
const QA_BIN = process.env.SORVANTIDE_QA_BIN;
if (!process.argv[2] || !QA_BIN) {
  console.error("usage: scripts/bench app-flow FILE [RUNS]");
  process.exit(2);
}
const STEP_TIMEOUT_MS = 600000;
// Progress on standard error, so a stuck step can be told.
const note = (step) => process.stderr.write(`app-flow: ${new Date().toISOString().slice(11, 19)} ${step}\n`);

// ---- processes -------------------------------------------------------------------



// When process `pid` started, in wall-clock milliseconds (the kernel counts in 10 ms ticks).
function processStartMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "latin1");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const startTicks = Number(fields[19]);
  const uptimeS = Number(readFileSync("/proc/uptime", "latin1").split(" ")[0]);
  return Date.now() - (uptimeS - startTicks / 100) * 1000;
}

// The headless engine over the file: its own time for the rules, and the counts.
function runEngine() {
  return new Promise((resolveRun, reject) => {
    const child = spawn(QA_BIN, [file], { stdio: ["ignore", "pipe", "inherit"] });
    let tail = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      tail = (tail + chunk).slice(-4096);
    });
    child.once("exit", (code) => {
      const last = tail.trim().split("\n").at(-1);
      try {
        const summary = JSON.parse(last);
        if (code !== 0 || typeof summary.qaMs !== "number") throw new Error(`exit ${code}`);
        resolveRun(summary);
      } catch (error) {
        reject(new Error(`the headless engine failed (${error.message}): ${last}`));
      }
    });
  });
}

// ---- the page's side of the timing ------------------------------------------------

// Installed once per page: `settle` waits from `started` (a performance.now() time) until
// `ready()` holds and then until a frame begins with no DOM change since the one before
// (with `quiet` false, the frame after the one where `ready()` first held), and answers
// the milliseconds since `started` (null when `timeoutMs`, a minute unless given, passed first).
const HELPERS = `
if (!window.__appFlow) {
  const settle = (started, ready, { quiet = true, timeoutMs = 60000 } = {}) =>
    new Promise((resolveSettle) => {
      let changed = true;
      // Style changes alone (animations, the row window placing rows) do not count as the
      // view changing its content.
      const observer = new MutationObserver((records) => {
        if (records.some((r) => r.type !== "attributes" || r.attributeName !== "style")) changed = true;
      });
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      let seenReady = false;
      const finish = (value) => { observer.disconnect(); resolveSettle(value); };
      const frame = () => {
        const now = performance.now();
        if (now - started > timeoutMs) return finish(null);
        if (!seenReady) {
          seenReady = ready();
          changed = false;
        } else if (!quiet || !changed) {
          return finish(now - started);
        } else {
          changed = false;
        }
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
  const q = (selector) => document.querySelector(selector);
  window.__appFlow = {
    settle,
    ignoredText: () => q("[data-guide='result-panel'] [data-guide='restore-ignored']")?.textContent ?? "",
    tabCount: () => q(".sorvantide-engine-tabs .sorvantide-count")?.textContent ?? "",
    rows: () => [...document.querySelectorAll("[data-segment-id]")],
    hasFindings: (row) => row.querySelector(".sorvantide-finding-message") !== null,
    headerToggle: (index) => document.querySelectorAll(".sorvantide-results-header .sorvantide-switch input")[index],
    severityToggle: (key) => q(".sorvantide-filter-" + key + " input"),
    viewButtons: () => [...document.querySelectorAll(".sorvantide-view-switch button")],
    // Clicks 'target' now and settles; resolves { ms } or { ms: null, reason }.
    clickAndSettle(target, ready, options) {
      if (!target) return Promise.resolve({ ms: null, reason: "no such control" });
      const started = performance.now();
      target.click();
      return settle(started, ready, options).then((ms) => ({ ms }));
    },
  };
}`;

async function inPage(app, body, args = []) {
  return app.session.executeAsync(`${HELPERS}\nconst done = arguments[arguments.length - 1];\nconst args = [...arguments].slice(0, -1);\n(async () => { ${body} })().then(done, (error) => done({ error: String(error && error.stack || error) }));`, args);
}

function checked(result, step) {
  if (result && typeof result === "object" && "error" in result) throw new Error(`${step}: ${result.error}`);
  if (result && typeof result === "object" && "ms" in result && result.ms === null) throw new Error(`${step}: ${result.reason ?? "did not settle in time"}`);
  return result;
}

// ---- steps ------------------------------------------------------------------------

// From the process start: the splash's first contentful paint, and the moment the main
// page takes input.
async function startUp(app) {
  const started = processStartMs(app.pid);
  let firstContent = null;
  // The session starts on the first web view: the splash, while it is still there.
  try {
    firstContent = await app.session.executeAsync(
      `const done = arguments[0];
       const look = () => {
         const paint = performance.getEntriesByName("first-contentful-paint")[0];
         if (paint) return done(performance.timeOrigin + paint.startTime);
         if (document.readyState === "complete" && location.pathname.endsWith("splashscreen.html")) {
           // No paint timing: the frame after the load.
           return requestAnimationFrame(() => requestAnimationFrame(() => done(-(performance.timeOrigin + performance.now()))));
         }
         setTimeout(look, 5);
       };
       look();`,
    );
  } catch {
    firstContent = null;
  }
  const handle = await waitFor("the main page", async () => {
    for (const h of await app.session.windowHandles()) {
      await app.session.switchToWindow(h);
      if ((await app.session.url()).endsWith("/index.html")) return h;
    }
    return null;
  }, { timeoutMs: 120000, intervalMs: 10 });
  void handle;
  const usable = await app.session.executeAsync(
    `const done = arguments[0];
     const ready = () => {
       const overlay = document.getElementById("sorvantide-boot");
       const passesInput = !overlay || !overlay.classList.contains("is-active") || overlay.classList.contains("is-ready");
       return passesInput && document.visibilityState === "visible" && document.querySelector("[data-segment-count]") !== null;
     };
     const look = () => {
       if (ready()) return requestAnimationFrame(() => requestAnimationFrame(() => done(performance.timeOrigin + performance.now())));
       setTimeout(look, 5);
     };
     look();`,
  );
  // Where the start went: the main page's navigation start and its start-up marks, from
  // the process start.
  const phases = await app.session.execute(
    `const at = (ms) => performance.timeOrigin + ms;
     const phases = { mainPage: performance.timeOrigin };
     for (const mark of performance.getEntriesByType("mark")) if (mark.name.startsWith("sorvantide:boot-")) phases[mark.name.slice(16)] = at(mark.startTime);
     return phases;`,
  );
  return {
    startPhasesMs: Object.fromEntries(Object.entries(phases).map(([name, ms]) => [name, Math.round(ms - started)])),
    firstContentMs: firstContent === null ? null : Math.round(Math.abs(firstContent) - started),
    firstContentFromPaintTiming: firstContent === null ? null : firstContent > 0,
    usableMs: Math.round(usable - started),
  };
}

async function openFile(app, path) {
  return checked(
    await inPage(
      app,
      `const started = performance.now();
       window.__sorvantideDispatch({ kind: "event", name: "sorvantide-drag-drop", payload: { paths: [args[0]], position: { x: 1, y: 1 } } });
       const ms = await window.__appFlow.settle(started, () => {
         const count = document.querySelector("[data-segment-count]");
         return count !== null && /^[1-9]/.test(count.textContent) && document.querySelectorAll("[data-segment-id]").length > 0;
       }, { quiet: false, timeoutMs: ${STEP_TIMEOUT_MS} });
       return { ms, count: document.querySelector("[data-segment-count]").textContent };`,
      [path],
    ),
    "open",
  );
}

async function localRun(app) {
  return checked(
    await inPage(
      app,
      `const f = window.__appFlow;
       const result = await f.clickAndSettle(document.querySelector("[data-guide='run-local'] button"),
         () => f.rows().some(f.hasFindings) && /[1-9]/.test(f.tabCount()), { quiet: false, timeoutMs: ${STEP_TIMEOUT_MS} });
       return { ...result, findings: Number(f.tabCount().replace(/\\D/g, "")) };`,
    ),
    "local run",
  );
}

// D as real key input: the page notes the key's arrival and waits until the ignored count changed.
async function pressIgnore(app) {
  checked(
    await inPage(
      app,
      `const f = window.__appFlow;
       const before = f.ignoredText();
       f.pending = new Promise((resolvePending) => {
         window.addEventListener("keydown", (event) => {
           const now = performance.now();
           const started = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
           f.settle(started, () => f.ignoredText() !== before).then((ms) => resolvePending({ ms }));
         }, { capture: true, once: true });
       });
       return {};`,
    ),
    "ignore set-up",
  );
  await app.session.pressKey("d");
  return checked(await inPage(app, `return await window.__appFlow.pending;`), "ignore");
}

const CLICKS = {
  onlyIssuesOn: `const f = window.__appFlow; const box = f.headerToggle(1);
    if (box.checked) return { ms: null, reason: "already on" };
    return f.clickAndSettle(box, () => f.rows().length > 0 && f.rows().every(f.hasFindings));`,
  onlyIssuesOff: `const f = window.__appFlow; const box = f.headerToggle(1);
    if (!box.checked) return { ms: null, reason: "already off" };
    document.querySelector(".sorvantide-results-scroll").scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return f.clickAndSettle(box, () => !f.rows().every(f.hasFindings));`,
  severity: `const f = window.__appFlow; const before = f.tabCount();
    return f.clickAndSettle(f.severityToggle("critical"), () => f.tabCount() !== before);`,
  severityBack: `const f = window.__appFlow; const before = f.tabCount();
    return f.clickAndSettle(f.severityToggle("critical"), () => f.tabCount() !== before);`,
  grouped: `const f = window.__appFlow;
    return f.clickAndSettle(f.viewButtons()[0], () => document.querySelector(".sorvantide-grouped-rows [data-index]") !== null);`,
  list: `const f = window.__appFlow;
    return f.clickAndSettle(f.viewButtons()[1], () => document.querySelector(".sorvantide-list-header") !== null);`,
  category: `const f = window.__appFlow; const row = document.querySelector("[data-guide='result-category']");
    return f.clickAndSettle(row, () => row.classList.contains("is-selected"));`,
  allCategories: `const f = window.__appFlow; const row = document.querySelector(".sorvantide-category-row");
    return f.clickAndSettle(row, () => row.classList.contains("is-selected"));`,
};

// An interaction that does not settle within a minute is noted and counted as missing.
async function click(app, step) {
  const result = await inPage(app, CLICKS[step]);
  if (result?.ms == null) {
    note(`${step}: ${result?.error ?? result?.reason ?? "did not settle within a minute"}`);
    return null;
  }
  return Math.round(result.ms);
}

// 2 s of wheel clicks over the list (X input, as a mouse wheel sends it), with the page
// noting each frame and whether any row covered the list's viewport in it.
async function wheelScroll(app) {
  const box = await inPage(
    app,
    `const list = document.querySelector(".sorvantide-results-scroll");
     list.scrollTop = 0;
     const r = list.getBoundingClientRect();
     return { x: r.left + r.width / 3, y: r.top + r.height / 2 };`,
  );
  const [main] = await windowsWithRole(app.pid, "main");
  const at = await geometry(main.id);
  await xdotool("mousemove", Math.round(at.x + box.x), Math.round(at.y + box.y));
  checked(
    await inPage(
      app,
      `const list = document.querySelector(".sorvantide-results-scroll");
       const header = document.querySelector(".sorvantide-list-header");
       const frames = [];
       window.__appFlow.frames = frames;
       window.__appFlow.recording = true;
       const frame = (time) => {
         if (!window.__appFlow.recording) return;
         const view = list.getBoundingClientRect();
         const top = header ? Math.max(view.top, header.getBoundingClientRect().bottom) : view.top;
         let drawn = false;
         for (const row of list.querySelectorAll("[data-segment-id]")) {
           const r = row.getBoundingClientRect();
           if (r.bottom > top && r.top < view.bottom) { drawn = true; break; }
         }
         frames.push([time, drawn, list.scrollTop]);
         requestAnimationFrame(frame);
       };
       requestAnimationFrame(frame);
       return {};`,
    ),
    "scroll set-up",
  );
  await xdotool("click", "--repeat", 125, "--delay", 16, 5);
  const frames = await inPage(app, `window.__appFlow.recording = false; return window.__appFlow.frames;`);
  const moving = frames.filter((f, i) => i > 0 && f[2] !== frames[i - 1][2]).length;
  const intervals = frames.slice(1).map((f, i) => f[0] - frames[i][0]);
  return {
    blankScrollFrames: frames.filter((f) => !f[1]).length,
    scrollFrameMs: Math.round(median(intervals) * 10) / 10,
    scrollFrames: frames.length,
    scrollFramesMoving: moving,
    scrollFramesOver50Ms: intervals.filter((ms) => ms > 50).length,
  };
}

async function exportReport(app, profile, folder, stem) {
  const webPid = webProcessPid(profile);
  const before = { core: rssMiB(app.pid), web: rssMiB(webPid) };
  const peak = { ...before };
  const existing = new Set(readdirSync(folder));
  const sampler = setInterval(() => {
    peak.core = Math.max(peak.core, rssMiB(app.pid) || 0);
    peak.web = Math.max(peak.web, rssMiB(webPid) || 0);
  }, 20);
  const started = Date.now();
  try {
    await app.session.execute(`document.querySelector("[data-guide='export-report']").click();`);
    const reportName = new RegExp(`^VantaProof_QA_${stem.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}_.*\\.html$`);
    let last = { size: -1, at: 0 };
    const report = await waitFor(
      "the report beside the file",
      () => {
        const name = readdirSync(folder).find((entry) => !existing.has(entry) && reportName.test(entry));
        if (!name) return null;
        const size = statSync(join(folder, name)).size;
        const now = Date.now();
        if (size !== last.size) last = { size, at: now };
        // Final once its size held for half a second.
        return size > 0 && now - last.at >= 500 ? { name, size, at: last.at } : null;
      },
      { timeoutMs: STEP_TIMEOUT_MS, intervalMs: 20 },
    );
    return {
      exportMs: report.at - started,
      reportPath: join(folder, report.name),
      reportMiB: Math.round((report.size / 2 ** 20) * 10) / 10,
      exportAddedRssMiB: { core: Math.round(peak.core - before.core), web: Math.round(peak.web - before.web) },
    };
  } finally {
    clearInterval(sampler);
  }
}

// The saved report in headless Chromium: until the viewer has drawn, and the same file
// without the viewer script until it has drawn (the bound a viewer can reach).
async function viewer(reportPath) {
  const page = readFileSync(reportPath, "utf8");
  const bound = reportPath.replace(/\.html$/, ".bound.html");
  writeFileSync(bound, page.replace(/<script>[\s\S]*?<\/script>/g, ""));
  const chromium = await startChromium();
  try {
    const timeTo = async (path, condition) => {
      const session = await chromium.open(pathToFileURL(path).href);
      await waitFor("the report's document", async () => (await chromium.evaluate(session, "location.protocol")) === "file:", { intervalMs: 10, timeoutMs: 120000 });
      const ms = await chromium.evaluate(
        session,
        `new Promise((resolveReady) => {
           const look = () => (${condition}) ? requestAnimationFrame(() => requestAnimationFrame(() => resolveReady(performance.now()))) : requestAnimationFrame(look);
           look();
         })`,
      );
      // Each file is timed alone: the tab and its memory go before the next opens.
      await chromium.send("Page.close", {}, session);
      return ms;
    };
    const viewerReadyMs = await timeTo(reportPath, `document.readyState === "complete" && window.__sorvantideReport`);
    const viewerBoundMs = await timeTo(bound, `document.readyState === "complete"`);
    return { viewerReadyMs: Math.round(viewerReadyMs), viewerBoundMs: Math.round(viewerBoundMs) };
  } finally {
    await chromium.close();
  }
}

// ---- one run ------------------------------------------------------------------------

async function oneRun() {
  const profile = createProfile();
  const folder = join(profile.root, "documents");
  mkdirSync(folder);
  const copy = join(folder, basename(file));
  copyFileSync(file, copy);
  const stem = basename(file, extname(file));
  const app = await startApp(profile);
  try {
    await app.session.setTimeouts({ script: STEP_TIMEOUT_MS });
    note("start");
    const start = await startUp(app);
    await app.switchToPage("index.html");
    note("open");
    const open = await openFile(app, copy);
    note("local run");
    const run = await localRun(app);
    // Nothing hovered: D works on the active segment, the first with findings at first.
    await xdotool("mousemove", 0, 0);
    const ignores = [];
    note("ignore");
    for (let i = 0; i < 5; i += 1) ignores.push((await pressIgnore(app)).ms);
    const steps = {};
    for (const step of ["onlyIssuesOn", "onlyIssuesOff", "severity", "severityBack", "grouped", "list", "category", "allCategories"]) {
      note(step);
      steps[step] = await click(app, step);
    }
    // Back to the whole list for the scroll.
    if (await app.session.execute(`return document.querySelectorAll(".sorvantide-results-header .sorvantide-switch input")[1].checked;`)) {
      steps.onlyIssuesOffAfterCategory = await click(app, "onlyIssuesOff");
    }
    note("scroll");
    const scroll = await wheelScroll(app);
    note("export");
    const exported = await exportReport(app, profile, folder, stem);
    note("viewer");
    const shown = await viewer(exported.reportPath);
    return {
      findings: run.findings,
      ...start,
      openMs: Math.round(open.ms),
      runShownMs: Math.round(run.ms),
      ignoreEachMs: ignores.map(Math.round),
      interactionsMs: {
        ignore: median(ignores.map(Math.round)),
        onlyIssuesOn: steps.onlyIssuesOn,
        onlyIssuesOff: steps.onlyIssuesOff,
        severity: steps.severity,
        category: steps.category,
        grouped: steps.grouped,
        list: steps.list,
      },
      otherStepsMs: { severityBack: steps.severityBack, allCategories: steps.allCategories, onlyIssuesOffAfterCategory: steps.onlyIssuesOffAfterCategory },
      ...scroll,
      exportMs: exported.exportMs,
      reportMiB: exported.reportMiB,
      exportAddedRssMiB: exported.exportAddedRssMiB,
      ...shown,
    };
  } finally {
    await app.stop();
    if (process.env.APP_LOG) writeFileSync(process.env.APP_LOG, app.log());
    removeProfile(profile);
  }
}

const engine = await runEngine();
console.log(JSON.stringify({ engine }));
const results = [];
for (let i = 0; i < runs; i += 1) {
  const result = await oneRun();
  results.push(result);
  console.log(JSON.stringify({ run: i + 1, load: readFileSync("/proc/loadavg", "latin1").split(" ").slice(0, 3).join(" "), ...result }));
}
const pick = (get) => {
  const values = results.map(get).filter((v) => typeof v === "number");
  return values.length ? median(values) : null;
};
console.log(
  JSON.stringify({
    segments: engine.segments,
    findings: pick((r) => r.findings),
    engineMs: Math.round(engine.qaMs),
    runShownMs: pick((r) => r.runShownMs),
    interactionsMs: Object.fromEntries(Object.keys(results[0].interactionsMs).map((k) => [k, pick((r) => r.interactionsMs[k])])),
    blankScrollFrames: pick((r) => r.blankScrollFrames),
    scrollFrameMs: pick((r) => r.scrollFrameMs),
    exportMs: pick((r) => r.exportMs),
    reportMiB: pick((r) => r.reportMiB),
    exportAddedRssMiB: { core: pick((r) => r.exportAddedRssMiB.core), web: pick((r) => r.exportAddedRssMiB.web) },
    viewerReadyMs: pick((r) => r.viewerReadyMs),
    viewerBoundMs: pick((r) => r.viewerBoundMs),
    firstContentMs: pick((r) => r.firstContentMs),
    usableMs: pick((r) => r.usableMs),
  }),
);
