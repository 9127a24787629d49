// The session's ignored findings. Nothing is stored on disk: ignoring lasts until
// another document is opened or the document is closed.
import { useCallback, useMemo, useState } from "react";
import { getIssueKey } from "./issueKey";
import { findingsOfSegment, findingsWithKeys, segmentTables } from "./indexes";
import { getIssueOrigin } from "./issues";
import type { IssueOrigin, QAIssue, Segment } from "./model";

export interface IgnoredIssueRecord {
  key: string;
  issue: QAIssue;
  segment: Segment;
  ignoredAt: number;
  order: number;
  grouped: boolean;
}

export interface IgnoreState {
  records: Map<string, IgnoredIssueRecord>;
  nextOrder: number;
}

export const emptyIgnoreState: IgnoreState = { records: new Map(), nextOrder: 1 };

/** One ignore operation; returns the same state object when nothing was added. */
export function ignoreKeys(
  state: IgnoreState,
  keys: string[],
  grouped: boolean,
  issues: QAIssue[],
  segments: Segment[],
  now: number,
): IgnoreState {
  const issueByKey = new Map<string, QAIssue>();
  for (const issue of findingsWithKeys(issues, keys)) {
    const key = getIssueKey(issue);
    if (!issueByKey.has(key)) issueByKey.set(key, issue);
  }
  const segmentById = segmentTables.ready(segments) ?? segmentsNamed(segments, issueByKey.values());
  const order = state.nextOrder;
  let records: Map<string, IgnoredIssueRecord> | null = null;
  for (const key of keys) {
    if (state.records.has(key) || records?.has(key)) continue;
    const issue = issueByKey.get(key);
    const segment = issue ? segmentById.get(issue.segmentId) : undefined;
    if (!issue || !segment) continue;
    records ??= new Map(state.records);
    records.set(key, { key, issue, segment, ignoredAt: now, order, grouped });
  }
  return records ? { records, nextOrder: order + 1 } : state;
}

/** The segments of `issues` by id, found by one pass over the document's segments. */
function segmentsNamed(segments: Segment[], issues: Iterable<QAIssue>): Map<string, Segment> {
  const wanted = new Set<string>();
  for (const issue of issues) wanted.add(issue.segmentId);
  const found = new Map<string, Segment>();
  if (wanted.size === 0) return found;
  for (const segment of segments) if (wanted.has(segment.id) && !found.has(segment.id)) found.set(segment.id, segment);
  return found;
}

export function restoreKeys(state: IgnoreState, keys: string[]): IgnoreState {
  if (!keys.some((key) => state.records.has(key))) return state;
  const records = new Map(state.records);
  for (const key of keys) records.delete(key);
  return { ...state, records };
}

function operationId(record: IgnoredIssueRecord): string {
  return `${record.order}\u0000${getIssueOrigin(record.issue)}\u0000${record.issue.category}`;
}

export function operationCounts(records: Iterable<IgnoredIssueRecord>): {
  total: number;
  byOrigin: Record<IssueOrigin, number>;
} {
  const seen = new Set<string>();
  const byOrigin: Record<IssueOrigin, number> = { local: 0, languagetool: 0, ai: 0 };
  for (const record of records) {
    const id = operationId(record);
    if (seen.has(id)) continue;
    seen.add(id);
    byOrigin[getIssueOrigin(record.issue)]++;
  }
  return { total: seen.size, byOrigin };
}

export interface IgnoredIssuesStore {
  records: IgnoredIssueRecord[];
  keys: Set<string>;
  operationCount: number;
  countsByOrigin: Record<IssueOrigin, number>;
  ignore: (keys: string[], grouped?: boolean) => void;
  restore: (keys: string[]) => void;
  reset: () => void;
}

export function useIgnoredIssues(issues: QAIssue[], segments: Segment[]): IgnoredIssuesStore {
  const [state, setState] = useState<IgnoreState>(emptyIgnoreState);

  const ignore = useCallback(
    (keys: string[], grouped = false) => {
      const now = Date.now();
      setState((previous) => ignoreKeys(previous, keys, grouped, issues, segments, now));
    },
    [issues, segments],
  );
  const restore = useCallback((keys: string[]) => setState((previous) => restoreKeys(previous, keys)), []);
  const reset = useCallback(
    () => setState((previous) => (previous.records.size === 0 ? previous : { records: new Map(), nextOrder: previous.nextOrder })),
    [],
  );

  return useMemo(() => {
    const records = [...state.records.values()];
    const counts = operationCounts(records);
    return {
      records,
      keys: new Set(state.records.keys()),
      operationCount: counts.total,
      countsByOrigin: counts.byOrigin,
      ignore,
      restore,
      reset,
    };
  }, [state, ignore, restore, reset]);
}

/** The check page's ignore callbacks over the store. */
export function ignoreCallbacks(store: Pick<IgnoredIssuesStore, "ignore">, issues: QAIssue[]) {
  return {
    onIgnoreIssue: (key: string) => store.ignore([key], false),
    onIgnoreIssues: (keys: string[]) => store.ignore(keys, true),
    onIgnoreSegmentIssues: (segmentId: string, keys: string[]) => {
      const wanted = new Set(keys);
      const segmentKeys = findingsOfSegment(issues, segmentId)
        .map(getIssueKey)
        .filter((key) => wanted.has(key));
      store.ignore(segmentKeys, false);
    },
  };
}
