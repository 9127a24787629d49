// Clusters the open tab's findings into groups of conflicting translations and
// groups of identical findings for batch review.
import { compareNatural, highlightWord, patternKey, severityWeight, stripCategoryPrefix } from "./issues";
import { addToList, segmentIndex, segmentTables } from "./indexes";
import type { QAIssue, Segment } from "./model";
import { removedFrom } from "./resultsModel";
import { ITEMS_PER_CHECK } from "./slicedWork";

export interface GroupItem {
  segment: Segment;
  issue: QAIssue;
}

export interface InconsistencyGroup {
  groupType: "inconsistency";
  groupKey: string;
  category: string;
  sharedText: string;
  type: "target" | "source";
  items: GroupItem[];
}

export interface PatternGroup {
  groupType: "pattern";
  groupKey: string;
  category: string;
  message: string;
  highlightWord?: string;
  severity: string;
  suggestion?: string;
  candidates?: string[];
  items: GroupItem[];
}

export type IssueGroup = InconsistencyGroup | PatternGroup;

/**
 * `issues` are the open tab's colour-grouped findings that pass the severity filter
 * and the category selection; only findings of the given visible segments count.
 */
export function groupIssues(issues: QAIssue[], segments: Segment[]): IssueGroup[] {
  return new GroupBuilder(issues, segments).finish();
}

/**
 * A group being built: its members so far, every finding filed under its key in list
 * order, and where each of those stood in the list the first builder was given (a later
 * list only lacks findings of it, so these places keep the findings' order).
 */
type Building<T> = T & { members: Set<string>; filed: QAIssue[]; filedAt: number[] };

/** A list that only lost findings since the last one: what it lost; null for any other change. */
function findingsTakenOut(before: readonly QAIssue[], after: readonly QAIssue[]): QAIssue[] | null {
  return removedFrom(before, after, Math.max(64, after.length >> 3));
}

/**
 * Builds the groups of `groupIssues` a slice of findings at a time, so that the view can
 * prepare them between frames before the user asks for them; `finish` files whatever is
 * left and gives the groups.
 */
export class GroupBuilder {
  readonly issues: QAIssue[];
  readonly segments: Segment[];
  private next = 0;
  private segmentById: Map<string, Segment> | null = null;
  private inconsistency = new Map<string, Building<InconsistencyGroup>>();
  private patterns = new Map<string, Building<PatternGroup>>();
  private groups: IssueGroup[] | null = null;
  /** The builder of the list this one's is with findings taken out, while that one still files. */
  private waitingFor: GroupBuilder | null = null;
  /** Groups of two or more members whose members are still to be put in order, once every finding is filed. */
  private unordered: Building<PatternGroup>[] | null = null;

  constructor(issues: QAIssue[], segments: Segment[]) {
    this.issues = issues;
    this.segments = segments;
  }

  /**
   * The builder for `issues`. When `previous` has filed every finding of a list that
   * `issues` is with some findings taken out (an ignore), only the groups those findings
   * belonged to are filed again; the others are taken over as they are.
   */
  static following(previous: GroupBuilder | null, issues: QAIssue[], segments: Segment[]): GroupBuilder {
    const next = new GroupBuilder(issues, segments);
    // A builder still filing a list that this one is with findings taken out (ignores in
    // quick succession after a run) is finished first and then followed, rather than
    // starting over from the first finding on each ignore.
    if (previous && previous.segments === segments && !previous.filedAll && findingsTakenOut(previous.issues, issues)) {
      next.waitingFor = previous;
      return next;
    }
    const removed =
      previous && previous.segments === segments && previous.filedAll
        ? findingsTakenOut(previous.issues, issues)
        : null;
    if (!previous || !removed) return next;
    const segmentById = previous.segmentById!;
    next.segmentById = segmentById;
    next.next = issues.length;
    // Copied whole (one native copy each); the touched groups then lose the findings taken out.
    next.inconsistency = new Map(previous.inconsistency);
    next.patterns = new Map(previous.patterns);
    const touched = { conflicts: new Map<string, QAIssue[]>(), patterns: new Map<string, QAIssue[]>() };
    for (const issue of removed) {
      const conflict = Boolean(issue.inconsistentGroupKey);
      addToList(conflict ? touched.conflicts : touched.patterns, issue.inconsistentGroupKey || patternKey(issue), issue);
    }
    for (const [table, byKey] of [
      [next.inconsistency, touched.conflicts],
      [next.patterns, touched.patterns],
    ] as [Map<string, Building<IssueGroup>>, Map<string, QAIssue[]>][]) {
      for (const [key, taken] of byKey) {
        const group = table.get(key);
        if (!group) continue;
        const left = withoutFindings(group, taken);
        if (left) table.set(key, left);
        else table.delete(key);
      }
    }
    return next;
  }

