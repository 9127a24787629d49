// For tests: a local run's reply as the core writes it (docs/findings-reply.md), made
// from the findings a page should get back. Every finding needs its `origin`, as the
// core's always have.
import type { QAIssue } from "../results/model";

const FIXED = new Set(["segmentId", "origin", "severity", "category", "message", "ruleKey"]);

export function findingsReplyText(issues: readonly QAIssue[], documentVersion = 1): string {
  const kinds: [string, string, string, string | null][] = [];
  const kindIndex = new Map<string, number>();
  const lines = issues.map((issue) => {
    const kind: [string, string, string, string | null] = [String(issue.origin), issue.severity, issue.category, issue.ruleKey ?? null];
    const key = JSON.stringify(kind);
    let index = kindIndex.get(key);
    if (index === undefined) {
      index = kinds.length;
      kindIndex.set(key, index);
      kinds.push(kind);
    }
    const others = Object.fromEntries(Object.entries(issue).filter(([name]) => !FIXED.has(name)));
    const row: unknown[] = [issue.segmentId, index, issue.message];
    if (Object.keys(others).length > 0) row.push(others);
    return JSON.stringify(row);
  });
  const header = JSON.stringify({ documentVersion, count: issues.length, kinds });
  return [header, ...lines].map((line) => `${line}\n`).join("");
}
