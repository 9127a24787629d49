// Merging a run's findings into an engine's list, and each engine's own de-duplication.
import type { QAIssue, Segment } from "../model";

/** A run over fewer segments than are visible replaces only the checked segments' findings. */
export function mergeRunIssues(previous: QAIssue[], fresh: QAIssue[], checked: Segment[], visibleCount: number): QAIssue[] {
  if (checked.length >= visibleCount) return fresh;
  const checkedIds = new Set(checked.map((segment) => segment.id));
  return [...previous.filter((issue) => !checkedIds.has(issue.segmentId)), ...fresh];
}

function dedupeBy(issues: QAIssue[], key: (issue: QAIssue) => string): QAIssue[] {
  const seen = new Set<string>();
  return issues.filter((issue) => {
    const k = key(issue);
    if (seen.has(k)) return false;
    seen.add(k);
    return true;
  });
}

export function normalizeGrammarIssues(issues: QAIssue[]): QAIssue[] {
  return dedupeBy(
    issues.map((issue) => ({ ...issue, origin: "languagetool" })),
    (i) => [i.segmentId, i.severity, i.category, i.message, i.targetHighlightIndex ?? "", i.targetHighlight ?? ""].join("\u0000"),
  );
}

export function normalizeAiIssues(issues: QAIssue[]): QAIssue[] {
  return dedupeBy(
    issues.map((issue) => ({ ...issue, origin: "ai", severity: (issue.severity ?? "").toLowerCase() })),
    (i) => [i.segmentId, i.severity, i.category, i.message].join("\u0000"),
  );
}