  /**
   * The builder for `issues`, the findings of `previous`'s list whose category is
   * `category`, made of `previous`'s groups of that category (a group holds findings of
   * one category, so those are the groups the category's findings make); null when a
   * group of `previous` mixes that category with others.
   */
  static ofCategory(previous: GroupBuilder, issues: QAIssue[], category: string): GroupBuilder | null {
    previous.step(0);
    previous.step(previous.issues.length);
    const next = new GroupBuilder(issues, previous.segments);
    next.segmentById = previous.segmentById;
    next.next = issues.length;
    const takeOver = <T extends Building<IssueGroup>>(from: Map<string, T>, to: Map<string, T>): boolean => {
      for (const [key, group] of from) {
        let inCategory = 0;
        for (const issue of group.filed) if (issue.category === category) inCategory++;
        if (inCategory === 0) continue;
        if (inCategory !== group.filed.length) return false;
        to.set(key, group);
      }
      return true;
    };
    if (!takeOver(previous.inconsistency, next.inconsistency) || !takeOver(previous.patterns, next.patterns)) return null;
    return next;
  }

  get done(): boolean {
    return this.groups !== null;
  }

  /**
   * Files up to `count` more findings (the first step only indexes the segments);
   * true while findings are left to file.
   */
  /** Whether every finding of the list has been filed. */
  private get filedAll(): boolean {
    return this.waitingFor === null && this.segmentById !== null && this.next === this.issues.length;
  }

  /** Takes over the groups of the builder this one waits for, once that one has filed every finding. */
  private followWaited(): void {
    const previous = this.waitingFor!;
    previous.step(0);
    previous.step(previous.issues.length);
    this.waitingFor = null;
    const followed = GroupBuilder.following(previous, this.issues, this.segments);
    this.segmentById = followed.segmentById;
    this.next = followed.next;
    this.inconsistency = followed.inconsistency;
    this.patterns = followed.patterns;
  }

  step(count: number): boolean {
    if (this.groups) return false;
    if (this.waitingFor) {
      if (this.waitingFor.step(count)) return true;
      this.followWaited();
      return this.next < this.issues.length;
    }
    if (!this.segmentById) {
      this.segmentById = segmentIndex(this.segments);
      return true;
    }
    const end = Math.min(this.issues.length, this.next + count);
    for (; this.next < end; this.next++) this.file(this.issues[this.next], this.segmentById, this.next);
    return this.next < this.issues.length;
  }

  /**
   * Prepares the groups until `end` (a `performance.now()` time) has passed: indexes the
   * segments, files the findings, then puts each group's members in order, so that
   * `finish` has little left to do; true while work is left.
   */
  prepare(end: number): boolean {
    if (this.groups) return false;
    if (this.waitingFor) {
      if (this.waitingFor.prepareFiling(end)) return true;
      this.followWaited();
      if (performance.now() >= end) return true;
    }
    if (!this.segmentById && segmentTables.buildAhead(this.segments, end)) return true;
    while (this.step(ITEMS_PER_CHECK)) if (performance.now() >= end) return true;
    this.unordered ??= [...this.patterns.values()].filter((group) => group.items.length >= 2);
    while (this.unordered.length > 0) {
      finished(this.unordered.pop()!);
      if (performance.now() >= end) return this.unordered.length > 0;
    }
    return false;
  }

  /** Files findings until `end` has passed, without putting the groups' members in order; true while unfinished. */
  private prepareFiling(end: number): boolean {
    if (this.waitingFor) {
      if (this.waitingFor.prepareFiling(end)) return true;
      this.followWaited();
      if (performance.now() >= end) return true;
    }
    if (!this.segmentById && segmentTables.buildAhead(this.segments, end)) return true;
    while (this.step(ITEMS_PER_CHECK)) if (performance.now() >= end) return true;
    return false;
  }

  finish(): IssueGroup[] {
    if (this.groups) return this.groups;
    if (this.waitingFor) this.followWaited();
    this.step(0);
    this.step(this.issues.length);
    this.groups = this.collect();
    this.unordered = null;
    return this.groups;
  }

