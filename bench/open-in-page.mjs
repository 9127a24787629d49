// Opens a translation file in the running application, the way a user does (a drop on the
// main window), and breaks the time until the page holds the parsed document into steps.
// usage: node bench/open-in-page.mjs FILE SEGMENTS [RUNS]   (needs a display; see e2e/with-display)
//
// Each run starts a fresh application. Steps, in milliseconds from the drop:
//   core (from the core's log line): read (intake and read), digest, parse (reader and
//     publish), reply (JSON writing), total
//   request: from the drop until the page sends the command (mark "sorvantide:document-requested")
//   transfer: from there until the reply text is in the page, minus the core's total (the
//     request's and the reply body's way through the IPC scheme)
//   jsonParse, decode: the page's decoder (performance marks "sorvantide:reply-*"); of the
//     decode, slice: cutting the block form's texts out of the reply (null for the JSON form)
//   readyMs: drop until the page holds its ParsedDocument
//   render: from there until the check page shows the segment count (React state, rows)
//   shownMs: drop until the segment count is shown
//   progressShownMs: drop until the check page first showed the open's progress (null: never)
//   peakRssMiB: the peak resident memory of each process of the application (the core and
//     WebKit's web and network processes), read from /proc just before it stops
//   webRssMiB: the web process's resident memory sampled every 10 ms during the open, as the
//     highest sample within each page step (transfer: until the reply is in the page;
//     jsonParse, decode, render as above), before the drop and at the end
//   marks (only with ALL_MARKS=1 in the environment): every "sorvantide:" mark, for a
//     finer split while working on a step
//   clear (only with CLEAR_AFTER=1 in the environment): after the open, the local rules run
//     and then "Clear all content" is pressed; the web process's resident memory (MiB)
//     before the drop, once the document is shown, once the findings are shown, 1 s after
//     the clear and 10, 30 and 60 s after it (the page's collector runs on its own time),
//     then 5 and 15 s after the page's collector was made to run (SIGUSR1 to the
//     application under automation), and the findings rows drawn before the clear; with
//     it the page's live JavaScript heap (MiB) after a forced full collection once the
//     document is shown (liveShownMiB) and after the clear (liveClearedMiB)
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";

import { createProfile, removeProfile, startApp } from "../e2e/lib/app.mjs";
import { waitFor } from "../e2e/lib/wait.mjs";
import { median } from "./lib/median.mjs";
import { rssMiB, webProcessPid } from "./lib/processes.mjs";

const file = resolve(process.argv[2]);
const segments = Number(process.argv[3]);
const runs = Number(process.argv[4] ?? 1);

const CORE_LINE =
  /Opened .* \((\d+) segments, (\d+) reply bytes\) as document version \d+(?: of the \w+ workspace)?: read (\d+) ms, digest (\d+) ms, parse (\d+) ms, reply (\d+) ms, total (\d+) ms/g;

// Peak resident memory (MiB) of every process started with this profile's runtime folder,
// by process name; several of one name are listed in turn.
function peakRssByProcess(profile) {
  const peaks = {};
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const environ = readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      if (!environ.includes(`XDG_RUNTIME_DIR=${profile.XDG_RUNTIME_DIR}`)) continue;
      const status = readFileSync(`/proc/${entry}/status`, "latin1");
      const name = /^Name:\s*(.*)$/m.exec(status)?.[1] ?? entry;
      const peak = /^VmHWM:\s*(\d+) kB$/m.exec(status);
      if (!peak) continue;
      const key = name in peaks ? `${name}#${entry}` : name;
      peaks[key] = Math.round(Number(peak[1]) / 1024);
    } catch {
      // gone, or not ours to read
    }
  }
  return peaks;
}



// Samples `pid`'s resident memory every 10 ms (wall clock) until stopped.
function sampleRss(pid) {
  const samples = [];
  const timer = setInterval(() => samples.push([Date.now(), rssMiB(pid)]), 10);
  return { samples, stop: () => clearInterval(timer) };
}

