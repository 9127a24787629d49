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

/** Each segment's findings, in list order. */
export function issuesBySegment(issues: readonly QAIssue[]): Map<string, QAIssue[]> {
  let index = bySegmentIndexes.get(issues);
  if (!index) {
    index = new Map();
    for (const issue of issues) {
      const list = index.get(issue.segmentId);
      if (list) list.push(issue);
      else index.set(issue.segmentId, [issue]);
    }
    bySegmentIndexes.set(issues, index);
  }
  return index;
}
