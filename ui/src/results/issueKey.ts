import type { QAIssue } from "./model";

// Findings are never changed in place (a changed finding is a new object), so a key is
// worked out once per finding: filters, the ignore store and the views ask for the keys
// of tens of thousands of findings on every change.
const keys = new WeakMap<QAIssue, string>();

/** The identity of a finding for ignoring, selecting and restoring. */
export function getIssueKey(issue: QAIssue): string {
  let key = keys.get(issue);
  if (key === undefined) {
    const highlight = issue.targetHighlight || issue.sourceHighlight || "";
    key = [issue.segmentId, issue.severity, issue.category, issue.message, highlight].join("\u0000");
    keys.set(issue, key);
  }
  return key;
}

/** The segment a key names (its first part): the few findings a key can belong to are that segment's. */
export function segmentIdOfKey(key: string): string {
  const end = key.indexOf("\u0000");
  return end === -1 ? key : key.slice(0, end);
}
