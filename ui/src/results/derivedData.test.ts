// The results view's derived data is updated piecemeal on every ignore: these tables
// check that the shortcuts give what the full computation gives.
import { describe, expect, it } from "vitest";
import { applyColorGroups, applyColorGroupsAfter } from "./colorGroups";
import { countGroups, GroupBuilder, GroupCounter, groupIssues } from "./grouping";
import { getIssueKey } from "./issueKey";
import { bySegmentTables, findingsOfSegment, findingsWithKeys, groupBySegment } from "./indexes";
import type { IssueOrigin, QAIssue, SeverityFilter } from "./model";
import { passesSeverityFilter } from "./issues";
import {
  engineCounts,
  findingsBySegment,
  findingsPickedFrom,
  isUpdateOf,
  prepareCategoryFindings,
  preparedCategoryFindings,
  prepareSegmentsWithFindings,
  removedFrom,
  shownSegments,
  tabAnswer,
  tabIssues,
  type FindingsBySegment,
} from "./resultsModel";
import { reviewableIssues, selectVisibleIssues, withoutIgnored } from "./runner/visibleIssues";
import { segment } from "./testFixtures";
import { estimateGroupedRowHeight, groupedRows, ITEMS_PER_ROW } from "./view/groupedRows";

const issue = (segmentId: string, fields: Partial<QAIssue> = {}): QAIssue => ({
  segmentId,
  origin: "local",
  severity: "major",
  category: "Possibly Untranslated",
  message: "Possibly Untranslated: identical",
  ...fields,
});

const segments = ["1", "2", "3", "4", "10"].map((id) => segment(id));

describe("countGroups", () => {
  const cases: [string, QAIssue[]][] = [
    ["no findings", []],
    ["one finding", [issue("1")]],
    ["the same finding twice in one segment is no group", [issue("1"), issue("1")]],
    ["the same finding in two segments", [issue("1"), issue("2")]],
    ["a second segment after repeats in the first", [issue("1"), issue("1"), issue("1"), issue("3")]],
    ["a third segment does not count again", [issue("1"), issue("2"), issue("3")]],
    ["other words are other groups", [issue("1", { targetHighlight: "a" }), issue("2", { targetHighlight: "b" }), issue("3", { targetHighlight: "a" })]],
    ["the word from the message's brackets", [issue("1", { message: "x 【a】" }), issue("2", { message: "x 【a】" }), issue("3", { message: "x 【b】" })]],
    ["a segment outside the list does not count", [issue("1"), issue("99")]],
    [
      "conflict groups apart from identical findings",
      [
        issue("1", { inconsistentGroupKey: "tgt:A", category: "Inconsistency" }),
        issue("2", { inconsistentGroupKey: "tgt:A", category: "Inconsistency" }),
        issue("3", { inconsistentGroupKey: "src:A", category: "Inconsistency" }),
        issue("4", { inconsistentGroupKey: "src:A", category: "Inconsistency" }),
        issue("10", { inconsistentGroupKey: "tgt:B", category: "Inconsistency" }),
      ],
    ],
    [
      "a conflict key that looks like a pattern key stays apart",
      [
        issue("1", { inconsistentGroupKey: "Possibly Untranslated::identical", category: "Possibly Untranslated" }),
        issue("2"),
      ],
    ],
  ];
  it.each(cases)("%s: as many as groupIssues makes", (_name, issues) => {
    expect(countGroups(issues, segments)).toBe(groupIssues(issues, segments).length);
  });
  // The view prepares the groups between frames: any slicing gives the groups made at once.
  it.each(cases)("%s: built a slice at a time, the same groups", (_name, issues) => {
    for (const slice of [1, 2, 3]) {
      const builder = new GroupBuilder(issues, segments);
      let steps = 0;
      while (builder.step(slice)) steps++;
      expect(steps).toBeLessThanOrEqual(issues.length + 1);
      expect(builder.finish(), `slices of ${slice}`).toEqual(groupIssues(issues, segments));
      expect(builder.finish()).toBe(builder.finish());
    }
    const interrupted = new GroupBuilder(issues, segments);
    interrupted.step(1);
    interrupted.step(1);
    expect(interrupted.finish()).toEqual(groupIssues(issues, segments));
  });
});

