// Benchmark page: the results workspace (the check page's runner, ignore store and
// results view) over a large generated document. It measures the time from a local run
// to the first painted frame with its findings, then scrolls the list frame by frame and
// records every frame's duration. Results land in window.__bench; run.mjs then times the
// interactions (D, "only issues", the grouped view) and "Clear all content" through
// window.__benchAction, and measures memory before the document opens, after and after
// the clear.
import { StrictMode, useEffect, useMemo, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import type { QAIssue, Segment, SeverityFilter } from "../../ui/src/results/model";
import { ResultsView } from "../../ui/src/results/view/ResultsView";
import { useResultsWorkspace } from "../../ui/src/results/useResultsWorkspace";
import { applyColorGroups } from "../../ui/src/results/colorGroups";
import { canGroup, categoryList, engineCounts, estimateRowHeight, findingsBySegment, shownSegments, tabIssues } from "../../ui/src/results/resultsModel";

/** The view's derived data computed on its own: the script part of a first render. */
function deriveOnce(segments: Segment[], issues: QAIssue[]): number {
  const started = performance.now();
  const coloured = applyColorGroups(issues);
  engineCounts(coloured, allOn);
  const onTab = tabIssues(coloured, "local", allOn);
  categoryList(onTab, "Other");
  const findings = findingsBySegment(onTab);
  const shown = shownSegments({ segments, hasAnalysis: true, findings, selectedCategory: null, showOnlyIssues: false, otherLabel: "Other" });
  canGroup(onTab);
  shown.map((segment) => estimateRowHeight(segment, findings.get(segment.id)?.length ?? 0));
  return performance.now() - started;
}

const params = new URLSearchParams(location.search);
const SEGMENTS = Number(params.get("segments") ?? 100_000);
const FINDINGS = Number(params.get("findings") ?? 50_000);

const words = ["valve", "pressure", "housing", "sensor", "the", "of", "and", "12 mm", "rotor", "shaft", "assembly", "unit"];
function sentence(seed: number, length: number): string {
  const out: string[] = [];
  for (let i = 0; i < length; i++) out.push(words[(seed * 31 + i * 7) % words.length]);
  return out.join(" ");
}

function makeSegments(): Segment[] {
  const segments: Segment[] = [];
  for (let i = 1; i <= SEGMENTS; i++) {
    const source = `${sentence(i, 8 + (i % 30))} ${i}.`;
    const target = `${sentence(i + 3, 8 + (i % 34))} ${i}.`;
    segments.push({
      id: `p${i}_${i}_0`,
      displayId: String(i),
      source,
      target,
      rawSource: i % 5 === 0 ? `<g id="${i % 9}">${source}</g>` : source,
      rawTarget: i % 5 === 0 ? `<g id="${i % 9}">${target}</g>` : target,
      locked: false,
      paragraphId: `p${i}`,
      fileName: "bench.sdlxliff",
      tagFormulas: {},
      comments: {},
      tagDefs: {},
    });
  }
  return segments;
}

const categories = ["Number Mismatch", "Possibly Untranslated", "Punctuation Mismatch", "Terminology Consistency", "Space Before Punctuation"];
const severities = ["critical", "major", "minor", "info"];

// Findings repeat as they do in real files: the same message about the same word in
// many segments (identical-finding groups), with every tenth one unique.
function makeIssues(segments: Segment[]): QAIssue[] {
  const issues: QAIssue[] = [];
  for (let k = 0; k < FINDINGS; k++) {
    const segment = segments[(k * 2) % segments.length];
    const word = words[k % words.length];
    const repeated = k % 10 !== 0;
    issues.push({
      segmentId: segment.id,
      origin: "local",
      severity: severities[k % 4],
      category: categories[k % categories.length],
      message: repeated ? `Check 【${word}】 against the source` : `Finding ${k} about 【${segment.displayId}】`,
      targetHighlight: repeated ? word : segment.displayId,
      targetHighlightIndex: repeated ? segment.target.indexOf(word) : segment.target.lastIndexOf(segment.displayId),
    });
  }
  return issues;
}

const allOn: SeverityFilter = { critical: true, major: true, minor: true, info: true };
const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

declare global {
  interface Window {
    __bench?: Record<string, unknown>;
  }
}

/** Sets the scroll area's scrollTop to each position, one a frame; the frames' durations. */
async function measureFrames(scroller: HTMLElement, positions: number[]) {
  const frames: number[] = [];
  let last = await nextFrame();
  for (const top of positions) {
    scroller.scrollTop = top;
    const now = await nextFrame();
    frames.push(now - last);
    last = now;
  }
  frames.sort((a, b) => a - b);
  return {
    frames: frames.length,
    medianMs: +frames[Math.floor(frames.length / 2)].toFixed(1),
    p95Ms: +frames[Math.floor(frames.length * 0.95)].toFixed(1),
    maxMs: +frames[frames.length - 1].toFixed(1),
    // Two missed frames or more (a frame of 60 Hz lasts 16.7 ms).
    over34ms: frames.filter((f) => f > 34).length,
    over50ms: frames.filter((f) => f > 50).length,
  };
}

const twoFrames = async () => {
  await nextFrame();
  return nextFrame();
};

/** Clicks the control and returns the time until the second frame after it. */
async function timeClick(find: () => HTMLElement | null | undefined): Promise<number | null> {
  const control = find();
  if (!control) return null;
  const started = performance.now();
  control.click();
  return Math.round((await twoFrames()) - started);
}

const byText = (selector: string, text: string) =>
  [...document.querySelectorAll<HTMLElement>(selector)].find((element) => element.textContent?.trim().startsWith(text));
const onlyIssuesBox = () => byText("label", "Only show segments with issues")?.querySelector("input") as HTMLElement | null;

// The document as the check page holds it: empty until run.mjs asks the page to open
// it, and empty again after "Clear all content".
let openDocument: () => void = () => {};
let clearDocument: () => void = () => {};
let renderAgain: () => void = () => {};

function Bench() {
  const [segments, setSegments] = useState<Segment[]>(EMPTY_DOCUMENT);
  const [, setClearedRenders] = useState(0);
  const issues = useRef<QAIssue[]>([]);
  const engines = useMemo(() => ({ local: async () => issues.current }), []);
  const latestSegments = useRef(segments);
  latestSegments.current = segments;
  const workspace = useResultsWorkspace({
    active: true,
    fileName: segments.length > 0 ? "bench.sdlxliff" : "",
    filePath: null,
    segments,
    visibleSegments: segments,
    parsing: false,
    preparing: NOT_PREPARING,
    sourceLang: "en",
    targetLang: "de",
    translationDomain: "domain_patent",
    qaSettings: NO_SETTINGS,
    uiLang: "en",
    engines,
    syncDocumentBeforeRun: async () => latestSegments.current,
    onError: () => {},
  });
  const runLocal = useRef(workspace.runLocalChecks);
  runLocal.current = workspace.runLocalChecks;
  const reset = useRef(workspace.reset);
  reset.current = workspace.reset;
  openDocument = () => setSegments(makeSegments());
  // What the check page does on "Clear all content": the document goes, the workspace
  // starts afresh. The generated findings go too, as the engine's reply would.
  clearDocument = () => {
    issues.current = [];
    setSegments(EMPTY_DOCUMENT);
    reset.current();
  };
  // The check page renders once more right after a clear, since React keeps the render
  // before the last of each component until it renders again.
  renderAgain = () => setClearedRenders((count) => count + 1);

  useEffect(() => {
    if (segments.length === 0) return;
    void (async () => {
      await nextFrame();
      issues.current = makeIssues(segments);
      const derivedMs = deriveOnce(segments, issues.current);
      await nextFrame();
      performance.mark("phase:firstRender");
      const started = performance.now();
      await runLocal.current();
      const firstRender = (await twoFrames()) - started;
      const scroller = document.querySelector<HTMLElement>("[data-guide='segment-workspace']")!;
      // Two ways of moving through the list: wheel-like steps of 120 px, and jumps
      // across the whole list as when the scroll bar is dragged.
      const measure = (positions: number[]) => measureFrames(scroller, positions);
      performance.mark("phase:wheel");
      const wheel = await measure(Array.from({ length: 400 }, (_, i) => i * 120));
      const range = scroller.scrollHeight - scroller.clientHeight;
      performance.mark("phase:jumps");
      const jumps = await measure(Array.from({ length: 200 }, (_, i) => Math.round((range * i) / 199)));
      performance.mark("phase:idle");
      scroller.scrollTop = 0;
      await twoFrames();
      const memory = (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory;
      window.__bench = {
        segments: SEGMENTS,
        findings: FINDINGS,
        firstRenderMs: Math.round(firstRender),
        derivedDataMs: Math.round(derivedMs),
        wheelScroll: wheel,
        scrollBarJumps: jumps,
        jsHeapMiB: memory ? Math.round(memory.usedJSHeapSize / 1048576) : null,
        drawnRows: document.querySelectorAll("[data-segment-id]").length,
      };
    })();
  }, [segments]);

  return <ResultsView {...workspace.viewProps} />;
}

const EMPTY_DOCUMENT: Segment[] = [];
const NOT_PREPARING = { local: 0, lt: 0, ai: 0 };
const NO_SETTINGS = {};


// Interactions timed from run.mjs. "mark" notes the time before a key that run.mjs
// sends as real input; "sinceMark" waits two frames and returns the time since.
let mark = 0;
(window as unknown as { __benchAction: (name: string) => Promise<unknown> }).__benchAction = async (name: string) => {
  switch (name) {
    case "mark":
      mark = performance.now();
      return null;

    case "sinceMark":
      return Math.round((await twoFrames()) - mark);
    case "onlyIssues":
      return timeClick(onlyIssuesBox);
    case "grouped":
      return timeClick(() => byText("button", "Grouped"));
    case "list":
      return timeClick(() => byText("button", "List"));
    case "groupedWheel": {
      // The grouped view's frames while it moves 120 px per frame from its top.
      const scroller = document.querySelector<HTMLElement>("[data-guide='segment-workspace']")!;
      const steps = Math.min(200, Math.floor((scroller.scrollHeight - scroller.clientHeight) / 120));
      return measureFrames(scroller, Array.from({ length: steps }, (_, i) => (i + 1) * 120));
    }
    case "scrollTop":
      return document.querySelector<HTMLElement>("[data-guide='segment-workspace']")?.scrollTop ?? null;
    case "open":
      openDocument();
      return twoFrames().then(() => null);
    case "clear":
      clearDocument();
      await twoFrames();
      renderAgain();
      await twoFrames();
      return document.querySelectorAll("[data-segment-id]").length;
    case "heap": {
      const memory = (performance as unknown as { memory?: { usedJSHeapSize: number; totalJSHeapSize: number } }).memory;
      return memory ? { used: memory.usedJSHeapSize, total: memory.totalJSHeapSize } : null;
    }
    case "shownRows":
      return document.querySelectorAll("[data-segment-id]").length;
    default:
      throw new Error(`unknown action ${name}`);
  }
};

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Bench />
  </StrictMode>,
);