  private file(issue: QAIssue, segmentById: Map<string, Segment>, at: number): void {
    const segment = segmentById.get(issue.segmentId);
    if (!segment) return;
    if (issue.inconsistentGroupKey) {
      const key = issue.inconsistentGroupKey;
      let group = this.inconsistency.get(key);
      if (!group) {
        group = {
          groupType: "inconsistency",
          groupKey: key,
          category: issue.category,
          sharedText: key.slice(4),
          type: key.startsWith("tgt:") ? "target" : "source",
          items: [],
          members: new Set(),
          filed: [],
          filedAt: [],
        };
        this.inconsistency.set(key, group);
      }
      group.filed.push(issue);
      group.filedAt.push(at);
      if (!group.members.has(segment.id)) {
        group.members.add(segment.id);
        group.items.push({ segment, issue });
      }
      return;
    }
    const key = patternKey(issue);
    let group = this.patterns.get(key);
    if (!group) {
      group = {
        groupType: "pattern",
        groupKey: key,
        category: issue.category,
        message: stripCategoryPrefix(issue.message, issue.category),
        highlightWord: highlightWord(issue),
        severity: issue.severity,
        suggestion: issue.suggestion,
        candidates: issue.candidates,
        items: [],
        members: new Set(),
        filed: [],
        filedAt: [],
      };
      this.patterns.set(key, group);
    } else {
      if (severityWeight(issue.severity) > severityWeight(group.severity)) group.severity = issue.severity;
      if (!group.candidates?.length && issue.candidates?.length) {
        group.candidates = issue.candidates;
        group.suggestion = issue.suggestion;
      }
    }
    group.filed.push(issue);
    group.filedAt.push(at);
    if (!group.members.has(segment.id)) {
      group.members.add(segment.id);
      group.items.push({ segment, issue });
    }
  }

  private collect(): IssueGroup[] {
    // Groups in order of their first finding; identical findings by severity and size first.
    const inOrder = <T extends Building<IssueGroup>>(groups: Iterable<T>) =>
      [...groups].filter((group) => group.items.length >= 2).sort((a, b) => a.filedAt[0] - b.filedAt[0]);
    const inconsistencyGroups = inOrder(this.inconsistency.values()).map((group) => finished(group));
    const patternGroups = inOrder(this.patterns.values())
      .sort((a, b) => severityWeight(b.severity) - severityWeight(a.severity) || b.items.length - a.items.length)
      .map((group) => finished(group));
    return [...inconsistencyGroups, ...patternGroups];
  }
}

/**
 * A group without the findings `taken` (filed in it), as filing its other findings afresh
 * gives it (a new object); null when none are left. A group of identical findings can hold
 * tens of thousands: an ignore takes a few out of it with array copies and scans instead of
 * filing the rest again one by one. Members are only consulted while a list is filed, which
 * is over for a group taken over, so the set is passed on as it is.
 */
function withoutFindings(group: Building<IssueGroup>, taken: QAIssue[]): Building<IssueGroup> | null {
  const filed = group.filed.slice();
  const filedAt = group.filedAt.slice();
  for (const issue of taken) {
    const at = filed.indexOf(issue);
    if (at === -1) continue;
    filed.splice(at, 1);
    filedAt.splice(at, 1);
  }
  if (filed.length === 0) return null;
  if (filed.length === group.filed.length) return group;
  // Each segment's item is its first finding still filed; a segment with none left goes.
  // A conflict group keeps its items in the order their segments were first filed.
  let items = group.items;
  const segments = new Set(taken.map((issue) => issue.segmentId));
  for (const segmentId of segments) {
    const at = items.findIndex((item) => item.segment.id === segmentId);
    if (at === -1) continue;
    const first = filed.find((issue) => issue.segmentId === segmentId);
    if (first === items[at].issue) continue;
    if (items === group.items) items = items.slice();
    if (first) items[at] = { segment: items[at].segment, issue: first };
    else items.splice(at, 1);
  }
  if (group.groupType === "inconsistency" && items !== group.items) {
    const order = new Map<string, number>();
    filed.forEach((issue, i) => {
      if (!order.has(issue.segmentId)) order.set(issue.segmentId, i);
    });
    items.sort((a, b) => order.get(a.segment.id)! - order.get(b.segment.id)!);
  }
  const first = filed[0];
  if (group.groupType === "inconsistency") return { ...group, category: first.category, items, filed, filedAt };
  // What the first finding brings, then the most severe and the first candidates, as filing does.
  let severity = first.severity;
  let candidates = first.candidates;
  let suggestion = first.suggestion;
  for (let i = 1; i < filed.length; i++) {
    const issue = filed[i];
    if (severityWeight(issue.severity) > severityWeight(severity)) severity = issue.severity;
    if (!candidates?.length && issue.candidates?.length) {
      candidates = issue.candidates;
      suggestion = issue.suggestion;
    }
  }
  return {
    ...group,
    category: first.category,
    message: stripCategoryPrefix(first.message, first.category),
    highlightWord: highlightWord(first),
    severity,
    suggestion,
    candidates,
    items,
    filed,
    filedAt,
  };
}