describe("groups after a series of ignores", () => {
  // Conflict groups and identical findings over several segments, some segments with the
  // same finding twice, a finding of a segment outside the list, severities that differ
  // within a group and candidates only on a later member.
  const docSegments = ["1", "2", "3", "4", "10", "11", "12"].map((id) => segment(id));
  const conflict = (id: string, key: string) => issue(id, { inconsistentGroupKey: key, category: "Inconsistency", message: `conflict ${key}` });
  const list: QAIssue[] = [
    issue("12", { targetHighlight: "late" }),
    conflict("1", "tgt:A"),
    issue("1"),
    issue("1"),
    issue("2", { severity: "critical" }),
    conflict("2", "tgt:A"),
    issue("3", { targetHighlight: "late" }),
    conflict("3", "src:B"),
    issue("4", { message: "x 【w】", candidates: ["c"], suggestion: "s" }),
    issue("10", { message: "x 【w】" }),
    conflict("4", "src:B"),
    issue("11", { message: "x 【w】", severity: "minor" }),
    issue("99"),
    issue("10"),
    conflict("10", "tgt:A"),
  ];
  const without = (before: QAIssue[], ...gone: QAIssue[]) => before.filter((candidate) => !gone.includes(candidate));
  // Each step from the list before it: an ignore takes findings out; a restore puts them back.
  const steps: [string, (before: QAIssue[]) => QAIssue[]][] = [
    ["nothing", (before) => [...before]],
    ["one of a segment's two identical findings", (before) => without(before, list[2])],
    ["a group's first finding, so the group now starts later", (before) => without(before, list[0])],
    ["the finding that brought the group's severity", (before) => without(before, list[4])],
    ["the member with the candidates", (before) => without(before, list[8])],
    ["a conflict member, leaving a group of two", (before) => without(before, list[1])],
    ["a group down to one segment", (before) => without(before, list[7])],
    ["the finding outside the list", (before) => without(before, list[12])],
    ["findings put back", () => without(list, list[3])],
    ["most of the list at once", (before) => before.slice(-3)],
    ["everything", () => []],
  ];

  it("counts and builds at every step what a fresh count and build give", () => {
    const counter = new GroupCounter();
    let builder: GroupBuilder | null = null;
    let before = list;
    for (const [name, step] of [["the whole list", () => list] as const, ...steps]) {
      const now = step(before);
      const fresh = groupIssues(now, docSegments);
      expect(counter.countOf(now, docSegments), name).toBe(fresh.length);
      expect(counter.countOf(now, docSegments), `${name}, asked again`).toBe(fresh.length);
      builder = GroupBuilder.following(builder, now, docSegments);
      expect(builder.finish(), name).toEqual(fresh);
      before = now;
    }
  });

  it("finishes a builder still filing before following it, over ignores in quick succession", () => {
    // Each ignore comes while the builder before it is still filing: prepared a slice at a
    // time, finished at once, or picked for a category, each gives what a fresh build gives.
    for (const how of ["prepare", "finish", "category"] as const) {
      let builder = new GroupBuilder(list, docSegments);
      builder.step(0);
      builder.step(2);
      let before = list;
      for (const [name, step] of steps.slice(1, 7)) {
        const now = step(before);
        builder = GroupBuilder.following(builder, now, docSegments);
        if (how === "prepare") builder.prepare(0);
        before = now;
        if (how === "category") {
          const category = "Possibly Untranslated";
          const picked = GroupBuilder.ofCategory(builder, now.filter((c) => c.category === category), category);
          if (picked) expect(picked.finish(), `${how}: ${name}`).toEqual(groupIssues(now.filter((c) => c.category === category), docSegments));
        }
      }
      if (how === "prepare") while (builder.prepare(0));
      expect(builder.finish(), how).toEqual(groupIssues(before, docSegments));
    }
  });

  it("keeps the groups an ignore did not touch as the same objects", () => {
    const first = new GroupBuilder(list, docSegments);
    const groups = first.finish();
    const next = GroupBuilder.following(first, without(list, list[2], list[3]), docSegments).finish();
    const byKey = (all: typeof groups, key: string) => all.find((group) => group.groupKey === key);
    expect(byKey(next, "tgt:A")).toBe(byKey(groups, "tgt:A"));
    expect(byKey(next, "src:B")).toBe(byKey(groups, "src:B"));
    const touched = groups.find((group) => group.items.some((item) => item.issue === list[2]))!;
    expect(byKey(next, touched.groupKey)).not.toBe(touched);
  });

  it("starts afresh from a builder that has not filed every finding, or from other segments", () => {
    const unfinished = new GroupBuilder(list, docSegments);
    unfinished.step(1);
    unfinished.step(3);
    const shorter = without(list, list[2]);
    expect(GroupBuilder.following(unfinished, shorter, docSegments).finish()).toEqual(groupIssues(shorter, docSegments));
    const full = new GroupBuilder(list, docSegments);
    full.finish();
    const fewerSegments = docSegments.slice(0, 4);
    expect(GroupBuilder.following(full, shorter, fewerSegments).finish()).toEqual(groupIssues(shorter, fewerSegments));
    const counter = new GroupCounter();
    counter.countOf(list, docSegments);
    expect(counter.countOf(shorter, fewerSegments)).toBe(groupIssues(shorter, fewerSegments).length);
  });
});

