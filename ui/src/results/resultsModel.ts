// Derived data of the results view: what each tab counts, which categories it
// lists, which segments a row list shows and how tall a row is expected to be.
// Everything here is computed once per change of its inputs, never per row.
import { getIssueOrigin, passesSeverityFilter, patternKey, severityWeight, compareNatural } from "./issues";
import { isInconsistencyCategory } from "./localCategories";
import { sourceLengthOf, targetLengthOf } from "../document/decodedSegment";
import type { IssueOrigin, QAIssue, Segment, SeverityFilter } from "./model";

export const OTHER_CATEGORY = { en: "Other", zh: "其它" };

export function engineCounts(issues: QAIssue[], filter: SeverityFilter): Record<IssueOrigin, number> {
  const counts: Record<IssueOrigin, number> = { local: 0, languagetool: 0, ai: 0 };
  for (const issue of issues) if (passesSeverityFilter(issue, filter)) counts[getIssueOrigin(issue)]++;
  return counts;
}

/** The open tab's findings that pass the severity filter, in analysis order. */
export function tabIssues(issues: QAIssue[], origin: IssueOrigin, filter: SeverityFilter): QAIssue[] {
  return issues.filter((issue) => getIssueOrigin(issue) === origin && passesSeverityFilter(issue, filter));
}

/** Findings per segment id, in list order. */
export type FindingsBySegment = ReadonlyMap<string, QAIssue[]>;

// The list each table was built from, so that the next table can be an update of it.
const builtFrom = new WeakMap<FindingsBySegment, readonly QAIssue[]>();

/**
 * The findings of each segment, in list order. Given the table of the previous list,
 * a list that only lost findings (an ignore) is answered by the previous table with the
 * touched segments changed, without going over every finding again; any other list is
 * counted afresh, and segments whose findings did not change keep their previous lists,
 * so only the rows whose findings changed are drawn again.
 */
export function findingsBySegment(issues: readonly QAIssue[], previous?: FindingsBySegment): FindingsBySegment {
  const previousIssues = previous ? builtFrom.get(previous) : undefined;
  if (previous && previousIssues === issues) return previous;
  const removed = previous && previousIssues ? removedFrom(previousIssues, issues, Math.max(64, issues.length >> 3)) : null;
  const table = previous && removed ? withFindingsRemoved(previous, removed) : countAfresh(issues, previous);
  builtFrom.set(table, issues);
  return table;
}

function countAfresh(issues: readonly QAIssue[], previous: FindingsBySegment | undefined): FindingsBySegment {
  const map = new Map<string, QAIssue[]>();
  for (const issue of issues) {
    const list = map.get(issue.segmentId);
    if (list) list.push(issue);
    else map.set(issue.segmentId, [issue]);
  }
  if (previous && previous.size > 0) {
    for (const [segmentId, list] of map) {
      const before = previous.get(segmentId);
      if (before && sameFindings(before, list)) map.set(segmentId, before);
    }
  }
  return map;
}