// A group taken over by a later builder is the same object there, so the view's card
// for it is not drawn again.
const finishedGroups = new WeakMap<Building<IssueGroup>, IssueGroup>();

function finished(group: Building<IssueGroup>): IssueGroup {
  let plain = finishedGroups.get(group);
  if (!plain) {
    const { members: _members, filed: _filed, filedAt: _filedAt, ...rest } = group;
    plain = rest as IssueGroup;
    if (plain.groupType === "pattern") sortByDisplayId(plain.items);
    finishedGroups.set(group, plain);
  }
  return plain;
}

const PLAIN_NUMBER = /^(?:0|[1-9][0-9]*)$/;

/** Orders a group's members as people count their ids; plain numbers are read once. */
function sortByDisplayId(items: GroupItem[]): void {
  const numbers = items.map((item) => (PLAIN_NUMBER.test(item.segment.displayId) ? Number(item.segment.displayId) : NaN));
  if (numbers.every((n) => Number.isSafeInteger(n))) {
    // Findings come in document order, so the members are mostly in order already.
    let ordered = true;
    for (let i = 1; i < numbers.length && ordered; i++) ordered = numbers[i - 1] <= numbers[i];
    if (ordered) return;
    const order = items.map((_, i) => i).sort((a, b) => numbers[a] - numbers[b] || a - b);
    const sorted = order.map((i) => items[i]);
    for (let i = 0; i < items.length; i++) items[i] = sorted[i];
    return;
  }
  items.sort((a, b) => compareNatural(a.segment.displayId, b.segment.displayId));
}

/**
 * How many groups `groupIssues` would make of the same findings, without building them:
 * the view shows the count beside its switch after every change, the groups only when
 * the grouped view is open.
 */
export function countGroups(issues: readonly QAIssue[], segments: readonly Segment[]): number {
  const segmentById = segmentIndex(segments);
  // Per group key: the first member's segment id, or true once a second segment joined.
  // Conflict and pattern keys are kept apart, as `groupIssues` keeps them; the keys are
  // the findings' own cached strings, never new ones, so a look-up does not hash anew.
  const conflicts = new Map<string, string | true>();
  const patterns = new Map<string, string | true>();
  let count = 0;
  for (const issue of issues) {
    if (!segmentById.has(issue.segmentId)) continue;
    const members = issue.inconsistentGroupKey ? conflicts : patterns;
    const key = issue.inconsistentGroupKey || patternKey(issue);
    const seen = members.get(key);
    if (seen === undefined) {
      members.set(key, issue.segmentId);
    } else if (seen !== true && seen !== issue.segmentId) {
      members.set(key, true);
      count++;
    }
  }
  return count;
}

/**
 * Per group key, the segments with findings under it: a segment id while one finding
 * of one segment is filed, then each segment's number of findings.
 */
type Members = string | Map<string, number>;

/** A list's groups counted with their members, so that an ignore can take findings out. */
interface Tally {
  conflicts: Map<string, Members>;
  patterns: Map<string, Members>;
  count: number;
  /** The next finding of the list to count; the list's length once every one is. */
  next: number;
}

/**
 * `countGroups` for lists that change, counted between frames (`countAhead`) so that a
 * new list is drawn without waiting for its count: the switch shows the last figure
 * until then. A list with some findings taken out of the last one counted (an ignore)
 * is counted at once by taking those findings out of that count, whose members then
 * belong to the new list; a list counted before for the same document (a severity set
 * again, a category chosen again) keeps its figure.
 */
export class GroupCounter {
  /** Per document, the tally of each list being counted or counted, for as long as both live. */
  private readonly tallies = new WeakMap<readonly Segment[], WeakMap<readonly QAIssue[], Tally>>();
  /** Per document, the figure of each list counted, also once its members went to a later list. */
  private readonly counts = new WeakMap<readonly Segment[], WeakMap<readonly QAIssue[], number>>();
  /** The last list counted in full with its members. */
  private last: { issues: readonly QAIssue[]; segments: readonly Segment[]; tally: Tally } | null = null;

  /** The count of `issues`, counted now when it is not known. */
  countOf(issues: readonly QAIssue[], segments: readonly Segment[]): number {
    const known = this.ready(issues, segments);
    if (known !== undefined) return known;
    this.countAhead(issues, segments, Infinity);
    return this.ready(issues, segments)!;
  }