describe("groups counted between frames", () => {
  // Enough findings that counting takes several slices (a slice looks at the clock every 128).
  const docSegments = Array.from({ length: 60 }, (_, i) => segment(`${i + 1}`));
  const list: QAIssue[] = [];
  for (let i = 0; i < 700; i++) {
    const at = `${(i * 7) % 61}`; // "0" is no segment of the document
    list.push(
      i % 5 === 0
        ? issue(at, { category: "Inconsistent Source", inconsistentGroupKey: `src:${i % 11}` })
        : issue(at, { message: `m ${i % 13}`, severity: i % 3 === 0 ? "critical" : "minor" }),
    );
  }
  const without = (before: QAIssue[], ...positions: number[]) => before.filter((_, i) => !positions.includes(i));
  const inSlices = (counter: GroupCounter, issues: QAIssue[]) => {
    let slices = 0;
    // An end already passed: each call counts one step and hands back.
    while (counter.countAhead(issues, docSegments, 0)) slices++;
    return slices;
  };

  it("counts in slices what a fresh count gives, then follows ignores at once", () => {
    const counter = new GroupCounter();
    expect(counter.ready(list, docSegments)).toBeUndefined();
    expect(inSlices(counter, list)).toBeGreaterThan(1);
    expect(counter.ready(list, docSegments)).toBe(countGroups(list, docSegments));
    // Each ignore from the list before it; the later ones leave groups with one segment.
    const firstOf = (before: QAIssue[], test: (candidate: QAIssue) => boolean) => before.findIndex(test);
    const steps: [string, (before: QAIssue[]) => QAIssue[]][] = [
      ["one finding", (before) => without(before, 0)],
      ["a few findings", (before) => without(before, 3, 4, 5)],
      ["a pattern down to one finding", (before) => before.filter((c, i) => c.message !== "m 3" || i === firstOf(before, (d) => d.message === "m 3"))],
      ["a conflict down to one segment", (before) => before.filter((c) => c.inconsistentGroupKey !== "src:2" || c.segmentId === "2")],
      ["a pattern gone", (before) => before.filter((c) => c.message !== "m 4")],
    ];
    let before = list;
    for (const [name, step] of steps) {
      const now = step(before);
      expect(counter.ready(now, docSegments), name).toBe(countGroups(now, docSegments));
      before = now;
    }
    expect(countGroups(before, docSegments)).toBeLessThan(countGroups(list, docSegments));
    // The first list keeps its figure though its members went on to the later lists.
    expect(counter.ready(list, docSegments)).toBe(countGroups(list, docSegments));
  });

  it("counts anew a list that is not the last one with findings taken out", () => {
    const counter = new GroupCounter();
    counter.countOf(list, docSegments);
    const cases: [string, QAIssue[]][] = [
      ["findings put back", [...list, issue("1", { message: "m 1" })]],
      ["another order", [...list].reverse()],
      ["one severity left", list.filter((candidate) => candidate.severity === "minor")],
    ];
    for (const [name, other] of cases) {
      const known = counter.ready(other, docSegments);
      if (known === undefined) inSlices(counter, other);
      expect(counter.ready(other, docSegments), name).toBe(countGroups(other, docSegments));
    }
  });
});

describe("findingsBySegment after a change", () => {
  it("keeps the lists of segments whose findings did not change and gives new ones for the rest", () => {
    const a = issue("1", { message: "a" });
    const b = issue("1", { message: "b" });
    const c = issue("2");
    const d = issue("3");
    const before = findingsBySegment([a, b, c, d]);
    const after = findingsBySegment([a, c, d], before);
    expect(after.get("1")).toEqual([a]);
    expect(after.get("1")).not.toBe(before.get("1"));
    expect(after.get("2")).toBe(before.get("2"));
    expect(after.get("3")).toBe(before.get("3"));
    // The same findings in another order are another list.
    const reordered = findingsBySegment([b, a, c, d], before);
    expect(reordered.get("1")).toEqual([b, a]);
    expect(reordered.get("1")).not.toBe(before.get("1"));
    expect([...after.keys()]).toEqual(["1", "2", "3"]);
  });
});

describe("a segment table picked out of the one before (a severity switched off)", () => {
  const severities = ["critical", "major", "minor", "info"];
  const all = Array.from({ length: 40 }, (_, i) => issue(`s${i % 9}`, { message: `m${i}`, severity: severities[(i * 7) % 4] }));
  const docSegments = Array.from({ length: 10 }, (_, s) => segment(`s${s}`));
  const filters: [string, SeverityFilter][] = [
    ["critical off", { critical: false, major: true, minor: true, info: true }],
    ["only info", { critical: false, major: false, minor: false, info: true }],
    ["nothing", { critical: false, major: false, minor: false, info: false }],
  ];
  it.each(filters)("%s: what a fresh count gives, then after ignores on top", (_name, filter) => {
    const base = findingsBySegment([...all]);
    const keeps = (candidate: QAIssue) => passesSeverityFilter(candidate, filter);
    const list = all.filter(keeps);
    const picked = findingsPickedFrom(list, base, keeps);
    const check = (table: FindingsBySegment, now: QAIssue[], name: string) => {
      const fresh = groupBySegment(now);
      for (const item of docSegments) expect(table.get(item.id), `${name} ${item.id}`).toEqual(fresh.get(item.id));
      expect(table.size, name).toBe(fresh.size);
      expect(new Map(table), name).toEqual(fresh);
      expect(
        shownSegments({ segments: docSegments, hasAnalysis: true, findings: table, selectedCategory: null, showOnlyIssues: true, otherLabel: "Other" }).map((x) => x.id),
        name,
      ).toEqual(docSegments.filter((x) => fresh.has(x.id)).map((x) => x.id));
    };
    check(picked, list, "picked");
    // A segment that keeps every finding keeps its list.
    for (const item of docSegments) if (base.get(item.id)?.every(keeps)) expect(picked.get(item.id)).toBe(base.get(item.id));
    // Asked again for the same list: the same table.
    expect(findingsPickedFrom(list, base, keeps)).toBe(picked);
    let now = list;
    let table = picked;
    for (const step of [1, 2, 3]) {
      now = now.filter((_, i) => i % 4 !== step);
      table = findingsBySegment(now, table);
      check(table, now, `after ignore ${step}`);
    }
  });
});

