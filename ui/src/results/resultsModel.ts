// Derived data of the results view: what each tab counts, which categories it
// lists, which segments a row list shows and how tall a row is expected to be.
// Everything here is computed once per change of its inputs, never per row.
import { getIssueOrigin, passesSeverityFilter, patternKey, severityWeight, compareNatural } from "./issues";
import { isInconsistencyCategory } from "./localCategories";
import { addToList, groupBySegment, ListTables } from "./indexes";
import { ITEMS_PER_CHECK } from "./slicedWork";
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

/**
 * Given `next`, a list that is `previous` with some items taken out, and `previousPart`, a
 * part of `previous` in its order: that part without the items taken out, and those
 * items; null when `next` is not `previous` with items taken out. Items are compared by
 * identity, so this only goes over the lists once.
 */
export function afterRemoval<T>(previous: readonly T[], next: readonly T[], previousPart: readonly T[]): { part: T[]; removed: T[] } | null {
  const part: T[] = [];
  const removed: T[] = [];
  let j = 0;
  let k = 0;
  for (let i = 0; i < previous.length; i++) {
    const item = previous[i];
    const inPart = k < previousPart.length && previousPart[k] === item;
    if (inPart) k++;
    if (j < next.length && next[j] === item) {
      j++;
      if (inPart) part.push(item);
    } else {
      removed.push(item);
    }
  }
  return j === next.length && k === previousPart.length ? { part, removed } : null;
}

/** An earlier answer for the open tab: the counts of each engine and the tab's findings. */
export interface TabAnswer {
  issues: readonly QAIssue[];
  origin: IssueOrigin;
  filter: SeverityFilter;
  counts: Record<IssueOrigin, number>;
  onTab: QAIssue[];
}

/**
 * `engineCounts` and `tabIssues` for the list, taken from the answer for an earlier list
 * when this one only lost findings (an ignore) under the same tab and filter: the tab's
 * findings without the lost ones, and the counts less what they counted.
 */
export function tabAnswer(issues: readonly QAIssue[], origin: IssueOrigin, filter: SeverityFilter, previous?: TabAnswer): TabAnswer {
  if (previous && previous.origin === origin && previous.filter === filter) {
    if (previous.issues === issues) return previous;
    const after = afterRemoval(previous.issues, issues, previous.onTab);
    if (after) {
      const counts = { ...previous.counts };
      for (const issue of after.removed) if (passesSeverityFilter(issue, filter)) counts[getIssueOrigin(issue)]--;
      const answer = { issues, origin, filter, counts, onTab: after.part };
      answersOf(issues).set(answerKey(origin, filter), answer);
      return answer;
    }
  }
  // A filter set again on the same list (a severity switched off and on) gives the
  // answer it gave before: the same list of the tab's findings, so that what was worked
  // out for that list (category tables, groups) is taken up again.
  const key = answerKey(origin, filter);
  const answers = answersOf(issues);
  const earlier = answers.get(key);
  if (earlier) return earlier.filter === filter ? earlier : { ...earlier, filter };
  const all = issues as QAIssue[];
  const counts = previous && previous.issues === issues && previous.filter === filter ? previous.counts : engineCounts(all, filter);
  const answer = { issues, origin, filter, counts, onTab: tabIssues(all, origin, filter) };
  answers.set(key, answer);
  return answer;
}

// The answers given for each list, per tab and filter, for as long as the list lives.
const tabAnswers = new WeakMap<readonly QAIssue[], Map<string, TabAnswer>>();

function answersOf(issues: readonly QAIssue[]): Map<string, TabAnswer> {
  let answers = tabAnswers.get(issues);
  if (!answers) tabAnswers.set(issues, (answers = new Map()));
  return answers;
}

function answerKey(origin: IssueOrigin, filter: SeverityFilter): string {
  return `${origin}|${filter.critical ? 1 : 0}${filter.major ? 1 : 0}${filter.minor ? 1 : 0}${filter.info ? 1 : 0}`;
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
  // A list asked for again (a severity switched off and on) is answered by its table.
  const earlier = tableOfList.get(issues);
  if (earlier) return earlier;
  const removed = previous && previousIssues ? removedFrom(previousIssues, issues, Math.max(64, issues.length >> 3)) : null;
  const table = previous && removed ? withFindingsRemoved(previous, removed) : countAfresh(issues, previous);
  builtFrom.set(table, issues);
  tableOfList.set(issues, table);
  return table;
}

