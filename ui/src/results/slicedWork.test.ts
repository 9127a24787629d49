// Work prepared between frames: each slice stops once its time is up, and what is built
// a slice at a time (or finished at once half-way) is what building it in one go gives.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { groupIssues, GroupBuilder } from "./grouping";
import { getIssueKey } from "./issueKey";
import { ListTables } from "./indexes";
import type { QAIssue } from "./model";
import { ITEMS_PER_CHECK, runInSlices, SLICE_MS } from "./slicedWork";
import { segment } from "./testFixtures";

// A clock that moves 1 ms each time it is read: a slice sees its time run out after a
// known number of looks, as on a slow machine.
let clock = 0;
beforeEach(() => {
  clock = 0;
  vi.spyOn(performance, "now").mockImplementation(() => clock++);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

// 700 findings over 300 segments: some segments with two findings, members of the same
// pattern out of display-id order, a few findings of segments outside the list.
const segments = Array.from({ length: 300 }, (_, i) => segment(String(i + 1)));
const findings: QAIssue[] = Array.from({ length: 700 }, (_, k) => ({
  segmentId: k % 97 === 0 ? "gone" : String(((k * 37) % 300) + 1),
  origin: "local",
  severity: ["critical", "major", "minor"][k % 3],
  category: "Possibly Untranslated",
  message: `Check 【w${k % 11}】`,
  targetHighlight: `w${k % 11}`,
}));

describe("tables built ahead", () => {
  const byKey = () =>
    new ListTables<QAIssue, Map<string, QAIssue[]>>(
      () => new Map(),
      (table, issue) => void table.set(getIssueKey(issue), [...(table.get(getIssueKey(issue)) ?? []), issue]),
    );
  const whole = new Map<string, QAIssue[]>();
  for (const issue of findings) whole.set(getIssueKey(issue), [...(whole.get(getIssueKey(issue)) ?? []), issue]);

  it("stops a slice once its time is up and gives the whole table once every slice ran", () => {
    const tables = byKey();
    let slices = 0;
    while (tables.buildAhead(findings, performance.now())) slices++;
    // One look at the clock per run of items: the deadline was passed at the first look.
    expect(slices).toBe(Math.ceil(findings.length / ITEMS_PER_CHECK) - 1);
    expect(tables.of(findings)).toEqual(whole);
    expect(tables.buildAhead(findings, Infinity)).toBe(false);
  });

  it("finishes a table asked for half-way without filing an item twice, and keeps tables per list", () => {
    const tables = byKey();
    expect(tables.buildAhead(findings, performance.now())).toBe(true);
    expect(tables.of(findings)).toEqual(whole);
    const other = findings.slice(0, 10);
    expect(tables.of(other)).not.toBe(tables.of(findings));
    expect([...tables.of(other).values()].flat()).toEqual(other);
  });
});

describe("groups prepared between frames", () => {
  it("gives the groups a build in one go gives, prepared a little at a time or finished half-way", () => {
    const expected = groupIssues(findings, segments);
    expect(expected.length).toBeGreaterThan(5);
    const prepared = new GroupBuilder(findings, segments);
    let slices = 0;
    while (prepared.prepare(performance.now())) slices++;
    expect(slices).toBeGreaterThan(findings.length / ITEMS_PER_CHECK);
    expect(prepared.finish()).toEqual(expected);

    const halfWay = new GroupBuilder(findings, segments);
    for (let i = 0; i < 4; i++) halfWay.prepare(performance.now());
    expect(halfWay.finish()).toEqual(expected);
    expect(halfWay.prepare(Infinity)).toBe(false);
  });
});

describe("runInSlices", () => {
  it("hands the main thread back when a slice's time is up, goes on in the next one and stops when cancelled", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const sliceOf: number[] = [];
    let slice = 0;
    let lastEnd = -1;
    const cancel = runInSlices((end) => {
      if (end !== lastEnd) slice++;
      lastEnd = end;
      sliceOf.push(slice);
      // (Bounded, so that a slice that never stops fails rather than hangs.)
      return sliceOf.length < 1000;
    });
    expect(sliceOf).toEqual([]);
    vi.advanceTimersToNextTimer();
    // The clock moves 1 ms per look: a slice runs SLICE_MS steps.
    expect(sliceOf).toEqual(Array(SLICE_MS).fill(1));
    vi.advanceTimersToNextTimer();
    expect(sliceOf.length).toBe(2 * SLICE_MS);
    cancel();
    vi.runAllTimers();
    expect(sliceOf.length).toBe(2 * SLICE_MS);
  });

  it("shares one slice among all the work waiting, in turn", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const ran: string[] = [];
    const cancels = ["a", "b", "c"].map((name) => runInSlices(() => (ran.push(name), true)));
    vi.advanceTimersToNextTimer();
    // One slice's steps in all, not one slice for each.
    expect(ran).toEqual(Array(SLICE_MS).fill("a"));
    vi.advanceTimersToNextTimer();
    vi.advanceTimersToNextTimer();
    expect(ran.slice(SLICE_MS)).toEqual([...Array(SLICE_MS).fill("b"), ...Array(SLICE_MS).fill("c")]);
    // A piece of work done goes; a cancelled one too.
    cancels[0]();
    vi.advanceTimersToNextTimer();
    expect(ran.slice(3 * SLICE_MS)).toEqual(Array(SLICE_MS).fill("b"));
    cancels[1]();
    cancels[2]();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("ends when the work is done", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    let left = 3;
    runInSlices(() => --left > 0);
    vi.runAllTimers();
    expect(left).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