describe("findingsBySegment across a series of ignores", () => {
  // Twelve segments with one to three findings each.
  const findings = Array.from({ length: 12 }, (_, s) => Array.from({ length: (s % 3) + 1 }, (_, k) => issue(`s${s}`, { message: `m${k}` }))).flat();
  const docSegments = Array.from({ length: 14 }, (_, s) => segment(`s${s}`));
  const sameAsFresh = (table: FindingsBySegment, list: QAIssue[]) => {
    const fresh = groupBySegment(list);
    expect(table.size).toBe(fresh.size);
    expect(new Map(table)).toEqual(fresh);
    for (const segmentItem of docSegments) expect(table.get(segmentItem.id)).toEqual(fresh.get(segmentItem.id));
    expect(shownSegments({ segments: docSegments, hasAnalysis: true, findings: table, selectedCategory: null, showOnlyIssues: true, otherLabel: "Other" }).map((x) => x.id)).toEqual(
      docSegments.filter((x) => fresh.has(x.id)).map((x) => x.id),
    );
  };
  // Each step takes findings out (as an ignore does), or changes the list otherwise.
  const steps: [string, (list: QAIssue[]) => QAIssue[], boolean][] = [
    ["one finding of a segment with several", (list) => list.filter((i) => i !== findings[2]), true],
    ["the only finding of a segment", (list) => list.filter((i) => i.segmentId !== "s0"), true],
    ["every finding of two segments", (list) => list.filter((i) => i.segmentId !== "s4" && i.segmentId !== "s5"), true],
    ["nothing", (list) => [...list], true],
    ["a finding put back", (list) => [findings[0], ...list], false],
    ["the same findings in another order", (list) => [...list].reverse(), false],
    ["most findings at once", (list) => list.slice(0, 2), true],
  ];
  it("answers every step as a fresh count would", () => {
    let list = findings;
    let table = findingsBySegment(list);
    for (const [name, step, update] of steps) {
      const next = step(list);
      const nextTable = findingsBySegment(next, table);
      expect(isUpdateOf(nextTable, table), name).toBe(update);
      sameAsFresh(nextTable, next);
      list = next;
      table = nextTable;
    }
  });

  it("answers a list asked for again with its table, as a fresh count would", () => {
    const all = [...findings];
    const table = findingsBySegment(all);
    const major = all.filter((i) => i.message !== "m1");
    const filtered = findingsBySegment(major, table);
    // Switched back, then again: the tables made for those lists, right as ever.
    expect(findingsBySegment(all, filtered)).toBe(table);
    expect(findingsBySegment(major, table)).toBe(filtered);
    sameAsFresh(table, all);
    sameAsFresh(filtered, major);
  });

  it("lists the segments with findings prepared between frames as a fresh filter does, also after ignores", () => {
    const onlyIssues = (documentSegments: typeof docSegments, table: FindingsBySegment) =>
      shownSegments({ segments: documentSegments, hasAnalysis: true, findings: table, selectedCategory: null, showOnlyIssues: true, otherLabel: "Other" }).map((x) => x.id);
    const cases: [string, (list: QAIssue[]) => QAIssue[]][] = [
      ["the whole list", (list) => list],
      ["after an ignore that empties a segment", (list) => list.filter((i) => i.segmentId !== "s3")],
      ["after an ignore that leaves every segment some", (list) => list.filter((i) => i !== findings[5])],
    ];
    for (const [name, step] of cases) {
      const documentSegments = docSegments.map((item) => ({ ...item }));
      const table = findingsBySegment(findings);
      // An end already passed: one step per call.
      while (prepareSegmentsWithFindings(documentSegments, table, 0));
      const list = step(findings);
      const next = findingsBySegment(list, table);
      const fresh = groupBySegment(list);
      expect(onlyIssues(documentSegments, next), name).toEqual(documentSegments.filter((x) => fresh.has(x.id)).map((x) => x.id));
    }
  });

  it("stays right after many ignores in a row and many look-ups", () => {
    let list = findings;
    let table = findingsBySegment(list);
    for (const finding of findings.slice(0, 20)) {
      list = list.filter((i) => i !== finding);
      table = findingsBySegment(list, table);
      for (let k = 0; k < 500; k++) table.get(`s${k % 12}`);
      sameAsFresh(table, list);
    }
  });

  it("lists the segments with findings when asked only after several ignores, or after a table was copied flat", () => {
    const documentSegments = docSegments.map((item) => ({ ...item }));
    const onlyIssues = (table: FindingsBySegment) =>
      shownSegments({ segments: documentSegments, hasAnalysis: true, findings: table, selectedCategory: null, showOnlyIssues: true, otherLabel: "Other" }).map((x) => x.id);
    const expected = (list: QAIssue[]) => documentSegments.filter((x) => list.some((i) => i.segmentId === x.id)).map((x) => x.id);
    let list = findings;
    let table = findingsBySegment(list);
    // Segments s0, s3 and s6 have one finding each: ignoring it empties them.
    for (const segmentId of ["s0", "s3", "s1"]) {
      list = list.filter((i) => i.segmentId !== segmentId);
      table = findingsBySegment(list, table);
    }
    expect(onlyIssues(table)).toEqual(expected(list));
    list = list.filter((i) => i.segmentId !== "s6");
    table = findingsBySegment(list, table);
    // Gone over whole, the table is copied flat; then more ignores on top of it.
    expect([...table.keys()].length).toBe(table.size);
    for (const finding of list.slice(0, 3)) {
      list = list.filter((i) => i !== finding);
      table = findingsBySegment(list, table);
    }
    expect(onlyIssues(table)).toEqual(expected(list));
    // A list that is no update of the last one is gone over afresh.
    const other = [...findings].reverse();
    expect(onlyIssues(findingsBySegment(other, table))).toEqual(expected(other));
  });

  it("stays right over more ignores than a table keeps as updates before it is copied flat", () => {
    const many = Array.from({ length: 150 }, (_, s) => segment(`m${s}`));
    const all = many.flatMap((item, s) => (s % 2 === 0 ? [issue(item.id), issue(item.id, { message: "two" })] : [issue(item.id)]));
    const onlyIssues = (table: FindingsBySegment) =>
      shownSegments({ segments: many, hasAnalysis: true, findings: table, selectedCategory: null, showOnlyIssues: true, otherLabel: "Other" });
    let list = all;
    let table = findingsBySegment(list);
    let shown = onlyIssues(table);
    for (const finding of all.slice(0, 200)) {
      list = list.filter((i) => i !== finding);
      const next = findingsBySegment(list, table);
      expect(isUpdateOf(next, table)).toBe(true);
      const nextShown = onlyIssues(next);
      const fresh = groupBySegment(list);
      expect(next.size).toBe(fresh.size);
      expect(many.map((item) => next.get(item.id))).toEqual(many.map((item) => fresh.get(item.id)));
      expect(nextShown.map((x) => x.id)).toEqual(many.filter((x) => fresh.has(x.id)).map((x) => x.id));
      // An ignore that leaves every segment some findings keeps the list as it was.
      if (nextShown.length === shown.length) expect(nextShown).toBe(shown);
      table = next;
      shown = nextShown;
    }
  });

  it.each([
    [[1, 2, 3, 4], [1, 3], [2, 4]],
    [[1, 2, 3], [1, 2, 3], []],
    [[1, 2, 3], [], [1, 2, 3]],
    [[1, 2, 3], [3, 1], null],
    [[1, 2, 3], [1, 2, 3, 4], null],
    [[1, 2, 3], [1, 5], null],
  ] as [number[], number[], number[] | null][])("removedFrom(%j, %j) is %j", (previous, next, removed) => {
    expect(removedFrom(previous, next, 10)).toEqual(removed);
  });
});

