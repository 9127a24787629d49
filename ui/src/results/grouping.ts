// Clusters the open tab's findings into groups of conflicting translations and
// groups of identical findings for batch review.
import { compareNatural, highlightWord, patternKey, severityWeight, stripCategoryPrefix } from "./issues";
import { segmentIndex, segmentTables } from "./indexes";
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
  private readonly inconsistency = new Map<string, Building<InconsistencyGroup>>();
  private readonly patterns = new Map<string, Building<PatternGroup>>();
  private groups: IssueGroup[] | null = null;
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
    const removed =
      previous && previous.segments === segments && previous.segmentById && previous.next === previous.issues.length
        ? findingsTakenOut(previous.issues, issues)
        : null;
    if (!previous || !removed) return next;
    const segmentById = previous.segmentById!;
    next.segmentById = segmentById;
    next.next = issues.length;
    for (const [key, group] of previous.inconsistency) next.inconsistency.set(key, group);
    for (const [key, group] of previous.patterns) next.patterns.set(key, group);
    const gone = new Set(removed);
    const refiled = { conflicts: new Set<string>(), patterns: new Set<string>() };
    for (const issue of removed) {
      const conflict = Boolean(issue.inconsistentGroupKey);
      const key = issue.inconsistentGroupKey || patternKey(issue);
      const done = conflict ? refiled.conflicts : refiled.patterns;
      if (done.has(key)) continue;
      done.add(key);
      const table: Map<string, Building<IssueGroup>> = conflict ? next.inconsistency : next.patterns;
      const group = table.get(key);
      if (!group) continue;
      table.delete(key);
      group.filed.forEach((kept, i) => {
        if (!gone.has(kept)) next.file(kept, segmentById, group.filedAt[i]);
      });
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
  step(count: number): boolean {
    if (this.groups) return false;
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
    if (!this.segmentById && segmentTables.buildAhead(this.segments, end)) return true;
    while (this.step(ITEMS_PER_CHECK)) if (performance.now() >= end) return true;
    this.unordered ??= [...this.patterns.values()].filter((group) => group.items.length >= 2);
    while (this.unordered.length > 0) {
      finished(this.unordered.pop()!);
      if (performance.now() >= end) return this.unordered.length > 0;
    }
    return false;
  }

  finish(): IssueGroup[] {
    if (this.groups) return this.groups;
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

/**
 * `countGroups` for a list that changes: a list with some findings taken out of the
 * last one (an ignore) is counted by taking those findings out of the last count. The
 * first count is the plain one; each key's members are gathered at the first ignore.
 */
export class GroupCounter {
  private issues: readonly QAIssue[] | null = null;
  private segments: readonly Segment[] | null = null;
  private members: { conflicts: Map<string, Members>; patterns: Map<string, Members> } | null = null;
  private count = 0;
  /** Per document, the counts of the lists counted afresh, for as long as both live. */
  private readonly counted = new WeakMap<readonly Segment[], WeakMap<readonly QAIssue[], number>>();

  countOf(issues: readonly QAIssue[], segments: readonly Segment[]): number {
    if (issues === this.issues && segments === this.segments) return this.count;
    const removed = this.issues && segments === this.segments ? findingsTakenOut(this.issues, issues) : null;
    if (!removed) {
      this.members = null;
      // A list counted before for the same document (a category chosen again) is not counted again.
      let counts = this.counted.get(segments);
      if (!counts) this.counted.set(segments, (counts = new WeakMap()));
      const earlier = counts.get(issues);
      this.count = earlier ?? countGroups(issues, segments);
      counts.set(issues, this.count);
    } else {
      const segmentById = segmentIndex(segments);
      this.members ??= this.gather(this.issues!, segmentById);
      for (const issue of removed) {
        if (!segmentById.has(issue.segmentId)) continue;
        const members = issue.inconsistentGroupKey ? this.members.conflicts : this.members.patterns;
        this.takeOut(members, issue.inconsistentGroupKey || patternKey(issue), issue.segmentId);
      }
    }
    this.issues = issues;
    this.segments = segments;
    return this.count;
  }

  private gather(issues: readonly QAIssue[], segmentById: Map<string, Segment>) {
    const gathered = { conflicts: new Map<string, Members>(), patterns: new Map<string, Members>() };
    for (const issue of issues) {
      if (!segmentById.has(issue.segmentId)) continue;
      const members = issue.inconsistentGroupKey ? gathered.conflicts : gathered.patterns;
      add(members, issue.inconsistentGroupKey || patternKey(issue), issue.segmentId);
    }
    return gathered;
  }

  /** Lets the last list go (a cleared document's findings are not kept here); the count of no findings. */
  forget(): number {
    this.issues = null;
    this.segments = null;
    this.members = null;
    this.count = 0;
    return 0;
  }

  private takeOut(members: Map<string, Members>, key: string, segmentId: string): void {
    const seen = members.get(key);
    if (seen === undefined) return;
    if (typeof seen === "string") {
      if (seen === segmentId) members.delete(key);
      return;
    }
    const findings = seen.get(segmentId);
    if (findings === undefined) return;
    if (findings > 1) {
      seen.set(segmentId, findings - 1);
      return;
    }
    seen.delete(segmentId);
    if (seen.size === 1) this.count--;
    if (seen.size === 0) members.delete(key);
  }
}

function add(members: Map<string, Members>, key: string, segmentId: string): void {
  const seen = members.get(key);
  if (seen === undefined) {
    members.set(key, segmentId);
    return;
  }
  const bySegment = typeof seen === "string" ? new Map([[seen, 1]]) : seen;
  if (bySegment !== seen) members.set(key, bySegment);
  bySegment.set(segmentId, (bySegment.get(segmentId) ?? 0) + 1);
}

export function groupedSegmentIds(groups: IssueGroup[]): Set<string> {
  const ids = new Set<string>();
  for (const group of groups) for (const item of group.items) ids.add(item.segment.id);
  return ids;
}
