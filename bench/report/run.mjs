#!/usr/bin/env node
// The HTML report at scale: builds the exporter, writes a report for SEGMENTS segments and
// FINDINGS findings, then opens it from disk in headless Chromium. Prints export time,
// file size, the viewer ready (two frames drawn after it has started) against the same
// file without the viewer script, and search latency as JSON (medians of 3 openings).
// Usage: node --experimental-websocket bench/report/run.mjs [segments] [findings]
import { mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { startChromium } from "../lib/chromium.mjs";
import { median } from "../lib/median.mjs";

const here = import.meta.dirname;
const repo = resolve(here, "../..");
const [segmentCount = 100000, findingCount = 50000] = process.argv.slice(2).map(Number);

// The exporter as a library that Node can import, built with the pages' own Vite.
const { build } = await import(pathToFileURL(createRequire(join(repo, "ui/package.json")).resolve("vite")).href);
await build({
  root: join(repo, "ui"),
  configFile: false,
  logLevel: "warn",
  build: {
    outDir: resolve(here, "../out/report"),
    emptyOutDir: true,
    minify: false,
    lib: { entry: join(repo, "ui/src/report/exportHtml.ts"), formats: ["es"], fileName: "exportHtml" },
  },
});
const { generateHtmlReport } = await import(pathToFileURL(resolve(here, "../out/report/exportHtml.js")).href);

const CATEGORIES = ["Numbers", "Terminology", "Spacing", "Punctuation", "Tags", "Consistency"];
const SEVERITIES = ["critical", "major", "minor", "info", "warning"];
const segments = Array.from({ length: segmentCount }, (_, i) => {
  const id = String(i + 1);
  const source = `Segment ${id}: press <b>Start</b> to open valve ${i % 97} within ${i % 13} seconds.`;
  const target = `Segment ${id}: drücken Sie <b>Start</b>, um Ventil ${(i + 1) % 97} in ${i % 13} Sekunden zu öffnen.`;
  return {
    id, displayId: id, tradosSegmentId: id, source, target, rawSource: source.replace(/<\/?b>/g, (t) => (t[1] === "/" ? '<g id="1"/>' : '<g id="1">')),
    rawTarget: target, locked: false, paragraphId: `p${i}`, fileName: "manual.en-de.sdlxliff", tagFormulas: {}, comments: {}, tagDefs: {},
  };
});
const issues = Array.from({ length: findingCount }, (_, i) => {
  const segmentIndex = Math.floor((i * segmentCount) / findingCount);
  const grouped = i % 50 === 0;
  return {
    segmentId: String(segmentIndex + 1),
    severity: SEVERITIES[i % SEVERITIES.length],
    category: CATEGORIES[i % CATEGORIES.length],
    message: `Issue ${i % 40}: number 【${segmentIndex % 97}】 differs`,
    targetHighlight: String((segmentIndex + 1) % 97),
    ...(grouped
      ? {
          inconsistentGroupKey: `src:Segment group ${i % 20}`,
          conflictingSegments: [0, 1, 2].map((k) => {
            const other = segments[(segmentIndex + k * 7) % segmentCount];
            return { segmentId: other.id, displayId: other.displayId, source: other.source, target: other.target };
          }),
        }
      : {}),
  };
});

const exportMs = [];
let page = "";
for (let run = 0; run < 3; run += 1) {
  const started = performance.now();
  page = generateHtmlReport({ issues }, segments, "manual.en-de.sdlxliff", "en");
  exportMs.push(performance.now() - started);
}
const folder = mkdtempSync(join(tmpdir(), "sorvantide-report-bench-"));
const reportPath = join(folder, "VantaProof_QA_manual.html");
writeFileSync(reportPath, page);
// The bound: the same file without the viewer script (the page and its data block only).
const viewerStart = page.lastIndexOf("<script>");
const boundPath = join(folder, "VantaProof_QA_manual-bound.html");
writeFileSync(boundPath, page.slice(0, viewerStart) + page.slice(page.indexOf("</script>", viewerStart) + "</script>".length));

// In the page: polls `ready` every 5 ms, then waits for two frames; the time since the
// navigation began.
const afterReady = (ready) => `new Promise((resolve) => {
  const check = () => (${ready}) ? requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now()))) : setTimeout(check, 5);
  check();
})`;

const chromium = await startChromium();
try {
  async function openAndTime(path, ready) {
    const session = await chromium.open(pathToFileURL(path).href);
    const deadline = Date.now() + 120_000;
    while (Date.now() < deadline && (await chromium.evaluate(session, "location.protocol")) !== "file:") {
      await new Promise((r) => setTimeout(r, 20));
    }
    return { session, ms: await chromium.evaluate(session, afterReady(ready)) };
  }
  const viewerReadyMs = [];
  const viewerBoundMs = [];
  let session = null;
  for (let run = 0; run < 3; run += 1) {
    viewerBoundMs.push((await openAndTime(boundPath, 'document.readyState === "complete"')).ms);
    const opened = await openAndTime(reportPath, "window.__sorvantideReport");
    viewerReadyMs.push(opened.ms);
    session = opened.session;
  }
  const searchMs = [];
  for (const query of ["ventil 42", "segment 99999", "issue 7", ""]) {
    searchMs.push(
      await chromium.evaluate(
        session,
        `new Promise((resolve) => {
           const input = document.getElementById("searchInput");
           const started = performance.now();
           const observer = new MutationObserver(() => {
             observer.disconnect();
             requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - started)));
           });
           observer.observe(document.getElementById("gridContainer"), { childList: true, subtree: true });
           input.value = ${JSON.stringify(query)};
           input.dispatchEvent(new Event("input"));
         })`,
      ),
    );
  }
  const ready = median(viewerReadyMs);
  const bound = median(viewerBoundMs);
  console.log(
    JSON.stringify(
      {
        segments: segmentCount,
        findings: findingCount,
        exportMedianMs: Math.round(median(exportMs)),
        fileMiB: +(statSync(reportPath).size / 2 ** 20).toFixed(1),
        viewerReadyMs: Math.round(ready),
        viewerBoundMs: Math.round(bound),
        readyOverBound: +(ready / bound).toFixed(2),
        // From the input to the view drawn, the wait for typing to pause included.
        searchMs: searchMs.map(Math.round),
      },
      null,
      2,
    ),
  );
} finally {
  await chromium.close();
  rmSync(folder, { recursive: true, force: true });
}