describe("applyColorGroups across changes", () => {
  const counting = (segmentId: string, key: string, index: number): QAIssue =>
    issue(segmentId, {
      message: key,
      frequencyHighlightKey: key,
      sourceHighlights: [{ text: key, index }],
      targetHighlights: [{ text: key, index }, { text: key, index: index + 10 }],
    });

  it("gives the same coloured finding for the same colour, and a new one when its colour changes", () => {
    const first = counting("1", "a", 0);
    const second = counting("1", "b", 40);
    const third = counting("1", "c", 80);
    const once = applyColorGroups([first, second, third]);
    const again = applyColorGroups([first, second, third]);
    expect(once.map((i) => i.highlightColorIndex ?? 0)).toEqual([0, 1, 2]);
    expect(again[1]).toBe(once[1]);
    expect(again[2]).toBe(once[2]);
    // With the first one gone (ignored), the others move up a colour.
    const without = applyColorGroups([second, third]);
    expect(without.map((i) => i.highlightColorIndex ?? 0)).toEqual([0, 1]);
    expect(without[0]).toBe(second);
    expect(without[1]).toEqual({ ...third, highlightColorIndex: 1 });
    expect(applyColorGroups([second, third])[1]).toBe(without[1]);
  });
});

describe("colours, counts and the tab's findings after an ignore", () => {
  const counting = (segmentId: string, key: string, index: number, fields: Partial<QAIssue> = {}): QAIssue =>
    issue(segmentId, {
      message: key,
      frequencyHighlightKey: key,
      sourceHighlights: [{ text: key, index }],
      targetHighlights: [{ text: key, index }, { text: key, index: index + 10 }],
      ...fields,
    });
  // Three counting findings in segment 1 (colours 0, 1, 2), two in segment 2, plain ones,
  // findings of another engine and of other severities.
  const list: QAIssue[] = [
    counting("1", "a", 0),
    counting("1", "b", 40, { severity: "critical" }),
    counting("1", "c", 80),
    issue("1"),
    counting("2", "a", 0),
    counting("2", "b", 40),
    issue("3", { origin: "languagetool", severity: "minor" }),
    issue("4", { severity: "info" }),
    issue("10", { origin: "ai", severity: "critical" }),
  ];
  const all = { critical: true, major: true, minor: true, info: true };
  const noMajor = { ...all, major: false };
  const without = (...places: number[]) => list.filter((_, i) => !places.includes(i));
  const cases: [string, QAIssue[]][] = [
    ["nothing taken out", list],
    ["a plain finding", without(3)],
    ["the first counting finding of a segment: the others move up a colour", without(0)],
    ["a middle counting finding", without(1)],
    ["a whole segment", without(0, 1, 2, 3)],
    ["findings of two segments and of another engine", without(2, 5, 6)],
    ["everything", []],
  ];
  it.each(cases)("%s: as coloured, counted and filtered afresh", (_, next) => {
    const before = applyColorGroups(list);
    const after = applyColorGroupsAfter(next, { issues: list, coloured: before });
    expect(after).toEqual(applyColorGroups(next));
    // Findings whose colour stayed keep their objects, so their rows are not drawn again.
    after.forEach((coloured, i) => {
      const earlier = before[list.indexOf(next[i])];
      if ((earlier.highlightColorIndex ?? 0) === (coloured.highlightColorIndex ?? 0)) expect(coloured).toBe(earlier);
    });
    for (const filter of [all, noMajor]) {
      for (const origin of ["local", "languagetool", "ai"] as const) {
        const previous = tabAnswer(before, origin, filter);
        const answer = tabAnswer(after, origin, filter, previous);
        expect(answer.counts).toEqual(engineCounts(after, filter));
        expect(answer.onTab).toEqual(tabIssues(after, origin, filter));
      }
    }
  });

  it("colours afresh a list that is not the earlier one with findings taken out", () => {
    const before = applyColorGroups(list);
    const reordered = [list[2], list[0], list[1]];
    expect(applyColorGroupsAfter(reordered, { issues: list, coloured: before })).toEqual(applyColorGroups(reordered));
    const added = [...list, counting("1", "d", 120)];
    expect(applyColorGroupsAfter(added, { issues: list, coloured: before })).toEqual(applyColorGroups(added));
  });

  it("counts afresh when the filter or the list changed otherwise", () => {
    const previous = tabAnswer(list, "local", all);
    const other = tabAnswer(list, "local", noMajor, previous);
    expect(other.counts).toEqual(engineCounts(list, noMajor));
    expect(other.onTab).toEqual(tabIssues(list, "local", noMajor));
    const grown = [...list, issue("2", { severity: "critical" })];
    expect(tabAnswer(grown, "local", all, previous).counts).toEqual(engineCounts(grown, all));
  });

  // Severities switched off and on again, tabs changed between: every answer is the
  // fresh one, and a filter set again gives the list it gave before.
  it("answers a filter set again with its earlier list", () => {
    const shown = [...list];
    const noCritical = { ...all, critical: false };
    const steps: [IssueOrigin, typeof all][] = [
      ["local", { ...all }],
      ["local", noCritical],
      ["local", { ...all }],
      ["ai", { ...noCritical }],
      ["local", { ...noCritical }],
      ["local", { ...all, minor: false, info: false }],
    ];
    const first = new Map<string, QAIssue[]>();
    let previous: ReturnType<typeof tabAnswer> | undefined;
    // The list after an ignore, answered from the one before it.
    const before = [...list, issue("1", { severity: "critical" })];
    previous = tabAnswer(before, "local", steps[0][1]);
    for (const [origin, filter] of steps) {
      const answer = tabAnswer(shown, origin, filter, previous);
      expect(answer.filter).toBe(filter);
      expect(answer.counts).toEqual(engineCounts(shown, filter));
      expect(answer.onTab).toEqual(tabIssues(shown, origin, filter));
      const key = origin + JSON.stringify(filter);
      if (first.has(key)) expect(answer.onTab).toBe(first.get(key));
      else first.set(key, answer.onTab);
      previous = answer;
    }
  });
});

