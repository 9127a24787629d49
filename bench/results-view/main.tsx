// Benchmark page: the results view over a large generated document. It measures the
// time from the analysis' arrival to the first painted frame, then scrolls the list
// frame by frame and records every frame's duration. Results land in window.__bench.
import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import type { QAAnalysis, QAIssue, Segment, SeverityFilter } from "../../ui/src/results/model";
import { ResultsView } from "../../ui/src/results/view/ResultsView";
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

function makeIssues(segments: Segment[]): QAIssue[] {
  const issues: QAIssue[] = [];
  for (let k = 0; k < FINDINGS; k++) {
    const segment = segments[(k * 2) % segments.length];
    issues.push({
      segmentId: segment.id,
      origin: "local",
      severity: severities[k % 4],
      category: categories[k % categories.length],
      message: `Finding ${k} about 【${segment.displayId}】`,
      targetHighlight: segment.displayId,
      targetHighlightIndex: segment.target.lastIndexOf(segment.displayId),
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

function Bench() {
  const [segments] = useState(makeSegments);
  const [analysis, setAnalysis] = useState<QAAnalysis | null>(null);
  const [active, setActive] = useState<string | null>(null);
  const [onlyIssues, setOnlyIssues] = useState(false);
  const [filter, setFilter] = useState(allOn);

  useEffect(() => {
    void (async () => {
      await nextFrame();
      const issues = makeIssues(segments);
      const derivedMs = deriveOnce(segments, issues);
      await nextFrame();
      const arrived = performance.now();
      setAnalysis({ issues, summary: "" });
      await nextFrame();
      await nextFrame();
      const firstRender = performance.now() - arrived;

      const scroller = document.querySelector<HTMLElement>("[data-guide='segment-workspace']")!;
      // Two ways of moving through the list: wheel-like steps of 120 px, and jumps
      // across the whole list as when the scroll bar is dragged.
      const measure = async (positions: number[]) => {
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
          over50ms: frames.filter((f) => f > 50).length,
        };
      };
      const wheel = await measure(Array.from({ length: 400 }, (_, i) => i * 120));
      const range = scroller.scrollHeight - scroller.clientHeight;
      const jumps = await measure(Array.from({ length: 200 }, (_, i) => Math.round((range * i) / 199)));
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

  return (
    <ResultsView
      segments={segments}
      analysis={analysis}
      isParsing={false}
      showOnlyIssues={onlyIssues}
      onShowOnlyIssuesChange={setOnlyIssues}
      severityFilter={filter}
      onSeverityFilterChange={setFilter}
      uiLang="en"
      activeSegmentId={active}
      setActiveSegmentId={setActive}
      fileName="bench.sdlxliff"
      onIgnoreIssue={() => {}}
      onIgnoreIssues={() => {}}
      onIgnoreSegmentIssues={() => {}}
      onOpenIgnored={() => {}}
      ignoredCount={0}
      ignoredCountsByOrigin={{ local: 0, languagetool: 0, ai: 0 }}
      refreshTrigger={0}
      engineRunRequest={null}
      isLocalAnalyzing={false}
      onRunLocalQA={() => {}}
      availableEngines={["local"]}
    />
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Bench />
  </StrictMode>,
);
