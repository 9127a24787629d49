// Derived data of the results view: what each tab counts, which categories it
// lists, which segments a row list shows and how tall a row is expected to be.
// Everything here is computed once per change of its inputs, never per row.
import { getIssueOrigin, passesSeverityFilter, patternKey, severityWeight, compareNatural } from "./issues";
import { isInconsistencyCategory } from "./localCategories";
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
 * The findings of each segment, in list order. A segment whose findings are the same as
 * in `previous` keeps its previous list, so after an ignore only the rows whose findings
 * changed are drawn again.
 */
export function findingsBySegment(issues: QAIssue[], previous?: Map<string, QAIssue[]>): Map<string, QAIssue[]> {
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
  findings: Map<string, QAIssue[]>;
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
  if (showOnlyIssues) return segments.filter((segment) => (findings.get(segment.id)?.length ?? 0) > 0);
  return segments;
}

// Segments that share a consistency key stand together: groups in order of first
// appearance, members by id compared naturally.
function orderByConsistencyGroup(
  segments: Segment[],
  findings: Map<string, QAIssue[]>,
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

/** Row height guess used before a row has been measured. */
export function estimateRowHeight(segment: Pick<Segment, "source" | "target">, findingCount: number): number {
  const longest = Math.max(segment.source.length, segment.target.length * 0.75);
  const textHeight = Math.max(64, Math.ceil(longest / 45) * 24 + 20);
  return findingCount > 0 ? textHeight + 36 + 48 * findingCount : textHeight;
}