describe("visible findings after a series of ignores", () => {
  const list = Array.from({ length: 8 }, (_, s) => [issue(`${s}`), issue(`${s}`, { message: "dup" }), issue(`${s}`, { message: "dup" })]).flat();
  const keysOf = (...picked: QAIssue[]) => new Set(picked.map(getIssueKey));
  // Ignored keys over time; a restore takes keys away again.
  const series: [string, Set<string>][] = [
    ["one key", keysOf(list[0])],
    ["a key shared by two findings", keysOf(list[0], list[4])],
    ["the same keys again", keysOf(list[0], list[4])],
    ["a key that matches nothing", new Set([...keysOf(list[0], list[4]), "nothing"])],
    ["a restore", keysOf(list[4])],
    ["everything", keysOf(...list)],
  ];
  it("gives what filtering the whole list gives at every step", () => {
    let previous: { issues: QAIssue[]; ignoredKeys: Set<string>; visible: QAIssue[] } | undefined;
    for (const [name, ignored] of series) {
      const visible = withoutIgnored(list, ignored, previous);
      expect(visible, name).toEqual(list.filter((candidate) => !ignored.has(getIssueKey(candidate))));
      previous = { issues: list, ignoredKeys: ignored, visible };
    }
  });
});

describe("findings looked up by key through their segment", () => {
  // Segment "1" is a prefix of "10" and "1\u00001"-like keys must not cross: a key names its segment exactly.
  const list = [
    issue("1"),
    issue("10"),
    issue("1", { message: "dup" }),
    issue("10", { message: "dup" }),
    issue("1", { message: "dup" }),
    issue("2", { targetHighlight: "x" }),
  ];
  const cases: [string, string[]][] = [
    ["no keys", []],
    ["one key of one finding", [getIssueKey(list[1])]],
    ["a key two findings share", [getIssueKey(list[2])]],
    ["keys of several segments, and one of no finding", [getIssueKey(list[5]), getIssueKey(list[3]), "9\u0000major\u0000x\u0000y\u0000", "no-separator"]],
    ["every key", list.map(getIssueKey)],
  ];
  it.each(cases)("%s: what filtering the whole list by key gives, with and without the per-segment table", (_name, keys) => {
    const expected = list.filter((candidate) => keys.includes(getIssueKey(candidate)));
    const fresh = [...list];
    expect(findingsWithKeys(fresh, keys)).toEqual(expected);
    while (bySegmentTables.buildAhead(fresh, Infinity));
    expect(findingsWithKeys(fresh, keys)).toEqual(expected);
  });
  it("finds a segment's findings in list order, with and without the per-segment table", () => {
    const fresh = [...list];
    for (const segmentId of ["1", "10", "2", "3"]) {
      const expected = list.filter((candidate) => candidate.segmentId === segmentId);
      expect(findingsOfSegment(fresh, segmentId), segmentId).toEqual(expected);
    }
    while (bySegmentTables.buildAhead(fresh, Infinity));
    for (const segmentId of ["1", "10", "2", "3"]) {
      expect(findingsOfSegment(fresh, segmentId), segmentId).toEqual(list.filter((candidate) => candidate.segmentId === segmentId));
    }
  });
});