  /** The count of `issues` when it is known or follows from the last list by an ignore; undefined otherwise. */
  ready(issues: readonly QAIssue[], segments: readonly Segment[]): number | undefined {
    const counted = this.counts.get(segments)?.get(issues);
    const tally = this.tallies.get(segments)?.get(issues);
    if (tally && tally.next === issues.length) this.last = { issues, segments, tally };
    if (counted !== undefined) return counted;
    const last = this.last;
    if (!last || last.segments !== segments || last.issues === issues) return undefined;
    const removed = findingsTakenOut(last.issues, issues);
    if (!removed) return undefined;
    const segmentById = segmentIndex(segments);
    for (const issue of removed) {
      if (!segmentById.has(issue.segmentId)) continue;
      const members = issue.inconsistentGroupKey ? last.tally.conflicts : last.tally.patterns;
      if (takeOut(members, issue.inconsistentGroupKey || patternKey(issue), issue.segmentId)) last.tally.count--;
    }
    // The members now count the new list: the earlier list keeps only its figure.
    const tallies = this.talliesOf(segments);
    tallies.delete(last.issues);
    tallies.set(issues, last.tally);
    this.countsOf(segments).set(issues, last.tally.count);
    this.last = { issues, segments, tally: last.tally };
    return last.tally.count;
  }

  /** Counts `issues` until `end` (a `performance.now()` time) has passed; true while unfinished. */
  countAhead(issues: readonly QAIssue[], segments: readonly Segment[], end: number): boolean {
    if (this.ready(issues, segments) !== undefined) return false;
    if (segmentTables.buildAhead(segments, end)) return true;
    const segmentById = segmentIndex(segments);
    const tallies = this.talliesOf(segments);
    let tally = tallies.get(issues);
    if (!tally) tallies.set(issues, (tally = { conflicts: new Map(), patterns: new Map(), count: 0, next: 0 }));
    while (tally.next < issues.length) {
      const stop = end === Infinity ? issues.length : Math.min(issues.length, tally.next + ITEMS_PER_CHECK);
      for (let i = tally.next; i < stop; i++) {
        const issue = issues[i];
        if (!segmentById.has(issue.segmentId)) continue;
        const members = issue.inconsistentGroupKey ? tally.conflicts : tally.patterns;
        if (add(members, issue.inconsistentGroupKey || patternKey(issue), issue.segmentId)) tally.count++;
      }
      tally.next = stop;
      if (tally.next < issues.length && performance.now() >= end) return true;
    }
    this.countsOf(segments).set(issues, tally.count);
    this.last = { issues, segments, tally };
    return false;
  }

  /** Lets the last list go (a cleared document's findings are not kept here); the count of no findings. */
  forget(): number {
    this.last = null;
    return 0;
  }

  private talliesOf(segments: readonly Segment[]): WeakMap<readonly QAIssue[], Tally> {
    let tallies = this.tallies.get(segments);
    if (!tallies) this.tallies.set(segments, (tallies = new WeakMap()));
    return tallies;
  }

  private countsOf(segments: readonly Segment[]): WeakMap<readonly QAIssue[], number> {
    let counts = this.counts.get(segments);
    if (!counts) this.counts.set(segments, (counts = new WeakMap()));
    return counts;
  }
}

/** Files a finding of `segmentId` under `key`; true when the key has just reached a second segment. */
function add(members: Map<string, Members>, key: string, segmentId: string): boolean {
  const seen = members.get(key);
  if (seen === undefined) {
    members.set(key, segmentId);
    return false;
  }
  const bySegment = typeof seen === "string" ? new Map([[seen, 1]]) : seen;
  if (bySegment !== seen) members.set(key, bySegment);
  const before = bySegment.size;
  bySegment.set(segmentId, (bySegment.get(segmentId) ?? 0) + 1);
  return before === 1 && bySegment.size === 2;
}

/** Takes a finding of `segmentId` out from under `key`; true when the key has just dropped to one segment. */
function takeOut(members: Map<string, Members>, key: string, segmentId: string): boolean {
  const seen = members.get(key);
  if (seen === undefined) return false;
  if (typeof seen === "string") {
    if (seen === segmentId) members.delete(key);
    return false;
  }
  const findings = seen.get(segmentId);
  if (findings === undefined) return false;
  if (findings > 1) {
    seen.set(segmentId, findings - 1);
    return false;
  }
  seen.delete(segmentId);
  if (seen.size === 0) members.delete(key);
  return seen.size === 1;
}

export function groupedSegmentIds(groups: IssueGroup[]): Set<string> {
  const ids = new Set<string>();
  for (const group of groups) for (const item of group.items) ids.add(item.segment.id);
  return ids;
}