// The highest sample in each step, given the steps' wall-clock ends in order.
function peakPerStep(samples, start, steps) {
  const peaks = {};
  let from = start;
  for (const [name, end] of steps) {
    const inside = samples.filter(([at, rss]) => at >= from && at <= end && !Number.isNaN(rss)).map(([, rss]) => rss);
    peaks[name] = inside.length ? Math.round(Math.max(...inside)) : null;
    from = end;
  }
  return peaks;
}

async function oneRun() {
  const profile = createProfile();
  const app = await startApp(profile);
  try {
    await app.switchToPage("index.html");
    await app.session.setTimeouts({ script: 600000 });
    // The window is revealed and the boot landing over (the title bar shows its brand): a
    // user's drop comes later than that, and a hidden window draws no frames.
    await waitFor("the check page after the boot landing", () =>
      app.session.execute(
        `return (document.querySelector("[data-segment-count]") && document.querySelector(".sorvantide-titlebar-brand.is-visible")) ? true : null;`,
      ),
    );
    const webPid = webProcessPid(profile);
    const before = Math.round(rssMiB(webPid));
    const sampler = sampleRss(webPid);
    const page = await app.session.executeAsync(
      `const [path, count, done] = arguments;
       performance.clearMarks();
       const started = performance.now();
       window.__sorvantideDispatch({ kind: "event", name: "sorvantide-drag-drop", payload: { paths: [path], position: { x: 1, y: 1 } } });
       const mark = (name) => {
         const entries = performance.getEntriesByName("sorvantide:" + name, "mark");
         return entries.length ? entries[entries.length - 1].startTime - started : NaN;
       };
       let progressShown = NaN;
       const poll = () => {
         if (Number.isNaN(progressShown) && document.querySelector("[data-parse-progress]")) progressShown = performance.now() - started;
         const el = document.querySelector("[data-segment-count]");
         if (el && el.textContent.startsWith(count + " ")) {
           const shown = performance.now() - started;
           const allMarks = Object.fromEntries(performance.getEntriesByType("mark").filter((m) => m.name.startsWith("sorvantide:")).map((m) => [m.name.slice(11), Math.round(m.startTime - started)]));
           done({ allMarks, origin: performance.timeOrigin + started, requested: mark("document-requested"), received: mark("reply-received"), parsed: mark("reply-parsed"), sliced: mark("reply-sliced"), decoded: mark("reply-decoded"), shown, progressShown });
         } else requestAnimationFrame(poll);
       };
       poll();`,
      [file, segments],
    );
    sampler.stop();
    const peakRssMiB = peakRssByProcess(profile);
    const at = (ms) => page.origin + ms;
    const webRssMiB = peakPerStep(sampler.samples, page.origin, [
      ["transfer", at(page.received)],
      ["jsonParse", at(page.parsed)],
      ["decode", at(page.decoded)],
      ["render", at(page.shown)],
    ]);
    webRssMiB.end = Math.round(rssMiB(webPid));
    webRssMiB.before = before;
    const clear = process.env.CLEAR_AFTER ? await checkThenClear(app, webPid, before) : undefined;
    const core = [...app.log().matchAll(CORE_LINE)].at(-1);
    if (!core) throw new Error("the core logged no open");
    const [, , replyBytes, read, digest, parse, reply, total] = core.map(Number);
    const round = (ms) => Math.round(ms);
    return {
      replyBytes,
      core: { read, digest, parse, reply, total },
      request: round(page.requested),
      transfer: round(page.received - page.requested - total),
      jsonParse: round(page.parsed - page.received),
      decode: round(page.decoded - page.parsed),
      slice: page.sliced === null ? null : round(page.sliced - page.parsed),
      readyMs: round(page.decoded),
      render: round(page.shown - page.decoded),
      shownMs: round(page.shown),
      progressShownMs: page.progressShown === null ? null : round(page.progressShown),
      peakRssMiB,
      webRssMiB,
      ...(process.env.ALL_MARKS ? { marks: page.allMarks } : {}),
      ...(clear ? { clear } : {}),
    };
  } finally {
    await app.stop();
    // APP_LOG=FILE keeps the application's log (with the web process's standard error).
    if (process.env.APP_LOG) writeFileSync(process.env.APP_LOG, app.log());
    removeProfile(profile);
  }
}

