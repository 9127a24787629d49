import type { QAIssue } from "./model";

/** The identity of a finding for ignoring, selecting and restoring. */
export function getIssueKey(issue: QAIssue): string {
  const highlight = issue.targetHighlight || issue.sourceHighlight || "";
  return [issue.segmentId, issue.severity, issue.category, issue.message, highlight].join("\u0000");
}
