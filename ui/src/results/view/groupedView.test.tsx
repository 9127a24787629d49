import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { groupIssues } from "../grouping";
import { getIssueKey } from "../issueKey";
import type { QAIssue } from "../model";
import { findingsBySegment } from "../resultsModel";
import { segment } from "../testFixtures";
import { estimateOf, GroupedView, groupedLayout, prepareGroupedLayout } from "./GroupedView";

afterEach(cleanup);

const issue = (segmentId: string, fields: Partial<QAIssue> = {}): QAIssue => ({
  segmentId,
  origin: "local",
  severity: "major",
  category: "Possibly Untranslated",
  message: "Possibly Untranslated: same",
  ...fields,
});

describe("GroupedView", { timeout: 30_000 }, () => {
  // The rows are drawn inside the scroll area's box; give the area a size.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(800);
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(1000);
  });

  const segments = [
    segment("1", "Open the valve", "Ventil öffnen"),
    segment("2", "Open the valve", "Das Ventil öffnen"),
    segment("3", "Close it", "Schließen"),
    segment("4", "Close it", "Schließen"),
    segment("5", "Alone", "Allein"),
  ];
  const conflict = (id: string) => issue(id, { category: "Inconsistency", message: "differs", inconsistentGroupKey: "src:Open the valve" });
  const findings = [conflict("1"), conflict("2"), issue("3"), issue("4"), issue("5", { message: "only here", category: "Number Mismatch" })];

  function draw(activeSegmentId: string | null = null) {
    const onSelect = vi.fn();
    const onIgnoreIssues = vi.fn();
    const onIgnoreIssue = vi.fn();
    const scrollRef = createRef<HTMLDivElement>();
    const rowFindings = findingsBySegment(findings);
    const groups = groupIssues(findings, segments);
    render(
      <div ref={scrollRef} style={{ height: 800, overflow: "auto" }}>
        <GroupedView
          groups={groups}
          shown={segments}
          rowFindings={rowFindings}
          tabFindings={rowFindings}
          uiLang="en"
          showTags={false}
          tagMode="compact"
          selectedCategory={null}
          activeSegmentId={activeSegmentId}
          columnRatio={0.5}
          actions={{ uiLang: "en", onIgnoreIssue }}
          scrollRef={scrollRef}
          onSelect={onSelect}
          onHoverSegment={vi.fn()}
          onIgnoreIssues={onIgnoreIssues}
        />
      </div>,
    );
    return { onSelect, onIgnoreIssues, onIgnoreIssue };
  }

  it("draws the banner, each card with its segments and the standalone segments", () => {
    draw();
    expect(screen.getByText("Clustered into 2 issue groups (4 segments)")).toBeTruthy();
    expect(screen.getByText("Conflict Group #1")).toBeTruthy();
    expect(screen.getByText("Identical Issue Group #2")).toBeTruthy();
    expect(screen.getAllByText(/^Item \d\/2$/).map((item) => item.textContent)).toEqual(["Item 1/2", "Item 2/2", "Item 1/2", "Item 2/2"]);
    expect(screen.getAllByText("Highlighted diff").length).toBeGreaterThan(0);
    expect(screen.getByText("Other Standalone Segments (1)")).toBeTruthy();
    expect(document.querySelector("[data-segment-id='5']")).not.toBeNull();
    // The card's border runs from its head to its last segment.
    const last = document.querySelectorAll(".sorvantide-group-card--last");
    expect(last.length).toBe(2);
  });

  it("selects, ignores one segment and ignores a whole group", () => {
    const { onSelect, onIgnoreIssues, onIgnoreIssue } = draw("4");
    expect(document.querySelectorAll(".sorvantide-group-item.is-active").length).toBe(1);
    fireEvent.click(screen.getAllByText(/^Item 1\/2$/)[1]);
    expect(onSelect).toHaveBeenCalledWith("3");
    fireEvent.click(screen.getAllByText("Ignore this segment only")[0]);
    expect(onIgnoreIssue).toHaveBeenCalledWith(getIssueKey(findings[0]));
    fireEvent.click(screen.getAllByText("Ignore Group")[1]);
    expect(onIgnoreIssues).toHaveBeenCalledWith([getIssueKey(findings[2]), getIssueKey(findings[3])]);
  });
});

describe("the grouped view's rows laid out between frames", () => {
  // Enough groups, members and standalone segments for several slices of each step.
  const segments = Array.from({ length: 400 }, (_, i) => segment(`${i + 1}`, `source ${i % 7}`, `target ${"x".repeat(i % 90)}`));
  const findings: QAIssue[] = [];
  segments.forEach((item, i) => {
    if (i % 3 === 0) findings.push(issue(item.id, { message: `pattern ${i % 40}` }));
    if (i % 5 === 0) findings.push(issue(item.id, { message: `alone ${i}`, category: "Number Mismatch" }));
    if (i % 11 === 0) findings.push(issue(item.id, { category: "Inconsistency", message: "differs", inconsistentGroupKey: `src:${i % 2}` }));
  });
  it.each([
    ["every segment", segments],
    ["the segments with findings", segments.filter((item) => findings.some((f) => f.segmentId === item.id))],
    ["no segment", []],
  ])("over %s: the rows and guesses drawing lays out", (_name, shown) => {
    const rowFindings = findingsBySegment(findings);
    const groups = groupIssues(findings, segments);
    let slices = 0;
    // An end already passed: each call does one step and hands back.
    while (prepareGroupedLayout(groups, shown, rowFindings, 0)) slices++;
    const prepared = groupedLayout(groups, shown, rowFindings);
    const fresh = groupedLayout([...groups], shown, rowFindings);
    expect(prepared).not.toBe(fresh);
    expect(prepared.rows).toEqual(fresh.rows);
    expect(prepared.standaloneCount).toBe(fresh.standaloneCount);
    expect(Array.from(prepared.estimates)).toEqual(fresh.rows.map((_, i) => estimateOf(fresh, i)));
    if (shown.length > 0) expect(slices).toBeGreaterThan(3);
  });
});
