import { describe, expect, it } from "vitest";
import { groupIssues } from "./grouping";
import { emptyIgnoreState, ignoreKeys, operationCounts, restoreKeys } from "./ignoreStore";
import { getIssueKey } from "./issueKey";
import type { QAIssue } from "./model";
import { canGroup } from "./resultsModel";
import { segment } from "./testFixtures";

const issue = (segmentId: string, fields: Partial<QAIssue> = {}): QAIssue => ({
  segmentId,
  origin: "local",
  severity: "major",
  category: "Possibly Untranslated",
  message: "Possibly Untranslated: identical",
  ...fields,
});

describe("ignore store", () => {
  const segments = ["1", "2", "3"].map((id) => segment(id));

  it("records one operation per call and skips unknown or repeated keys", () => {
    const a = issue("1", { category: "A", targetHighlight: "x" });
    const b = issue("1", { category: "B", targetHighlight: "x" });
    const c = issue("2", { category: "A" });
    const orphan = issue("9");
    const issues = [a, b, c, orphan];
    let state = ignoreKeys(emptyIgnoreState, [getIssueKey(a), getIssueKey(b), "nope", getIssueKey(orphan)], false, issues, segments, 1000);
    expect([...state.records.values()].map((r) => [r.order, r.ignoredAt, r.issue.category])).toEqual([
      [1, 1000, "A"],
      [1, 1000, "B"],
    ]);
    // Two categories in one operation count as two; a second operation adds one.
    expect(operationCounts(state.records.values())).toEqual({ total: 2, byOrigin: { local: 2, languagetool: 0, ai: 0 } });
    const same = ignoreKeys(state, [getIssueKey(a)], false, issues, segments, 2000);
    expect(same).toBe(state);
    state = ignoreKeys(state, [getIssueKey(c)], true, issues, segments, 3000);
    expect(state.records.get(getIssueKey(c))).toMatchObject({ order: 2, grouped: true });
    expect(operationCounts(state.records.values()).total).toBe(3);

    state = restoreKeys(state, [getIssueKey(a), "not-ignored"]);
    expect([...state.records.keys()]).toEqual([getIssueKey(b), getIssueKey(c)]);
    expect(restoreKeys(state, ["not-ignored"])).toBe(state);
  });

  it("counts a whole group ignored at once as one operation", () => {
    const group = ["1", "2", "3"].map((id) => issue(id));
    const state = ignoreKeys(emptyIgnoreState, group.map(getIssueKey), true, group, segments, 5);
    expect(operationCounts(state.records.values()).byOrigin.local).toBe(1);
  });
});

describe("grouping", () => {
  const segments = ["2", "10", "11", "12", "3"].map((id) => segment(id));

  it("forms pattern groups sorted by display id, split by highlight word", () => {
    const issues = [
      issue("11", { targetHighlight: "Foo" }),
      issue("2", { targetHighlight: "Foo" }),
      issue("10", { targetHighlight: "Foo" }),
      issue("12", { targetHighlight: "Bar" }),
      issue("3", { targetHighlight: "Bar", severity: "critical" }),
    ];
    const groups = groupIssues(issues, segments);
    expect(groups.map((g) => [g.groupType, g.items.map((item) => item.segment.id)])).toEqual([
      ["pattern", ["3", "12"]],
      ["pattern", ["2", "10", "11"]],
    ]);
    expect(groups[0]).toMatchObject({ severity: "critical", highlightWord: "Bar", message: "identical" });
  });

  it("sorts members with ids that are not plain numbers the way people count, too", () => {
    const mixed = ["10", "9a", "2", "9", "02"].map((id) => segment(id));
    const groups = groupIssues(mixed.map((s) => issue(s.id, { targetHighlight: "Foo" })), mixed);
    expect(groups[0].items.map((item) => item.segment.id)).toEqual(["2", "02", "9", "9a", "10"]);
  });

  it("joins findings without any highlight word into one group", () => {
    const groups = groupIssues([issue("2"), issue("3")], segments);
    expect(groups).toHaveLength(1);
    expect(groups[0].items).toHaveLength(2);
  });

  it("keeps a consistency key of a single visible segment out of the groups", () => {
    const key = "tgt:shared";
    const issues = [
      issue("2", { category: "Inconsistent Source", inconsistentGroupKey: key }),
      issue("99", { category: "Inconsistent Source", inconsistentGroupKey: key }),
    ];
    expect(groupIssues(issues, segments)).toEqual([]);
    expect(canGroup(issues)).toBe(true);
    const both = groupIssues([...issues, issue("3", { category: "Inconsistent Source", inconsistentGroupKey: key })], segments);
    expect(both[0]).toMatchObject({ groupType: "inconsistency", type: "target", sharedText: "shared" });
  });

  it("takes the candidates of the first later finding that has some", () => {
    const groups = groupIssues(
      [
        issue("2", { suggestion: "none" }),
        issue("3", { suggestion: "use x", candidates: ["x"] }),
        issue("10", { suggestion: "use y", candidates: ["y"] }),
      ],
      segments,
    );
    expect(groups[0]).toMatchObject({ suggestion: "use x", candidates: ["x"] });
  });

  it("needs two findings with one pattern key to group", () => {
    expect(canGroup([issue("2", { targetHighlight: "a" }), issue("3", { targetHighlight: "b" })])).toBe(false);
    expect(canGroup([issue("2", { targetHighlight: "a" }), issue("3", { targetHighlight: "a" })])).toBe(true);
  });
});