describe("visible findings in two steps", () => {
  const lt = issue("2", { origin: "languagetool", category: "Grammar", message: "g" });
  const all = [issue("1"), issue("2", { message: "other" }), lt, issue("7"), issue("3", { targetHighlight: "ok" })];
  const analysis = { issues: all, summary: "" };
  const whitelisted = (candidate: QAIssue) => candidate.targetHighlight === "ok";
  const cases: [string, Set<string>][] = [
    ["nothing ignored", new Set()],
    ["one ignored", new Set([getIssueKey(all[0])])],
    ["a grammar finding ignored by its key", new Set([getIssueKey(lt)])],
    ["a key that matches nothing", new Set(["nothing"])],
  ];
  it.each(cases)("%s: the same findings as one pass", (_name, ignored) => {
    const shownSegments = segments.slice(0, 3);
    const twoSteps = withoutIgnored(reviewableIssues(analysis, shownSegments, whitelisted, "de"), ignored);
    const onePass = selectVisibleIssues(analysis, ignored, shownSegments, whitelisted, "de");
    expect(twoSteps).toEqual(onePass);
    expect(twoSteps.every((candidate) => candidate.segmentId !== "7" && candidate.targetHighlight !== "ok")).toBe(true);
  });
});

describe("groupedRows", () => {
  it("lays out the banner, each card's head and its segments a few to a row, then the standalone segments", () => {
    const many = Array.from({ length: ITEMS_PER_ROW + 2 }, (_, k) => segment(`w${k}`));
    const issues = [issue("1"), issue("3"), ...many.map((s) => issue(s.id, { targetHighlight: "w" }))];
    const groups = groupIssues(issues, [...segments, ...many]);
    const rows = groupedRows(groups, [{ segment: segments[4], findingCount: 2 }]);
    const label = (row: (typeof rows)[number]) =>
      row.kind === "items" ? `items ${row.number}: ${row.index}-${row.end}${row.last ? " last" : ""}` : row.kind === "card" ? `card ${row.number}` : row.kind;
    // The larger group first; each card ends with a row that holds its last segment.
    expect(rows.map(label)).toEqual([
      "banner",
      "card 1",
      `items 1: 0-${ITEMS_PER_ROW}`,
      `items 1: ${ITEMS_PER_ROW}-${ITEMS_PER_ROW + 2} last`,
      "card 2",
      "items 2: 0-2 last",
      "standaloneHead",
      "standalone",
    ]);
    expect(new Set(rows.map((row) => row.key)).size).toBe(rows.length);
    for (const row of rows) expect(estimateGroupedRowHeight(row)).toBeGreaterThan(0);
  });

  it("has no standalone rows when every finding is in a group", () => {
    const groups = groupIssues([issue("1"), issue("2")], segments);
    expect(groupedRows(groups, []).map((row) => row.kind)).toEqual(["banner", "card", "items"]);
  });
});