// Runs the local rules over the open document, then presses "Clear all content"; the web
// process's memory at each step.
async function checkThenClear(app, webPid, beforeOpen) {
  const shown = Math.round(rssMiB(webPid));
  const liveShownMiB = await collectedHeap(app);
  await app.session.execute(`document.querySelector("[data-guide='run-local'] button").click();`);
  const findingRows = await waitFor(
    "the local findings",
    () => app.session.execute(`const n = document.querySelectorAll(".sorvantide-row-findings").length; return n > 0 ? n : null;`),
    { timeoutMs: 300000 },
  );
  await new Promise((r) => setTimeout(r, 1000));
  const checked = Math.round(rssMiB(webPid));
  await app.session.execute(
    `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Clear all content").click();`,
  );
  await waitFor("the emptied page", () => app.session.execute(`return document.querySelectorAll("[data-segment-id]").length === 0 ? true : null;`));
  await new Promise((r) => setTimeout(r, 1000));
  const cleared = Math.round(rssMiB(webPid));
  const later = {};
  let waited = 1;
  for (const seconds of [10, 30, 60]) {
    await new Promise((r) => setTimeout(r, (seconds - waited) * 1000));
    waited = seconds;
    later[`clearedAfter${seconds}s`] = Math.round(rssMiB(webPid));
  }
  // Then the page's collector is made to run (SIGUSR1 under automation): what is still
  // resident after it, the page holds or the allocator kept.
  const liveClearedMiB = await collectedHeap(app);
  for (const seconds of [5, 15]) {
    await new Promise((r) => setTimeout(r, (seconds === 5 ? 5 : 10) * 1000));
    later[`collectedAfter${seconds}s`] = Math.round(rssMiB(webPid));
  }
  return { beforeOpen, shown, checked, cleared, ...later, findingRows, liveShownMiB, liveClearedMiB };
}

const COLLECTED_LINE = /Collected the page's JavaScript heap: ([\d.]+) MiB live/g;

// Has the page's collector run (SIGUSR1 to the application under automation) and gives
// the live JavaScript heap (MiB) the web extension logs after it; null if it logs none.
async function collectedHeap(app) {
  const seen = [...app.log().matchAll(COLLECTED_LINE)].length;
  process.kill(app.pid, "SIGUSR1");
  try {
    return await waitFor("the collected heap's size", () => {
      const lines = [...app.log().matchAll(COLLECTED_LINE)];
      return lines.length > seen ? Number(lines.at(-1)[1]) : null;
    });
  } catch {
    return null;
  }
}

const results = [];
for (let i = 0; i < runs; i += 1) {
  const result = await oneRun();
  results.push(result);
  console.log(JSON.stringify({ run: i + 1, ...result }));
}
if (runs > 1) {
  const pick = (get) => median(results.map(get));
  console.log(
    JSON.stringify({
      file,
      segments,
      runs,
      median: {
        replyBytes: results[0].replyBytes,
        core: Object.fromEntries(Object.keys(results[0].core).map((k) => [k, pick((r) => r.core[k])])),
        ...Object.fromEntries(
          ["request", "transfer", "jsonParse", "decode", "slice", "readyMs", "render", "shownMs"].map((k) => [k, pick((r) => r[k])]),
        ),
        peakRssMiB: Object.fromEntries(
          Object.keys(results[0].peakRssMiB).map((k) => [k, pick((r) => r.peakRssMiB[k] ?? NaN)]),
        ),
        webRssMiB: Object.fromEntries(Object.keys(results[0].webRssMiB).map((k) => [k, pick((r) => r.webRssMiB[k] ?? NaN)])),
      },
    }),
  );
}
