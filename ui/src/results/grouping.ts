// Clusters the open tab's findings into groups of conflicting translations and
// groups of identical findings for batch review.
import { compareNatural, highlightWord, patternKey, severityWeight, stripCategoryPrefix } from "./issues";
import { segmentIndex } from "./indexes";
import type { QAIssue, Segment } from "./model";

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

type Building<T> = T & { members: Set<string> };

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

  constructor(issues: QAIssue[], segments: Segment[]) {
    this.issues = issues;
    this.segments = segments;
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
    for (; this.next < end; this.next++) this.file(this.issues[this.next], this.segmentById);
    return this.next < this.issues.length;
  }

  finish(): IssueGroup[] {
    if (this.groups) return this.groups;
    this.step(0);
    this.step(this.issues.length);
    this.groups = this.collect();
    return this.groups;
  }

  private file(issue: QAIssue, segmentById: Map<string, Segment>): void {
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
        };
        this.inconsistency.set(key, group);
      }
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
      };
      this.patterns.set(key, group);
    } else {
      if (severityWeight(issue.severity) > severityWeight(group.severity)) group.severity = issue.severity;
      if (!group.candidates?.length && issue.candidates?.length) {
        group.candidates = issue.candidates;
        group.suggestion = issue.suggestion;
      }
    }
    if (!group.members.has(segment.id)) {
      group.members.add(segment.id);
      group.items.push({ segment, issue });
    }
  }

  private collect(): IssueGroup[] {
    const strip = <T extends { members: Set<string> }>({ members: _members, ...rest }: T) => rest;
    const inconsistencyGroups: IssueGroup[] = [...this.inconsistency.values()]
      .filter((group) => group.items.length >= 2)
      .map((group) => strip(group) as InconsistencyGroup);
    const patternGroups = [...this.patterns.values()]
      .filter((group) => group.items.length >= 2)
      .map((group) => {
        const plain = strip(group) as PatternGroup;
        sortByDisplayId(plain.items);
        return plain;
      })
      .sort((a, b) => severityWeight(b.severity) - severityWeight(a.severity) || b.items.length - a.items.length);
    return [...inconsistencyGroups, ...patternGroups];
  }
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
export function countGroups(issues: QAIssue[], segments: Segment[]): number {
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

export function groupedSegmentIds(groups: IssueGroup[]): Set<string> {
  const ids = new Set<string>();
  for (const group of groups) for (const item of group.items) ids.add(item.segment.id);
  return ids;
}