describe("a category's findings from the prepared tables", () => {
  const documentSegments = ["1", "2", "3", "4", "10", "11"].map((id) => segment(id));
  const tabFindings: QAIssue[] = [
    issue("4", { category: "Number Mismatch", message: "n" }),
    issue("1", { category: "Inconsistent Source", inconsistentGroupKey: "src:A" }),
    issue("1", { category: "Number Mismatch", message: "m" }),
    issue("10", { category: "Inconsistent Source", inconsistentGroupKey: "src:B" }),
    issue("2", { category: "" }),
    issue("3", { category: "Other" }),
    issue("11", { category: "Inconsistent Source", inconsistentGroupKey: "src:A" }),
    issue("4", { category: "Number Mismatch", message: "o" }),
    issue("3", { category: "Terminology" }),
    issue("2", { category: "Inconsistent Source", inconsistentGroupKey: "src:B" }),
  ];
  // Enough findings for the tables to be built over several slices.
  const many = Array.from({ length: 400 }, (_, i) => ({ ...tabFindings[i % tabFindings.length] }));
  const fresh = (issues: QAIssue[], category: string, otherLabel: string) => {
    const findings = issues.filter((i) => (i.category || otherLabel) === category);
    const bySegment = findingsBySegment(findings);
    const shown = shownSegments({ segments: documentSegments, hasAnalysis: true, findings: findingsBySegment(issues), selectedCategory: category, showOnlyIssues: true, otherLabel });
    return { findings, bySegment: [...bySegment.entries()], shown: shown.map((s) => s.id) };
  };

  it.each([
    ["a category in two segments", tabFindings, "Number Mismatch"],
    ["a conflict category, its segments ordered by group", tabFindings, "Inconsistent Source"],
    ["a category in one segment", tabFindings, "Terminology"],
    ["a category the list lacks", tabFindings, "Tags"],
    ["a category over a long list", many, "Inconsistent Source"],
  ] as [string, QAIssue[], string][])("%s: what the tab's findings give", (_name, issues, category) => {
    const list = [...issues];
    expect(preparedCategoryFindings(list, category, "Other")).toBeUndefined();
    let slices = 0;
    while (prepareCategoryFindings(list, 0)) slices++;
    if (list.length > 128) expect(slices).toBeGreaterThan(0);
    const prepared = preparedCategoryFindings(list, category, "Other")!;
    const shown = shownSegments({
      segments: documentSegments,
      hasAnalysis: true,
      findings: findingsBySegment(list),
      categoryFindings: prepared.bySegment,
      selectedCategory: category,
      showOnlyIssues: true,
      otherLabel: "Other",
    });
    expect({ findings: prepared.findings, bySegment: [...prepared.bySegment.entries()], shown: shown.map((s) => s.id) }).toEqual(
      fresh(list, category, "Other"),
    );
    // An ignore in the chosen category updates the prepared table as a counted one.
    const afterIgnore = prepared.findings.slice(1);
    const updated = findingsBySegment(afterIgnore, prepared.bySegment);
    expect(Object.fromEntries(updated.entries())).toEqual(Object.fromEntries(groupBySegment(afterIgnore).entries()));
  });

  // Findings without a category share the page's label with a category of that name:
  // the tables keep them apart, so that label is picked out of the list as before.
  it("leaves the label of findings without a category to the list", () => {
    const list = [...tabFindings];
    while (prepareCategoryFindings(list, Infinity));
    expect(preparedCategoryFindings(list, "Other", "Other")).toBeUndefined();
    expect(fresh(list, "Other", "Other").shown).toEqual(["2", "3"]);
  });

  it("counts a category's groups again when it is chosen again, as at first", () => {
    const list = [...tabFindings, issue("4", { category: "Terminology" })];
    while (prepareCategoryFindings(list, Infinity));
    const counter = new GroupCounter();
    for (const category of ["Inconsistent Source", "Terminology", "Inconsistent Source", "Terminology", "Number Mismatch"]) {
      const { findings } = preparedCategoryFindings(list, category, "Other")!;
      expect(counter.countOf(findings, documentSegments)).toBe(countGroups(findings, documentSegments));
    }
  });
});

describe("a category's groups picked out of the tab's", () => {
  const documentSegments = ["1", "2", "3", "4", "10", "11"].map((id) => segment(id));
  const tab: QAIssue[] = [
    issue("4", { category: "Number Mismatch", message: "Number Mismatch: 5", severity: "minor" }),
    issue("1", { category: "Inconsistent Source", inconsistentGroupKey: "src:A" }),
    issue("1", { category: "Number Mismatch", message: "Number Mismatch: 5", severity: "critical" }),
    issue("2", { category: "Number Mismatch", message: "Number Mismatch: 7", candidates: ["7"] }),
    issue("10", { category: "Inconsistent Source", inconsistentGroupKey: "src:B" }),
    issue("11", { category: "Inconsistent Source", inconsistentGroupKey: "src:A" }),
    issue("3", { category: "Number Mismatch", message: "Number Mismatch: 7" }),
    issue("3", { category: "Terminology", message: "Terminology: x" }),
    issue("4", { category: "Terminology", message: "Terminology: x" }),
    issue("2", { category: "Inconsistent Source", inconsistentGroupKey: "src:B" }),
    issue("99", { category: "Number Mismatch", message: "Number Mismatch: 7" }),
    issue("10", { category: "Number Mismatch", message: "Number Mismatch: 7" }),
  ];
  it.each([
    ["identical findings by severity and size", "Number Mismatch", false],
    ["conflict groups in order of their first finding", "Inconsistent Source", false],
    ["a category of one group", "Terminology", false],
    ["a category the tab lacks", "Tags", false],
    ["from a tab builder prepared only in part", "Number Mismatch", true],
  ] as [string, string, boolean][])("%s: the groups its findings make", (_name, category, partly) => {
    const tabBuilder = new GroupBuilder(tab, documentSegments);
    if (partly) tabBuilder.step(0) && tabBuilder.step(3);
    else tabBuilder.finish();
    const findings = tab.filter((i) => i.category === category);
    const picked = GroupBuilder.ofCategory(tabBuilder, findings, category)!;
    expect(picked.finish()).toEqual(groupIssues(findings, documentSegments));
    // An ignore in the category then files again only what it touched, as after a fresh build.
    const afterIgnore = findings.slice(1);
    expect(GroupBuilder.following(picked, afterIgnore, documentSegments).finish()).toEqual(groupIssues(afterIgnore, documentSegments));
  });

  it("is not picked when a conflict group mixes the category with another", () => {
    const mixed = [...tab, issue("3", { category: "Terminology", inconsistentGroupKey: "src:A" })];
    const tabBuilder = new GroupBuilder(mixed, documentSegments);
    tabBuilder.finish();
    expect(GroupBuilder.ofCategory(tabBuilder, mixed.filter((i) => i.category === "Terminology"), "Terminology")).toBeNull();
  });
});
