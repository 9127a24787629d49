import { describe, expect, it } from "vitest";
import { applyColorGroups } from "./colorGroups";
import { getIssueKey } from "./issueKey";
import { compareNatural, getIssueOrigin, passesSeverityFilter, severityWeight, stripCategoryPrefix } from "./issues";
import type { QAIssue } from "./model";
import { categoryList, estimateRowHeight, shownSegments, findingsBySegment } from "./resultsModel";
import { segment } from "./testFixtures";

const issue = (fields: Partial<QAIssue>): QAIssue => ({
  segmentId: "1",
  severity: "major",
  category: "Number Mismatch",
  message: "m",
  ...fields,
});

describe("getIssueOrigin", () => {
  it.each([
    [{ origin: "ai" }, "ai"],
    [{ origin: "local", source: "LanguageTool" }, "local"],
    [{ source: "LanguageTool" }, "languagetool"],
    [{ source: "LocalCheck", category: "Grammar" }, "local"],
    [{ category: "术语不一致" }, "local"],
    [{ category: "多余空格" }, "local"],
    [{ category: "Grammar and spelling" }, "ai"],
  ] as [Partial<QAIssue>, string][])("%o -> %s", (fields, expected) => {
    expect(getIssueOrigin(issue({ origin: undefined, ...fields }))).toBe(expected);
  });
});

describe("severity", () => {
  const allOn = { critical: true, major: true, minor: true, info: true };
  it.each([
    ["error", "critical", 4],
    ["critical", "critical", 4],
    ["major", "major", 3],
    ["warning", "minor", 2],
    ["minor", "minor", 2],
    ["info", "info", 1],
  ] as const)("%s belongs to the %s toggle and weighs %d", (severity, toggle, weight) => {
    expect(severityWeight(severity)).toBe(weight);
    expect(passesSeverityFilter(issue({ severity }), allOn)).toBe(true);
    expect(passesSeverityFilter(issue({ severity }), { ...allOn, [toggle]: false })).toBe(false);
  });

  it("drops a severity no toggle covers", () => {
    expect(severityWeight("fatal")).toBe(0);
    expect(passesSeverityFilter(issue({ severity: "fatal" }), allOn)).toBe(false);
  });
});

describe("messages and ordering", () => {
  it("removes the category prefix with either colon", () => {
    expect(stripCategoryPrefix(" Number Mismatch： 12 missing ", "Number Mismatch")).toBe("12 missing");
    expect(stripCategoryPrefix("Other text", "Number Mismatch")).toBe("Other text");
  });

  it("orders display ids naturally", () => {
    expect(["11", "2", "10a", "10"].sort(compareNatural)).toEqual(["2", "10", "10a", "11"]);
  });

  // Plain numbers take a short cut; mixed with other ids they must still order as the
  // collator orders them, or a sort over both kinds would be inconsistent.
  it("orders plain numbers exactly as the collator does", () => {
    const collator = new Intl.Collator("en", { numeric: true, sensitivity: "variant" });
    const ids = ["0", "7", "9", "10", "10a", "99", "100", "1000", "123456789012", "07", "a1", "2-1"];
    const disagreements: string[] = [];
    for (const a of ids) {
      for (const b of ids) {
        if (Math.sign(compareNatural(a, b)) !== Math.sign(collator.compare(a, b))) disagreements.push(`${a} vs ${b}`);
      }
    }
    expect(disagreements).toEqual([]);
  });
});

describe("getIssueKey", () => {
  it("tells apart findings that differ only in their highlight", () => {
    const a = issue({ targetHighlight: "12" });
    const b = issue({ targetHighlight: "13" });
    expect(getIssueKey(a)).not.toBe(getIssueKey(b));
    expect(getIssueKey(issue({ sourceHighlight: "x" }))).toBe(["1", "major", "Number Mismatch", "m", "x"].join("\u0000"));
  });
});