// The last table made for each list, for as long as the list lives.
const tableOfList = new WeakMap<readonly QAIssue[], FindingsBySegment>();

/**
 * The per-segment table of `issues`, the findings of `previous`'s list that `keeps` keeps
 * (a severity switched off): made at once, each segment's findings picked out of
 * `previous`'s when first asked for, so that only the rows drawn are gone over. A segment
 * whose findings all stay keeps its list.
 */
export function findingsPickedFrom(issues: readonly QAIssue[], previous: FindingsBySegment, keeps: (issue: QAIssue) => boolean): FindingsBySegment {
  const earlier = tableOfList.get(issues);
  if (earlier) return earlier;
  const table = new PickedFindings(previous, keeps);
  builtFrom.set(table, issues);
  tableOfList.set(issues, table);
  return table;
}

class PickedFindings implements FindingsBySegment {
  private readonly picked = new Map<string, QAIssue[] | null>();
  private counted = -1;
  private readonly from: FindingsBySegment;
  private readonly keeps: (issue: QAIssue) => boolean;

  constructor(from: FindingsBySegment, keeps: (issue: QAIssue) => boolean) {
    this.from = from;
    this.keeps = keeps;
  }

  get(segmentId: string): QAIssue[] | undefined {
    let list = this.picked.get(segmentId);
    if (list === undefined) {
      const all = this.from.get(segmentId);
      if (!all) return undefined;
      const kept = all.filter(this.keeps);
      list = kept.length === all.length ? all : kept.length > 0 ? kept : null;
      this.picked.set(segmentId, list);
    }
    return list ?? undefined;
  }

  has(segmentId: string): boolean {
    return this.get(segmentId) !== undefined;
  }

  get size(): number {
    if (this.counted < 0) {
      let size = 0;
      for (const segmentId of this.from.keys()) if (this.get(segmentId)) size++;
      this.counted = size;
    }
    return this.counted;
  }

  *entries(): MapIterator<[string, QAIssue[]]> {
    for (const segmentId of this.from.keys()) {
      const list = this.get(segmentId);
      if (list) yield [segmentId, list];
    }
  }

  *keys(): MapIterator<string> {
    for (const [segmentId] of this.entries()) yield segmentId;
  }

  *values(): MapIterator<QAIssue[]> {
    for (const [, list] of this.entries()) yield list;
  }

  forEach(callback: (value: QAIssue[], key: string, map: ReadonlyMap<string, QAIssue[]>) => void): void {
    for (const [segmentId, list] of this.entries()) callback(list, segmentId, this);
  }

  [Symbol.iterator](): MapIterator<[string, QAIssue[]]> {
    return this.entries();
  }
}

