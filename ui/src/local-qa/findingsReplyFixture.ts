// For tests: a local run's reply as the core writes it (docs/findings-reply.md), made
// from the findings a page should get back. Every finding needs its `origin`, as the
// core's always have.
import type { QAIssue } from "../results/model";

/** The other fields, in the order of the core's record: bit k of a line's field number sets the k-th. */
export const OTHER_FIELDS = [
  "suggestion",
  "sourceHighlight",
  "sourceHighlightIndex",
  "targetHighlight",
  "targetHighlightIndex",
  "sourceHighlights",
  "targetHighlights",
  "frequencyHighlightKey",
  "highlightColorIndex",
  "inconsistentGroupKey",
  "conflictingSegments",
  "whitelistExpression",
  "terminologyIds",
  "termComparison",
  "candidates",
  "sourceEvidence",
  "relatedTagIds",
  "ltCategoryId",
  "ltRuleId",
  "ltLanguage",
] as const;

export function findingsReplyText(issues: readonly QAIssue[], documentVersion = 1): string {
  // Messages and suggestions used more than once are written once, in the order they first appear.
  const uses = new Map<string, number>();
  const count = (text: string | undefined) => text !== undefined && uses.set(text, (uses.get(text) ?? 0) + 1);
  for (const issue of issues) {
    count(issue.message);
    count(issue.suggestion);
  }
  const texts: string[] = [];
  const textIndex = new Map<string, number>();
  const shared = (text: string): string | number => {
    if ((uses.get(text) ?? 0) < 2) return text;
    let index = textIndex.get(text);
    if (index === undefined) textIndex.set(text, (index = texts.push(text) - 1));
    return index;
  };
  const kinds: [string, string, string, string | null][] = [];
  const kindIndex = new Map<string, number>();
  const lines = issues.map((issue, i) => {
    const kind: [string, string, string, string | null] = [String(issue.origin), issue.severity, issue.category, issue.ruleKey ?? null];
    const key = JSON.stringify(kind);
    let index = kindIndex.get(key);
    if (index === undefined) {
      index = kinds.length;
      kindIndex.set(key, index);
      kinds.push(kind);
    }
    const message = shared(issue.message);
    const record = issue as unknown as Record<string, unknown>;
    let set = 0;
    const values: unknown[] = [];
    OTHER_FIELDS.forEach((name, bit) => {
      if (record[name] === undefined) return;
      set |= 1 << bit;
      values.push(name === "suggestion" ? shared(record[name] as string) : record[name]);
    });
    const segment = i > 0 && issues[i - 1].segmentId === issue.segmentId ? 0 : issue.segmentId;
    const row: unknown[] = [segment, index, message];
    if (set !== 0) row.push(set, ...values);
    return JSON.stringify(row);
  });
  const header = JSON.stringify({ documentVersion, count: issues.length, kinds, fields: OTHER_FIELDS, texts });
  return [header, ...lines].map((line) => `${line}\n`).join("");
}
