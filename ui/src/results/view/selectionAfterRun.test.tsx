// The results view over the real workspace (runner, ignore store, shown analysis): what
// stays selected after an ignore empties a category, and where the list stands after the
// first run.
import { act, cleanup, fireEvent, render, within } from "@testing-library/react";
import { useMemo, useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import type { QAIssue } from "../model";
import { segment } from "../testFixtures";
import { useResultsWorkspace } from "../useResultsWorkspace";
import { categoryAfterIgnore } from "./categoryAfterIgnore";
import { revealInside } from "./FindingItem";
import { ResultsView } from "./ResultsView";

afterEach(cleanup);

let SEGMENTS = ["1", "2", "3", "4", "5"].map((id) => segment(id, `Source ${id} power adapter`, `Ziel ${id} Netzteil`));
const finding = (segmentId: string, category: string): QAIssue => ({
  segmentId,
  origin: "local",
  severity: "major",
  category,
  message: `${category} in ${segmentId}`,
  targetHighlight: "Ziel",
});

const workspace: { run?: () => Promise<void> } = {};
function Workspace({ findings, waitFor }: { findings: QAIssue[]; waitFor?: Promise<void> }) {
  const current = useRef(findings);
  current.current = findings;
  const engines = useMemo(
    () => ({
      local: async () => {
        await waitFor;
        return current.current;
      },
    }),
    [waitFor],
  );
  const results = useResultsWorkspace({
    active: true,
    fileName: "adapter.sdlxliff",
    filePath: null,
    segments: SEGMENTS,
    visibleSegments: SEGMENTS,
    parsing: false,
    preparing: { local: 0, lt: 0, ai: 0 },
    sourceLang: "en",
    targetLang: "de",
    translationDomain: "domain_it",
    qaSettings: {},
    uiLang: "en",
    engines,
    syncDocumentBeforeRun: async () => SEGMENTS,
    onError: () => {},
  });
  const latest = useRef(results);
  latest.current = results;
  workspace.run = () => latest.current.runLocalChecks();
  return <ResultsView {...results.viewProps} />;
}

const panel = () => document.querySelector<HTMLElement>("[data-guide='result-panel']")!;
const selected = () => panel().querySelector(".sorvantide-category-row.is-selected")?.textContent ?? null;
const ignoreButtons = () => [...document.querySelectorAll<HTMLElement>("[data-guide='ignore-issue']")];
const shownRows = () => [...document.querySelectorAll("[data-segment-id]")].map((row) => row.getAttribute("data-segment-id"));

async function runChecks(findings: QAIssue[]) {
  render(<Workspace findings={findings} />);
  await act(() => workspace.run!());
}

describe("categoryAfterIgnore", () => {
  it.each([
    ["the next one still listed", ["A", "B", "C", "D"], ["A", "C", "D"], "B", "C"],
    ["skipping one that went too", ["A", "B", "C", "D"], ["A", "D"], "B", "D"],
    ["the nearest before it when it was last", ["A", "B", "C"], ["A", "B"], "C", "B"],
    ["none when the list is empty", ["A"], [], "A", null],
    ["the first listed when it was never seen", ["A"], ["B"], "Z", "B"],
  ] as [string, string[], string[], string, string | null][])("%s", (_name, before, now, gone, expected) => {
    expect(categoryAfterIgnore(before, now, gone)).toBe(expected);
  });
});

describe("ignoring a category's last finding", { timeout: 30_000 }, () => {
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(800);
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(1000);
  });

  // Categories by count: Number Mismatch (2), CamelCase (1), Punctuation (1).
  const findings = [
    finding("1", "Number Mismatch"),
    finding("2", "Number Mismatch"),
    finding("3", "CamelCase"),
    finding("4", "Punctuation"),
  ];

  it.each([
    ["the next category", findings, "CamelCase", "Punctuation", ["4"]],
    ["the category before the last one", findings, "Punctuation", "CamelCase", ["3"]],
    ["no category when none is left", [finding("3", "CamelCase")], "CamelCase", null, []],
  ] as [string, QAIssue[], string, string | null, string[]][])("selects %s", async (_name, fixture, chosen, expected, rows) => {
    await runChecks(fixture);
    const button = within(panel())
      .getAllByRole("button")
      .find((b) => b.getAttribute("data-guide") === "result-category" && b.textContent === chosen)!;
    fireEvent.click(button);
    expect(selected()).toBe(chosen);
    expect(shownRows()).toHaveLength(1);
    expect(ignoreButtons()).toHaveLength(1);
    fireEvent.click(ignoreButtons()[0]);
    expect(selected()).toBe(expected);
    // "Only show segments with issues" stays on: the rows are the new category's.
    expect(shownRows()).toEqual(rows);
  });

  it("keeps a category that still has findings", async () => {
    await runChecks(findings);
    const button = within(panel())
      .getAllByRole("button")
      .find((b) => b.getAttribute("data-guide") === "result-category" && b.textContent === "Number Mismatch")!;
    fireEvent.click(button);
    fireEvent.click(ignoreButtons()[0]);
    expect(selected()).toBe("Number Mismatch");
    expect(shownRows()).toEqual(["2"]);
  });
});