function countAfresh(issues: readonly QAIssue[], previous: FindingsBySegment | undefined): FindingsBySegment {
  const map = groupBySegment(issues);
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

function withFindingsRemoved(previous: FindingsBySegment, removed: QAIssue[]): FindingsBySegment {
  const gone = new Set(removed);
  const changes = new Map<string, QAIssue[] | null>();
  for (const issue of removed) {
    if (changes.has(issue.segmentId)) continue;
    const left = (previous.get(issue.segmentId) ?? []).filter((candidate) => !gone.has(candidate));
    changes.set(issue.segmentId, left.length > 0 ? left : null);
  }
  return new LayeredFindings(previous, changes);
}

// Tables are told apart by a number of their own, so that a table can say which one it
// updates without holding it (a long series of ignores would otherwise keep every
// table of the series).
const tableNumbers = new WeakMap<FindingsBySegment, number>();
let lastTableNumber = 0;

function tableNumber(table: FindingsBySegment): number {
  let number = tableNumbers.get(table);
  if (number === undefined) {
    number = ++lastTableNumber;
    tableNumbers.set(table, number);
  }
  return number;
}

/** Whether `next` is `previous` with only the segments an ignore touched changed. */
export function isUpdateOf(next: FindingsBySegment, previous: FindingsBySegment): boolean {
  return next instanceof LayeredFindings && next.updates === tableNumber(previous);
}

/**
 * A table as a flat table below it with some segments' findings replaced or gone: the
 * updates of every ignore since that flat table, gathered in one map, so a look-up is
 * two look-ups however many ignores there were. When the updates grow to a sixteenth of
 * the table below, the table is copied flat once.
 */
class LayeredFindings implements FindingsBySegment {
  readonly size: number;
  /** The number of the table this one updates. */
  readonly updates: number;
  /** A table without updates of its own: a counted table, or one copied flat. */
  readonly below: ReadonlyMap<string, QAIssue[]>;
  /** Every segment changed since `below`: its findings now, or null when none are left. */
  private readonly changed: Map<string, QAIssue[] | null>;
  private flat: Map<string, QAIssue[]> | null = null;

  get isFlat(): boolean {
    return this.flat !== null;
  }

  /** The segments this update left without findings. */
  readonly emptiedHere: string[] = [];

  constructor(previous: FindingsBySegment, changes: Map<string, QAIssue[] | null>) {
    this.updates = tableNumber(previous);
    for (const [segmentId, list] of changes) if (list === null) this.emptiedHere.push(segmentId);
    this.size = previous.size - this.emptiedHere.length;
    const layered = previous instanceof LayeredFindings ? previous : null;
    this.below = layered ? layered.flat ?? layered.below : (previous as ReadonlyMap<string, QAIssue[]>);
    this.changed = layered && !layered.flat ? new Map(layered.changed) : new Map();
    for (const [segmentId, list] of changes) this.changed.set(segmentId, list);
    if (this.changed.size > Math.max(64, this.below.size >> 4)) this.flattened();
  }

  get(segmentId: string): QAIssue[] | undefined {
    if (this.flat) return this.flat.get(segmentId);
    const changed = this.changed.get(segmentId);
    if (changed !== undefined) return changed ?? undefined;
    return this.below.get(segmentId);
  }

  /** The table as one map: the table below, copied, with the updates applied. */
  flattened(): Map<string, QAIssue[]> {
    if (this.flat) return this.flat;
    const flat = new Map(this.below);
    for (const [segmentId, list] of this.changed) {
      if (list === null) flat.delete(segmentId);
      else flat.set(segmentId, list);
    }
    this.flat = flat;
    this.changed.clear();
    return flat;
  }

  /** The segments that had findings in the table below and have none left here. */
  emptiedSegments(): string[] {
    const emptied: string[] = [];
    for (const [segmentId, list] of this.changed) if (list === null) emptied.push(segmentId);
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

/** The flat table under a table, and the segments emptied since it. */
function belowAndEmptied(table: FindingsBySegment): { below: FindingsBySegment; emptied: string[] } {
  if (!(table instanceof LayeredFindings)) return { below: table, emptied: [] };
  if (table.isFlat) return { below: table.flattened(), emptied: [] };
  return { below: table.below, emptied: table.emptiedSegments() };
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

/** One category's findings of a list, in list order, and the same findings per segment. */
export interface CategoryFindings {
  findings: QAIssue[];
  bySegment: FindingsBySegment;
}

// Per list of a tab's findings, every category's findings and their per-segment table,
// gathered in one pass that runs between frames after each change of the list, so that
// choosing a category, or going back to one, looks its findings up.
// Findings without a category are kept under "": they are shown under the label of the
// page's language, which may also be another finding's own category.
const categoryTables = new ListTables<QAIssue, Map<string, { findings: QAIssue[]; bySegment: Map<string, QAIssue[]> }>>(
  () => new Map(),
  (table, issue) => {
    const category = issue.category || "";
    let entry = table.get(category);
    if (!entry) table.set(category, (entry = { findings: [], bySegment: new Map() }));
    entry.findings.push(issue);
    addToList(entry.bySegment, issue.segmentId, issue);
  },
);

/** Builds the categories' tables of `issues` until `end` (a `performance.now()` time); true while unfinished. */
export function prepareCategoryFindings(issues: readonly QAIssue[], end: number): boolean {
  return categoryTables.buildAhead(issues, end);
}

/**
 * The findings of `issues` in `category` and their per-segment table, when the tables
 * of `issues` were prepared and the category is not the label of findings without one;
 * undefined otherwise (the caller then filters the list itself).
 */
export function preparedCategoryFindings(issues: readonly QAIssue[], category: string, otherLabel: string): CategoryFindings | undefined {
  if (category === otherLabel || category === "") return undefined;
  const table = categoryTables.ready(issues);
  if (!table) return undefined;
  const entry = table.get(category);
  if (!entry) return { findings: [], bySegment: new Map() };
  // The per-segment table is the one `findingsBySegment` counts for these findings, and
  // an ignore in the category updates it as it updates a counted one.
  if (!builtFrom.has(entry.bySegment)) builtFrom.set(entry.bySegment, entry.findings);
  return entry;
}

export interface ShownSegmentsInput {
  segments: Segment[];
  hasAnalysis: boolean;
  findings: FindingsBySegment;
  /** The findings of the chosen category per segment, when a category is chosen. */
  categoryFindings?: FindingsBySegment;
  selectedCategory: string | null;
  showOnlyIssues: boolean;
  otherLabel: string;
}

export function shownSegments(input: ShownSegmentsInput): Segment[] {
  const { segments, hasAnalysis, findings, categoryFindings, selectedCategory, showOnlyIssues, otherLabel } = input;
  if (!hasAnalysis) return segments;
  if (selectedCategory !== null && categoryFindings) return categorySegments(segments, categoryFindings, selectedCategory);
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

// Per table of a category's findings, the segments it lists for the last document asked
// for: going back to a category does not go over the document again.
const categoryLists = new WeakMap<FindingsBySegment, { segments: readonly Segment[]; category: string; shown: Segment[] }>();

function categorySegments(segments: Segment[], categoryFindings: FindingsBySegment, category: string): Segment[] {
  const last = categoryLists.get(categoryFindings);
  if (last && last.segments === segments && last.category === category) return last.shown;
  // Every finding of the table is in the category: a segment it lists has one.
  const matching = segments.filter((segment) => (categoryFindings.get(segment.id)?.length ?? 0) > 0);
  const shown = isInconsistencyCategory(category) ? orderByConsistencyGroup(matching, categoryFindings, category, category) : matching;
  categoryLists.set(categoryFindings, { segments, category, shown });
  return shown;
}

// Per document, the segments with findings of the last flat table asked for (the one a
// series of ignores started from) and the last answer: switching "only issues" on
// again, or an ignore while it is on, does not go over the whole document.
const withFindingsLists = new WeakMap<
  readonly Segment[],
  { below: FindingsBySegment; belowShown: Segment[]; findings: FindingsBySegment; emptied: string[]; shown: Segment[] }
>();

function segmentsWithFindings(segments: Segment[], findings: FindingsBySegment): Segment[] {
  const last = withFindingsLists.get(segments);
  if (last?.findings === findings) return last.shown;
  const { below, emptied } = belowAndEmptied(findings);
  let shown: Segment[];
  let belowShown: Segment[];
  if (last && findings instanceof LayeredFindings && isUpdateOf(findings, last.findings)) {
    // One ignore on top of the last answer (also when the table was copied flat with it).
    shown = without(last.shown, findings.emptiedHere);
    belowShown = last.below === below ? last.belowShown : shown;
  } else {
    belowShown = last?.below === below ? last.belowShown : segments.filter((segment) => (below.get(segment.id)?.length ?? 0) > 0);
    shown = last?.below === below && sameSegments(last.emptied, emptied) ? last.shown : without(belowShown, emptied);
  }
  withFindingsLists.set(segments, { below, belowShown, findings, emptied, shown });
  return shown;
}

// The segments with findings of a flat table, worked out between frames (see below).
const withFindingsAhead = new WeakMap<FindingsBySegment, { segments: readonly Segment[]; next: number; shown: Segment[] }>();

/**
 * Works out, until `end` (a `performance.now()` time), the segments with findings of the
 * flat table under `findings`, so that switching "only issues" on finds them; true while
 * unfinished. Once done they are the answer `shownSegments` starts from.
 */
export function prepareSegmentsWithFindings(segments: Segment[], findings: FindingsBySegment, end: number): boolean {
  const { below } = belowAndEmptied(findings);
  if (withFindingsLists.get(segments)?.below === below) return false;
  let building = withFindingsAhead.get(below);
  if (!building || building.segments !== segments) withFindingsAhead.set(below, (building = { segments, next: 0, shown: [] }));
  while (building.next < segments.length) {
    const stop = end === Infinity ? segments.length : Math.min(segments.length, building.next + ITEMS_PER_CHECK);
    for (let i = building.next; i < stop; i++) if ((below.get(segments[i].id)?.length ?? 0) > 0) building.shown.push(segments[i]);
    building.next = stop;
    if (building.next < segments.length && performance.now() >= end) return true;
  }
  withFindingsAhead.delete(below);
  withFindingsLists.set(segments, { below, belowShown: building.shown, findings: below, emptied: [], shown: building.shown });
  return false;
}

function without(shown: Segment[], emptied: string[]): Segment[] {
  if (emptied.length === 0) return shown;
  const gone = new Set(emptied);
  return shown.filter((segment) => !gone.has(segment.id));
}

function sameSegments(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((segmentId, i) => segmentId === b[i]);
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
