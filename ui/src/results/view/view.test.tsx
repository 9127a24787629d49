import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { useMemo, useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { getIssueKey } from "../issueKey";
import type { QAAnalysis, QAIssue, Segment, SeverityFilter } from "../model";
import { segment } from "../testFixtures";
import { SegmentText } from "../text/SegmentText";
import { IgnoredIssuesPanel } from "./IgnoredIssuesPanel";
import { planIgnoreShortcut, shortcutFor, type KeyEventLike } from "./keyboard";
import { ResultsView } from "./ResultsView";
import { GroupBuilder } from "../grouping";
import type { ResultsViewProps } from "./viewProps";
import { clampRatio, ratioFromPointer } from "./ColumnSplitter";
import { emptyIgnoreState, ignoreKeys } from "../ignoreStore";
import { useResultsWorkspace } from "../useResultsWorkspace";

afterEach(cleanup);

const key = (fields: Partial<KeyEventLike>): KeyEventLike => ({
  key: "d",
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  repeat: false,
  isComposing: false,
  defaultPrevented: false,
  isTrusted: true,
  target: document.body,
  ...fields,
});

describe("shortcutFor", () => {
  it.each([
    [{}, "ignore"],
    [{ isTrusted: false }, null],
    [{ key: "G", isTrusted: false }, null],
    [{ key: "ArrowDown", isTrusted: false }, null],
    [{ key: "R", isTrusted: false }, "refresh"],
    [{ key: "r", repeat: true }, null],
    [{ key: "h", isTrusted: false }, "openIgnored"],
    [{ key: "h", isComposing: true }, null],
    [{ key: "ArrowUp" }, "previous"],
    [{ ctrlKey: true }, null],
    [{ altKey: true }, null],
    [{ metaKey: true }, null],
  ] as [Partial<KeyEventLike>, string | null][])("%o -> %s", (fields, expected) => {
    expect(shortcutFor(key(fields), true, false)).toBe(expected);
  });

  it("stays silent while typing, while a modal is open and when shortcuts are off", () => {
    const input = document.createElement("input");
    expect(shortcutFor(key({ target: input }), true, false)).toBeNull();
    expect(shortcutFor(key({}), true, true)).toBeNull();
    expect(shortcutFor(key({}), false, false)).toBeNull();
  });
});

describe("planIgnoreShortcut", () => {
  const f = (segmentId: string, message: string): QAIssue => ({ segmentId, severity: "major", category: "C", message });
  const one = f("1", "a");
  const two = f("2", "b");
  const twoMore = f("2", "c");
  const four = f("4", "d");
  const base = {
    shown: ["1", "2", "3", "4"].map((id) => ({ id })),
    findings: new Map([["1", [one]], ["2", [two, twoMore]], ["4", [four]]]),
    hoveredIssueKey: null,
    hoveredSegmentId: null,
    activeSegmentId: null,
    showOnlyIssues: false,
  };

  it("ignores only the hovered finding and stays while its segment has more", () => {
    expect(planIgnoreShortcut({ ...base, hoveredIssueKey: getIssueKey(two), hoveredSegmentId: "2" })).toEqual({
      kind: "issue", key: getIssueKey(two), moveOn: false, next: null,
    });
    expect(planIgnoreShortcut({ ...base, hoveredIssueKey: getIssueKey(one) })).toEqual({
      kind: "issue", key: getIssueKey(one), moveOn: true, next: "2",
    });
  });

  it("ignores the active segment's findings when the hovered segment has none, then moves on", () => {
    expect(planIgnoreShortcut({ ...base, hoveredSegmentId: "3", activeSegmentId: "2" })).toEqual({
      kind: "segment", segmentId: "2", keys: [getIssueKey(two), getIssueKey(twoMore)], next: "4",
    });
    expect(planIgnoreShortcut(base)).toMatchObject({ kind: "segment", segmentId: "1", next: "2" });
  });

  it("steps back to the nearest earlier segment only while showing segments with issues", () => {
    expect(planIgnoreShortcut({ ...base, activeSegmentId: "4" })).toMatchObject({ segmentId: "4", next: null });
    expect(planIgnoreShortcut({ ...base, activeSegmentId: "4", showOnlyIssues: true })).toMatchObject({ segmentId: "4", next: "2" });
  });

  it("does nothing without findings", () => {
    expect(planIgnoreShortcut({ ...base, findings: new Map() })).toBeNull();
  });
});

describe("column splitter", () => {
  it("clamps the ratio between 25 % and 75 %", () => {
    expect(ratioFromPointer(10, 0, 1060)).toBe(0.25);
    expect(ratioFromPointer(1050, 0, 1060)).toBe(0.75);
    expect(ratioFromPointer(560, 0, 1060)).toBe(0.5);
    expect(ratioFromPointer(10, 0, 50)).toBeNull();
    expect(clampRatio(0.9)).toBe(0.75);
  });
});

describe("SegmentText", () => {
  it("shows a hidden character style only in full mode, as native code", () => {
    const tagDefs = { "1": { bpt: '<cf style="Default Paragraph Font">', ept: "</cf>" } };
    const raw = '<g id="1">abc</g>';
    const { container, rerender } = render(<SegmentText value={raw} uiLang="en" tagDefs={tagDefs} />);
    expect(container.textContent).toBe("abc");
    rerender(<SegmentText value={raw} uiLang="en" tagDefs={tagDefs} displayMode="full" />);
    expect(container.textContent).toBe('<1: cf style="Default Paragraph Font">abc</1: cf>');
  });

  it("draws a MathML formula chip without running injected handlers", () => {
    const tagFormulas = { eq3: '<math><mi>x</mi><img src="x" onerror="window.__formulaPwned=1"></math>' };
    const { container } = render(<SegmentText value={'a <x id="eq3"/> b'} uiLang="en" tagFormulas={tagFormulas} />);
    expect(container.querySelector(".sorvantide-formula-chip mi")?.textContent).toBe("x");
    expect(container.querySelector("img")).toBeNull();
    expect((window as unknown as { __formulaPwned?: number }).__formulaPwned).toBeUndefined();
  });

  it("marks a no-break space and keeps the character", () => {
    const { container } = render(<SegmentText value={"5\u00a0kg"} uiLang="en" />);
    const mark = container.querySelector(".abnormal-space-nbsp");
    expect(mark?.textContent).toBe("\u00a0");
    expect(container.textContent).toBe("5\u00a0kg");
  });
});

const allSeverities: SeverityFilter = { critical: true, major: true, minor: true, info: true };
const segments = ["1", "2", "3"].map((id) => segment(id, `Source ${id}`, `Ziel ${id}`));
const issue = (segmentId: string, category: string, fields: Partial<QAIssue> = {}): QAIssue => ({
  segmentId,
  origin: "local",
  severity: "major",
  category,
  message: `${category} in ${segmentId}`,
  ...fields,
});

function Harness(overrides: Partial<ResultsViewProps> & { analysis: QAAnalysis }) {
  const [showOnlyIssues, setShowOnlyIssues] = useState(false);
  const [filter, setFilter] = useState(allSeverities);
  const [active, setActive] = useState<string | null>(null);
  return (
    <ResultsView
      segments={segments}
      isParsing={false}
      showOnlyIssues={showOnlyIssues}
      onShowOnlyIssuesChange={setShowOnlyIssues}
      severityFilter={filter}
      onSeverityFilterChange={setFilter}
      uiLang="en"
      activeSegmentId={active}
      setActiveSegmentId={setActive}
      fileName="doc.sdlxliff"
      onIgnoreIssue={vi.fn()}
      onIgnoreIssues={vi.fn()}
      onIgnoreSegmentIssues={vi.fn()}
      onOpenIgnored={vi.fn()}
      ignoredCount={0}
      ignoredCountsByOrigin={{ local: 0, languagetool: 0, ai: 0 }}
      refreshTrigger={0}
      engineRunRequest={null}
      isLocalAnalyzing={false}
      onRunLocalQA={vi.fn()}
      availableEngines={["local"]}
      {...overrides}
    />
  );
}

/**
 * The results workspace as the check page holds it, with a document that the test opens,
 * checks with the local rules and closes ("Clear all content": the document goes and
 * the workspace starts afresh). Every document opened is watched without being held.
 */
const opened: WeakRef<object>[] = [];
const page: { open?: () => void; run?: () => Promise<void>; clear?: () => void } = {};
function WorkspaceHarness() {
  const [openSegments, setOpenSegments] = useState<Segment[]>(NO_SEGMENTS);
  const [, setClearedRenders] = useState(0);
  const findings = useRef<QAIssue[]>([]);
  const engines = useMemo(() => ({ local: async () => findings.current }), []);
  const latest = useRef(openSegments);
  latest.current = openSegments;
  const workspace = useResultsWorkspace({
    active: true,
    fileName: openSegments.length > 0 ? "claims.sdlxliff" : "",
    filePath: null,
    segments: openSegments,
    visibleSegments: openSegments,
    parsing: false,
    preparing: { local: 0, lt: 0, ai: 0 },
    sourceLang: "en",
    targetLang: "de",
    translationDomain: "domain_patent",
    qaSettings: {},
    uiLang: "en",
    engines,
    syncDocumentBeforeRun: async () => latest.current,
    onError: () => {},
  });
  const current = useRef(workspace);
  current.current = workspace;
  page.open = () => {
    const next = Array.from({ length: 40 }, (_, i) => segment(String(i + 1), `Claim ${i} with 12 ports`, `Anspruch ${i} mit 13 Anschlüssen`));
    opened.push(new WeakRef(next));
    // The same finding in every segment, so that the findings form a group.
    findings.current = next.map((s) => issue(s.id, "Number Mismatch", { message: "Number mismatch", targetHighlight: "13" }));
    setOpenSegments(next);
  };
  page.run = () => current.current.runLocalChecks();
  page.clear = () => {
    findings.current = [];
    setOpenSegments(NO_SEGMENTS);
    current.current.reset();
    // As the check page does: React keeps each component's render before the last (here
    // the harness's and the view's props with the document) until it renders again.
    setTimeout(() => setClearedRenders((count) => count + 1), 0);
  };
  return <ResultsView {...workspace.viewProps} />;
}
const NO_SEGMENTS: Segment[] = [];

// Rendering the whole view is slow on a busy machine; the limit only guards against hangs.
describe("ResultsView", { timeout: 30_000 }, () => {
  // The list draws the rows inside its scroll area's box; give the area a size.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(800);
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(1000);
  });
  const analysis: QAAnalysis = {
    issues: [
      issue("1", "Number Mismatch", { targetHighlight: "1" }),
      issue("2", "Number Mismatch", { severity: "critical", targetHighlight: "2" }),
      issue("2", "Punctuation", { severity: "info" }),
    ],
    summary: "",
  };

  it("lists categories by count and filters rows by the chosen category", () => {
    // A changed list must redraw its rows without updating them in the middle of the view's render.
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<Harness analysis={analysis} />);
    const rows = () => [...document.querySelectorAll("[data-segment-id]")].map((el) => el.getAttribute("data-segment-id"));
    expect(rows()).toEqual(["1", "2", "3"]);
    const panel = document.querySelector("[data-guide='result-panel']") as HTMLElement;
    const categoryButtons = within(panel).getAllByRole("button").filter((b) => b.getAttribute("data-guide") === "result-category");
    expect(categoryButtons.map((b) => b.textContent)).toEqual(["Number Mismatch", "Punctuation"]);
    fireEvent.click(categoryButtons[1]);
    // Choosing a category switches "only issues" on.
    expect(rows()).toEqual(["2"]);
    expect((screen.getByLabelText("Only show segments with issues") as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByLabelText("Info"));
    expect(screen.getByText("No issues match this filter")).toBeTruthy();
    const logged = errors.mock.calls.map((call) => call.join(" ")).join("\n");
    errors.mockRestore();
    expect(logged).not.toMatch(/while rendering a different component/);
  });

  it("ignores a whole category and selects the one above it", () => {
    const onIgnoreIssues = vi.fn();
    render(<Harness analysis={analysis} onIgnoreIssues={onIgnoreIssues} />);
    fireEvent.click(screen.getByLabelText("Ignore this category：Punctuation"));
    expect(onIgnoreIssues).toHaveBeenCalledWith([getIssueKey(analysis.issues[2])]);
    const selected = document.querySelector(".sorvantide-category-row.is-selected");
    expect(selected?.textContent).toBe("Number Mismatch");
  });

  it("refreshes with R and opens the ignored panel with H, but ignores nothing on synthetic D", () => {
    const onRunLocalQA = vi.fn();
    const onOpenIgnored = vi.fn();
    const onIgnoreSegmentIssues = vi.fn();
    const onIgnoreIssue = vi.fn();
    render(
      <Harness
        analysis={analysis}
        onRunLocalQA={onRunLocalQA}
        onOpenIgnored={onOpenIgnored}
        onIgnoreSegmentIssues={onIgnoreSegmentIssues}
        onIgnoreIssue={onIgnoreIssue}
      />,
    );
    fireEvent.keyDown(window, { key: "r" });
    fireEvent.keyDown(window, { key: "H" });
    fireEvent.keyDown(window, { key: "d" });
    fireEvent.keyDown(window, { key: "r", ctrlKey: true });
    expect(onRunLocalQA).toHaveBeenCalledTimes(1);
    expect(onOpenIgnored).toHaveBeenCalledWith("local");
    expect(onIgnoreSegmentIssues).not.toHaveBeenCalled();
    expect(onIgnoreIssue).not.toHaveBeenCalled();
  });

  it("resets to the first segment on an engine's first run request", () => {
    const { rerender } = render(<Harness analysis={analysis} />);
    rerender(<Harness analysis={analysis} engineRunRequest={{ origin: "local", sequence: 1, resetFilters: true }} />);
    expect(document.querySelector(".sorvantide-row.is-active")?.getAttribute("data-segment-id")).toBe("1");
  });

  it("offers the grouped view when findings repeat and shows the group banner", () => {
    const repeated: QAAnalysis = {
      issues: [issue("1", "Possibly Untranslated", { message: "same" }), issue("3", "Possibly Untranslated", { message: "same" })],
      summary: "",
    };
    const onIgnoreIssues = vi.fn();
    render(<Harness analysis={repeated} onIgnoreIssues={onIgnoreIssues} />);
    fireEvent.click(screen.getByText(/^Grouped/));
    expect(screen.getByText("Clustered into 1 issue groups (2 segments)")).toBeTruthy();
    fireEvent.click(screen.getByText("Ignore Group"));
    expect(onIgnoreIssues).toHaveBeenCalledWith(repeated.issues.map(getIssueKey));
  });

  it("draws a category change in the mode it leads to, without building groups for a view it leaves", () => {
    const repeated: QAAnalysis = {
      issues: [
        issue("1", "Possibly Untranslated", { message: "same" }),
        issue("3", "Possibly Untranslated", { message: "same" }),
        issue("2", "Number Mismatch", { message: "two", targetHighlight: "2" }),
        issue("3", "Number Mismatch", { message: "two", targetHighlight: "2" }),
      ],
      summary: "",
    };
    render(<Harness analysis={repeated} />);
    const finish = vi.spyOn(GroupBuilder.prototype, "finish");
    const lists: number[] = [];
    const watch = new MutationObserver(() => lists.push(document.querySelectorAll(".sorvantide-list-header").length));
    watch.observe(document.body, { childList: true, subtree: true });
    const panel = document.querySelector("[data-guide='result-panel']") as HTMLElement;
    const category = (name: string) =>
      within(panel).getAllByRole("button").find((b) => b.getAttribute("data-guide") === "result-category" && b.textContent === name)!;
    // A category with repeated findings opens in the grouped view: its groups are built once,
    // and the list is not drawn for it on the way.
    act(() => void fireEvent.click(category("Number Mismatch")));
    expect(screen.getByText("Clustered into 1 issue groups (2 segments)")).toBeTruthy();
    expect(finish.mock.results.map((r) => (r.value as unknown[]).length)).toEqual([1]);
    expect(lists.every((count) => count === 0)).toBe(true);
    // Back to every category: the list, and no groups of every finding on the way there.
    finish.mockClear();
    act(() => void fireEvent.click(within(panel).getAllByRole("button").find((b) => b.classList.contains("sorvantide-category-row"))!));
    watch.disconnect();
    expect(document.querySelector(".sorvantide-list-header")).not.toBeNull();
    expect(finish).not.toHaveBeenCalled();
  });

  it("follows the list header's height again after the grouped view was shown", () => {
    // The header's height keeps the row chosen by the keys below it; it is followed by a
    // resize observer, which must watch the header on screen, not one drawn before.
    const watched = new Set<Element>();
    vi.stubGlobal(
      "ResizeObserver",
      class {
        private readonly mine = new Set<Element>();
        observe(element: Element) {
          this.mine.add(element);
          watched.add(element);
        }
        unobserve(element: Element) {
          this.mine.delete(element);
          watched.delete(element);
        }
        disconnect() {
          for (const element of this.mine) watched.delete(element);
          this.mine.clear();
        }
      },
    );
    onTestFinished(() => void vi.unstubAllGlobals());
    const repeated: QAAnalysis = {
      issues: [issue("1", "Possibly Untranslated", { message: "same" }), issue("3", "Possibly Untranslated", { message: "same" })],
      summary: "",
    };
    render(<Harness analysis={repeated} />);
    const header = () => document.querySelector(".sorvantide-list-header");
    expect(watched.has(header()!)).toBe(true);
    fireEvent.click(screen.getByText(/^Grouped/));
    expect(header()).toBeNull();
    fireEvent.click(screen.getByText("List"));
    expect(header()).not.toBeNull();
    expect(watched.has(header()!)).toBe(true);
  });

  // The ways of looking at the results before a clear.
  const before = {
    // The grouped view shown, scrolled and left for the list.
    grouped: () => {
      fireEvent.click(screen.getByText(/^Grouped/));
      expect(document.querySelector(".sorvantide-grouped-rows")).not.toBeNull();
      const scroller = document.querySelector<HTMLElement>("[data-guide='segment-workspace']")!;
      for (const top of [120, 240, 360]) {
        scroller.scrollTop = top;
        act(() => void scroller.dispatchEvent(new Event("scroll")));
      }
      fireEvent.click(screen.getByText("List"));
      expect(document.querySelector(".sorvantide-grouped-rows")).toBeNull();
    },
    onlyIssues: () => fireEvent.click(screen.getByLabelText("Only show segments with issues")),
  };

  // What stays over a clear (the header, the scroll area, the view's own state) must not
  // keep the closed document: not through a handler or an effect cleanup made in a render
  // that still showed it, nor through the props React keeps of the render before the
  // last. Which of them are made again after the clear, and how often the view is drawn
  // then, depends on what was shown before it.
  it.each([
    ["the list only", []],
    ["the grouped view once", ["grouped"]],
    ["the grouped view twice", ["grouped", "grouped"]],
    ["only issues, switched on and off", ["onlyIssues", "onlyIssues"]],
  ] as [string, (keyof typeof before)[]][])("lets the document go after a clear, having shown %s", async (_, steps) => {
    setFlagsFromString("--expose-gc");
    const collect = runInNewContext("gc") as () => void;
    // The header's and the rows' sizes are followed by resize observers in a browser.
    vi.stubGlobal("ResizeObserver", class { observe() {} unobserve() {} disconnect() {} });
    onTestFinished(() => void vi.unstubAllGlobals());
    render(<WorkspaceHarness />);
    act(() => page.open?.());
    await act(() => page.run?.());
    expect(document.querySelectorAll(".sorvantide-row-findings").length).toBeGreaterThan(0);
    for (const step of steps) before[step]();
    act(() => page.clear?.());
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(document.querySelectorAll("[data-segment-id]")).toHaveLength(0);
    collect();
    expect(opened.at(-1)?.deref()).toBeUndefined();
  });
});