function sameFindings(a: QAIssue[], b: QAIssue[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * The findings of `previous` that `next` lacks, when `next` is `previous` with some
 * findings taken out and nothing else changed; null otherwise, or when more than `limit`
 * were taken out (counting afresh is then as quick).
 */
export function removedFrom<T>(previous: readonly T[], next: readonly T[], limit: number): T[] | null {
  if (next.length > previous.length || previous.length - next.length > limit) return null;
  const removed: T[] = [];
  let j = 0;
  for (let i = 0; i < previous.length; i++) {
    if (j < next.length && previous[i] === next[j]) j++;
    else removed.push(previous[i]);
  }
  return j === next.length ? removed : null;
}

// After this many updates in a row a table is copied flat, so that a look-up never
// walks a long chain of updates.
const MAX_LAYERS = 12;
const FLATTEN_AFTER_LOOKUPS = 4096;

function withFindingsRemoved(previous: FindingsBySegment, removed: QAIssue[]): FindingsBySegment {
  const gone = new Set(removed);
  const changes = new Map<string, QAIssue[] | null>();
  for (const issue of removed) {
    if (changes.has(issue.segmentId)) continue;
    const left = (previous.get(issue.segmentId) ?? []).filter((candidate) => !gone.has(candidate));
    changes.set(issue.segmentId, left.length > 0 ? left : null);
  }
  const layered = new LayeredFindings(previous, changes);
  return layered.depth > MAX_LAYERS ? layered.flattened() : layered;
}

/** Whether `next` is `previous` with only the segments an ignore touched changed. */
export function isUpdateOf(next: FindingsBySegment, previous: FindingsBySegment): boolean {
  return next instanceof LayeredFindings && next.base === previous;
}

/** For a table that `isUpdateOf` the previous one: the segments left without findings. */
export function emptiedSegments(next: FindingsBySegment): string[] {
  return next instanceof LayeredFindings ? next.emptiedSegments() : [];
}

/** A table as an earlier one with some segments' findings replaced or gone. */
class LayeredFindings implements FindingsBySegment {
  readonly size: number;
  readonly depth: number;

  constructor(
    readonly base: FindingsBySegment,
    private readonly changes: Map<string, QAIssue[] | null>,
  ) {
    let gone = 0;
    for (const list of changes.values()) if (list === null) gone++;
    this.size = base.size - gone;
    this.depth = base instanceof LayeredFindings ? base.depth + 1 : 1;
  }

  // A table asked for many segments (a filter over the whole document) or gone over
  // whole is copied flat once, so each look-up is one look-up rather than one per
  // update in the chain.
  private flat: Map<string, QAIssue[]> | null = null;
  private lookups = 0;

  get(segmentId: string): QAIssue[] | undefined {
    if (this.flat) return this.flat.get(segmentId);
    if (++this.lookups > FLATTEN_AFTER_LOOKUPS) return this.flattened().get(segmentId);
    const changed = this.changes.get(segmentId);
    if (changed !== undefined) return changed ?? undefined;
    return this.base.get(segmentId);
  }

  /** The table as one map: the nearest flat table below, copied, with the updates above it applied in turn. */
  flattened(): Map<string, QAIssue[]> {
    if (this.flat) return this.flat;
    const layers: LayeredFindings[] = [];
    let below: FindingsBySegment = this;
    while (below instanceof LayeredFindings && !below.flat) {
      layers.push(below);
      below = below.base;
    }
    const flat = new Map(below instanceof LayeredFindings ? below.flat! : below);
    for (let i = layers.length - 1; i >= 0; i--) {
      for (const [segmentId, list] of layers[i].changes) {
        if (list === null) flat.delete(segmentId);
        else flat.set(segmentId, list);
      }
    }
    this.flat = flat;
    return flat;
  }

  /** The segments that have no findings left in this table but had some in its base. */
  emptiedSegments(): string[] {
    const emptied: string[] = [];
    for (const [segmentId, list] of this.changes) if (list === null) emptied.push(segmentId);
    return emptied;
  }

  has(segmentId: string): boolean {
    return this.get(segmentId) !== undefined;
  }

  entries(): MapIterator<[string, QAIssue[]]> {
    return this.flattened().entries();
  }

  keys(): MapIterator<string> {
    return this.flattened().keys();
  }

  values(): MapIterator<QAIssue[]> {
    return this.flattened().values();
  }

  forEach(callback: (value: QAIssue[], key: string, map: ReadonlyMap<string, QAIssue[]>) => void): void {
    for (const [segmentId, list] of this.flattened()) callback(list, segmentId, this);
  }

  [Symbol.iterator](): MapIterator<[string, QAIssue[]]> {
    return this.entries();
  }
}

export interface CategoryEntry {
  category: string;
  count: number;
  severity: string;
}

/** Categories of the tab's findings, largest first, ties in order of first appearance. */
export function categoryList(issues: QAIssue[], otherLabel: string): CategoryEntry[] {
  const entries = new Map<string, CategoryEntry & { first: number }>();
  issues.forEach((issue, i) => {
    const category = issue.category || otherLabel;
    const entry = entries.get(category);
    if (!entry) {
      entries.set(category, { category, count: 1, severity: issue.severity, first: i });
    } else {
      entry.count++;
      if (severityWeight(issue.severity) > severityWeight(entry.severity)) entry.severity = issue.severity;
    }
  });
  return [...entries.values()]
    .sort((a, b) => b.count - a.count || a.first - b.first)
    .map(({ category, count, severity }) => ({ category, count, severity }));
}

export function issueCategory(issue: QAIssue, otherLabel: string): string {
  return issue.category || otherLabel;
}

export interface ShownSegmentsInput {
  segments: Segment[];
  hasAnalysis: boolean;
  findings: FindingsBySegment;
  selectedCategory: string | null;
  showOnlyIssues: boolean;
  otherLabel: string;
}

export function shownSegments(input: ShownSegmentsInput): Segment[] {
  const { segments, hasAnalysis, findings, selectedCategory, showOnlyIssues, otherLabel } = input;
  if (!hasAnalysis) return segments;
  if (selectedCategory !== null) {
    const matching = segments.filter((segment) =>
      (findings.get(segment.id) ?? []).some((issue) => issueCategory(issue, otherLabel) === selectedCategory),
    );
    if (!isInconsistencyCategory(selectedCategory)) return matching;
    return orderByConsistencyGroup(matching, findings, selectedCategory, otherLabel);
  }
  if (showOnlyIssues) return segmentsWithFindings(segments, findings);
  return segments;
}

// The last list of segments with findings per document, kept so that switching "only
// issues" on again, or an ignore while it is on, does not go over the whole document.
const withFindingsLists = new WeakMap<readonly Segment[], { findings: FindingsBySegment; shown: Segment[] }>();

function segmentsWithFindings(segments: Segment[], findings: FindingsBySegment): Segment[] {
  const last = withFindingsLists.get(segments);
  let shown: Segment[];
  if (last?.findings === findings) {
    shown = last.shown;
  } else if (last && isUpdateOf(findings, last.findings)) {
    const emptied = new Set(emptiedSegments(findings));
    shown = emptied.size === 0 ? last.shown : last.shown.filter((segment) => !emptied.has(segment.id));
  } else {
    shown = segments.filter((segment) => (findings.get(segment.id)?.length ?? 0) > 0);
  }
  withFindingsLists.set(segments, { findings, shown });
  return shown;
}

// Segments that share a consistency key stand together: groups in order of first
// appearance, members by id compared naturally.
function orderByConsistencyGroup(
  segments: Segment[],
  findings: FindingsBySegment,
  category: string,
  otherLabel: string,
): Segment[] {
  const groups = new Map<string, Segment[]>();
  for (const segment of segments) {
    const issue = (findings.get(segment.id) ?? []).find(
      (candidate) => issueCategory(candidate, otherLabel) === category && candidate.inconsistentGroupKey,
    );
    const key = issue?.inconsistentGroupKey ?? `\u0000${segment.id}`;
    const list = groups.get(key);
    if (list) list.push(segment);
    else groups.set(key, [segment]);
  }
  return [...groups.values()].flatMap((members) => [...members].sort((a, b) => compareNatural(a.id, b.id)));
}

/** Whether the grouped view has anything to cluster. */
export function canGroup(issues: QAIssue[]): boolean {
  const seen = new Set<string>();
  for (const issue of issues) {
    if (issue.inconsistentGroupKey) return true;
    const key = patternKey(issue);
    if (seen.has(key)) return true;
    seen.add(key);
  }
  return false;
}

/**
 * Row height guess used before a row has been measured. The list asks it of every row when
 * a document opens, so it reads the texts' lengths without working out texts still unread.
 */
export function estimateRowHeight(segment: Pick<Segment, "source" | "target">, findingCount: number): number {
  const longest = Math.max(sourceLengthOf(segment), targetLengthOf(segment) * 0.75);
  const textHeight = Math.max(64, Math.ceil(longest / 45) * 24 + 20);
  return findingCount > 0 ? textHeight + 36 + 48 * findingCount : textHeight;
}
