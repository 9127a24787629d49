// Look-up tables over the document's segments and the analysis' findings. The lists
// change only with the document or a run, while filters and the ignore store ask on
// every key press: each table is built once per list (lists are never changed in place).
import { getIssueKey } from "./issueKey";
import type { QAIssue, Segment } from "./model";

const segmentIndexes = new WeakMap<readonly Segment[], Map<string, Segment>>();
const issueIndexes = new WeakMap<readonly QAIssue[], Map<string, QAIssue>>();
const bySegmentIndexes = new WeakMap<readonly QAIssue[], Map<string, QAIssue[]>>();

/** Segment by id. */
export function segmentIndex(segments: readonly Segment[]): Map<string, Segment> {
  let index = segmentIndexes.get(segments);
  if (!index) {
    index = new Map(segments.map((segment) => [segment.id, segment]));
    segmentIndexes.set(segments, index);
  }
  return index;
}

/** The first finding with each issue key. */
export function issueIndex(issues: readonly QAIssue[]): Map<string, QAIssue> {
  let index = issueIndexes.get(issues);
  if (!index) {
    index = new Map();
    for (const issue of issues) {
      const key = getIssueKey(issue);
      if (!index.has(key)) index.set(key, issue);
    }
    issueIndexes.set(issues, index);
  }
  return index;
}

/** Each segment's findings, in list order: a new table on each call. */
export function groupBySegment(issues: readonly QAIssue[]): Map<string, QAIssue[]> {
  const table = new Map<string, QAIssue[]>();
  for (const issue of issues) {
    const list = table.get(issue.segmentId);
    if (list) list.push(issue);
    else table.set(issue.segmentId, [issue]);
  }
  return table;
}

/** Each segment's findings, in list order, kept for as long as the list lives (not to be changed). */
export function issuesBySegment(issues: readonly QAIssue[]): Map<string, QAIssue[]> {
  let index = bySegmentIndexes.get(issues);
  if (!index) {
    index = groupBySegment(issues);
    bySegmentIndexes.set(issues, index);
  }
  return index;
}