describe("the list after the first run", { timeout: 30_000 }, () => {
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(800);
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(1000);
  });

  it("starts at the first row, below the header, though rows drawn further down list conflicting segments", async () => {
    // As a browser does: showing an element scrolls every area around it, the list too.
    const list = () => document.querySelector<HTMLElement>("[data-guide='segment-workspace']")!;
    const original = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (this: Element) {
      if (list()?.contains(this)) list().scrollTop = 900;
    };
    onTestFinished(() => void (Element.prototype.scrollIntoView = original));
    const saved = SEGMENTS;
    onTestFinished(() => void (SEGMENTS = saved));
    SEGMENTS = Array.from({ length: 40 }, (_, i) => segment(String(i + 1), i % 10 === 4 ? "Do not cover the vents." : `Source ${i + 1}`, `Ziel ${i + 1}`));
    const vents = SEGMENTS.filter((s) => s.source === "Do not cover the vents.");
    const members = vents.map((s, i) => ({ segmentId: s.id, displayId: s.displayId, source: s.source, target: i === 0 ? "No cubra" : "No tape" }));
    // The findings arrive after the run has been asked for and the view has answered the request.
    let deliver: () => void = () => {};
    const arrived = new Promise<void>((resolve) => (deliver = resolve));
    const findings = [
      finding("1", "Number Mismatch"),
      ...vents.map((s) => ({ ...finding(s.id, "Inconsistent Translation"), inconsistentGroupKey: "src:vents", conflictingSegments: members })),
    ];
    render(<Workspace findings={findings} waitFor={arrived} />);
    let running: Promise<void> = Promise.resolve();
    await act(async () => {
      running = workspace.run!();
    });
    expect(list().scrollTop).toBe(0);
    await act(async () => {
      deliver();
      await running;
    });
    expect(document.querySelectorAll(".sorvantide-conflict-chip.is-current").length).toBeGreaterThan(0);
    expect(list().scrollTop).toBe(0);
    expect(shownRows()[0]).toBe("1");
    expect(document.querySelector(".sorvantide-row.is-active")?.getAttribute("data-segment-id")).toBe("1");
  });
});

describe("revealInside", () => {
  const rect = (top: number, bottom: number) => ({ top, bottom, left: 0, right: 10, width: 10, height: bottom - top, x: 0, y: top, toJSON: () => ({}) }) as DOMRect;
  it.each([
    ["above the strip", [50, 70], 70],
    ["below the strip", [210, 230], 150],
    ["taller than the strip, below it", [150, 400], 170],
    ["inside", [120, 140], 120],
  ] as [string, [number, number], number][])("an element %s", (_name, [top, bottom], expected) => {
    const container = document.createElement("div");
    const element = document.createElement("button");
    container.scrollTop = 120;
    container.getBoundingClientRect = () => rect(100, 200);
    element.getBoundingClientRect = () => rect(top, bottom);
    revealInside(container, element);
    expect(container.scrollTop).toBe(expected);
  });
});
