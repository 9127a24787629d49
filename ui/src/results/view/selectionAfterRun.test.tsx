// The results view over the real workspace (runner, ignore store, shown analysis): what
// stays selected after an ignore empties a category, and where the list stands after the
// first run.
import { act, cleanup, fireEvent, render, within } from "@testing-library/react";
import { useMemo, useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { QAIssue } from "../model";
import { segment } from "../testFixtures";
import { useResultsWorkspace } from "../useResultsWorkspace";
import { categoryAfterIgnore } from "./categoryAfterIgnore";
import { ResultsView } from "./ResultsView";

afterEach(cleanup);

const SEGMENTS = ["1", "2", "3", "4", "5"].map((id) => segment(id, `Source ${id} power adapter`, `Ziel ${id} Netzteil`));
const finding = (segmentId: string, category: string): QAIssue => ({
  segmentId,
  origin: "local",
  severity: "major",
  category,
  message: `${category} in ${segmentId}`,
  targetHighlight: "Ziel",
});

const workspace: { run?: () => Promise<void> } = {};
function Workspace({ findings }: { findings: QAIssue[] }) {
  const current = useRef(findings);
  current.current = findings;
  const engines = useMemo(() => ({ local: async () => current.current }), []);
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
