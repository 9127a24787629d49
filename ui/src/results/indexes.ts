// Look-up tables over the document's segments and the analysis' findings. The lists
// change only with the document or a run, while filters and the ignore store ask on
// every key press: each table is built once per list (lists are never changed in place).
// A table can also be built ahead, a slice at a time between frames (`buildAhead`); one
// asked for before that is done is finished at once.
import { getIssueKey, segmentIdOfKey } from "./issueKey";
import type { QAIssue, Segment } from "./model";
import { ITEMS_PER_CHECK } from "./slicedWork";

/** One kind of table, kept per list for as long as the list lives. */
export class ListTables<T, V> {
  private readonly done = new WeakMap<readonly T[], V>();
  private readonly started = new WeakMap<readonly T[], { table: V; next: number }>();
  private readonly empty: () => V;
  private readonly add: (table: V, item: T) => void;

  constructor(empty: () => V, add: (table: V, item: T) => void) {
    this.empty = empty;
    this.add = add;
  }

  /** The list's table (the rest of it built now when it was being built ahead). */
  of(list: readonly T[]): V {
    const table = this.done.get(list);
    if (table) return table;
    this.buildAhead(list, Infinity);
    return this.done.get(list)!;
  }

  /** The list's table when it has been built, without building any of it now. */
  ready(list: readonly T[]): V | undefined {
    return this.done.get(list);
  }

  /** Builds the list's table until `end` (a `performance.now()` time) has passed; true while it is unfinished. */
  buildAhead(list: readonly T[], end: number): boolean {
    if (this.done.has(list)) return false;
    let building = this.started.get(list);
    if (!building) this.started.set(list, (building = { table: this.empty(), next: 0 }));
    const { table } = building;
    while (building.next < list.length) {
      const stop = end === Infinity ? list.length : Math.min(list.length, building.next + ITEMS_PER_CHECK);
      for (let i = building.next; i < stop; i++) this.add(table, list[i]);
      building.next = stop;
      if (building.next < list.length && performance.now() >= end) return true;
    }
    this.started.delete(list);
    this.done.set(list, table);
    return false;
  }
}

/** Segments by id. */
export const segmentTables = new ListTables<Segment, Map<string, Segment>>(
  () => new Map(),
  (table, segment) => void table.set(segment.id, segment),
);

/** Each segment's findings, in list order. */
export const bySegmentTables = new ListTables<QAIssue, Map<string, QAIssue[]>>(() => new Map(), addBySegment);

/** Segment by id. */
export function segmentIndex(segments: readonly Segment[]): Map<string, Segment> {
  return segmentTables.of(segments);
}

/** Adds `item` to the list kept under `key` in a table of lists. */
export function addToList<T>(table: Map<string, T[]>, key: string, item: T): void {
  const list = table.get(key);
  if (list) list.push(item);
  else table.set(key, [item]);
}

function addBySegment(table: Map<string, QAIssue[]>, issue: QAIssue): void {
  addToList(table, issue.segmentId, issue);
}

/** Each segment's findings, in list order: a new table on each call. */
export function groupBySegment(issues: readonly QAIssue[]): Map<string, QAIssue[]> {
  const table = new Map<string, QAIssue[]>();
  for (const issue of issues) addBySegment(table, issue);
  return table;
}

/** Each segment's findings, in list order, kept for as long as the list lives (not to be changed). */
export function issuesBySegment(issues: readonly QAIssue[]): Map<string, QAIssue[]> {
  return bySegmentTables.of(issues);
}

/**
 * The findings of `issues` whose key is one of `keys`, in list order. A key names its
 * segment, so only the findings of those segments have their keys worked out: through
 * the list's per-segment table when it has been built, else by one pass over the list
 * that compares segment ids (a few milliseconds, where working out every key of a
 * large analysis takes over a second).
 */
export function findingsWithKeys(issues: readonly QAIssue[], keys: Iterable<string>): QAIssue[] {
  const wanted = new Map<string, Set<string>>();
  for (const key of keys) {
    const segmentId = segmentIdOfKey(key);
    let set = wanted.get(segmentId);
    if (!set) wanted.set(segmentId, (set = new Set()));
    set.add(key);
  }
  if (wanted.size === 0) return [];
  const found: QAIssue[] = [];
  const table = bySegmentTables.ready(issues);
  if (table && wanted.size === 1) {
    const [[segmentId, set]] = wanted;
    for (const issue of table.get(segmentId) ?? []) if (set.has(getIssueKey(issue))) found.push(issue);
    return found;
  }
  if (wanted.size === 1) {
    // One segment (the ignore shortcut, a single finding): its id is compared, not hashed.
    const [[segmentId, set]] = wanted;
    for (const issue of issues) if (issue.segmentId === segmentId && set.has(getIssueKey(issue))) found.push(issue);
    return found;
  }
  for (const issue of issues) {
    const set = wanted.get(issue.segmentId);
    if (set && set.has(getIssueKey(issue))) found.push(issue);
  }
  return found;
}

/** The findings of one segment, in list order (see `findingsWithKeys` for how they are found). */
export function findingsOfSegment(issues: readonly QAIssue[], segmentId: string): readonly QAIssue[] {
  const table = bySegmentTables.ready(issues);
  if (table) return table.get(segmentId) ?? [];
  return issues.filter((issue) => issue.segmentId === segmentId);
}