describe("IgnoredIssuesPanel", { timeout: 30_000 }, () => {
  it("groups records by operation, newest first, and restores them", () => {
    const a = issue("1", "A");
    const b = issue("2", "B");
    let state = ignoreKeys(emptyIgnoreState, [getIssueKey(a)], false, [a, b], segments, 0);
    state = ignoreKeys(state, [getIssueKey(b)], true, [a, b], segments, 1000);
    const onRestore = vi.fn();
    const onClose = vi.fn();
    render(
      <IgnoredIssuesPanel
        records={[...state.records.values()]}
        issues={[b]}
        segments={segments}
        uiLang="en"
        onRestore={onRestore}
        onClose={onClose}
      />,
    );
    expect(screen.getByText("Ignored issues (2)")).toBeTruthy();
    // The finding of A is gone from the analysis: its card offers to remove the record.
    expect(screen.getByText("Remove record")).toBeTruthy();
    expect(screen.getByText(/No longer in current results/)).toBeTruthy();
    fireEvent.click(screen.getByText("Restore all"));
    expect(onRestore).toHaveBeenCalledWith([getIssueKey(a), getIssueKey(b)]);
    act(() => {
      fireEvent.keyDown(window, { key: "Escape" });
    });
    expect(onClose).toHaveBeenCalled();
  });
});