describe("applyColorGroups", () => {
  const counting = (key: string, source: [string, number][], target: [string, number][]): QAIssue =>
    issue({
      frequencyHighlightKey: key,
      sourceHighlights: source.map(([text, index]) => ({ text, index })),
      targetHighlights: target.map(([text, index]) => ({ text, index })),
      highlightColorIndex: 7,
    });

  it("numbers connected counting findings per segment and leaves others at 0", () => {
    const issues = [
      issue({ highlightColorIndex: 5 }),
      counting("number:5", [["5", 0]], [["5", 0], ["5", 4]]),
      counting("number:7", [["7", 10]], []), // target list empty: not counting
      counting("term:a", [["abc", 20]], [["x", 30], ["y", 32]]),
      counting("term:b", [["bc", 21]], [["z", 40], ["w", 42]]), // overlaps term:a in the source
      { ...counting("number:5", [["5", 0]], [["5", 0], ["5", 4]]), segmentId: "2" },
    ];
    expect(applyColorGroups(issues).map((i) => i.highlightColorIndex)).toEqual([0, 0, 0, 1, 1, 0]);
  });

  it("counts a term comparison by its counts", () => {
    const equal = { ...counting("term:a", [["a", 0]], []), termComparison: { sourceTerm: "a", sourceCount: 1, targetCount: 1 } };
    const unequal = { ...counting("term:b", [["b", 5]], []), termComparison: { sourceTerm: "b", sourceCount: 2, targetCount: 1 } };
    const other = counting("term:c", [["c", 9]], [["c", 1], ["c", 3]]);
    expect(applyColorGroups([equal, unequal, other]).map((i) => i.highlightColorIndex)).toEqual([0, 0, 1]);
  });
});

describe("category list and shown segments", () => {
  it("sorts by count, ties by first appearance, keeping the highest severity", () => {
    const list = categoryList(
      [
        issue({ category: "B", severity: "info" }),
        issue({ category: "A", severity: "minor" }),
        issue({ category: "A", severity: "critical" }),
        issue({ category: "", severity: "info" }),
        issue({ category: "B", severity: "major" }),
        issue({ category: "C" }),
      ],
      "Other",
    );
    expect(list).toEqual([
      { category: "B", count: 2, severity: "major" },
      { category: "A", count: 2, severity: "critical" },
      { category: "Other", count: 1, severity: "info" },
      { category: "C", count: 1, severity: "major" },
    ]);
  });

  it("keeps consistency groups together with ids in natural order", () => {
    const segments = ["1", "2", "3", "10", "11"].map((id) => segment(id));
    const inconsistent = (segmentId: string, key: string) =>
      issue({ segmentId, category: "Inconsistent Translation", inconsistentGroupKey: key });
    const findings = findingsBySegment([
      inconsistent("11", "src:a"),
      inconsistent("2", "src:b"),
      inconsistent("3", "src:a"),
      inconsistent("10", "src:b"),
    ]);
    const shown = shownSegments({
      segments: [segments[4], segments[1], segments[2], segments[3], segments[0]],
      hasAnalysis: true,
      findings,
      selectedCategory: "Inconsistent Translation",
      showOnlyIssues: true,
      otherLabel: "Other",
    });
    expect(shown.map((s) => s.id)).toEqual(["3", "11", "2", "10"]);
  });
});

describe("estimateRowHeight", () => {
  it.each([
    [0, 0, 0, 64],
    [45 * 3, 0, 0, 3 * 24 + 20],
    [10, 60 * 4, 0, 4 * 24 + 20],
    [10, 10, 2, 64 + 36 + 96],
  ])("source %d, target %d, %d findings -> %d", (sourceLength, targetLength, findings, expected) => {
    expect(estimateRowHeight({ source: "x".repeat(sourceLength), target: "y".repeat(targetLength) }, findings)).toBe(expected);
  });
});

describe("local engine categories", () => {
  it("recognises special categories in any interface language", async () => {
    const { isInconsistencyCategory, isSpacingCategory, isTagCategory } = await import("./localCategories");
    expect(isInconsistencyCategory("译文不一致")).toBe(true);
    expect(isInconsistencyCategory("Inconsistent Source")).toBe(true);
    expect(isSpacingCategory("Espaciado incorrecto")).toBe(true);
    expect(isSpacingCategory("标点前有空格")).toBe(true);
    expect(isTagCategory("Tag Mismatch")).toBe(true);
    expect(isTagCategory("Number Mismatch")).toBe(false);
  });
});
