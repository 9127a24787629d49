// Small rules about findings that every part of the workspace shares: which engine
// produced a finding, how severities weigh and filter, and how categories and
// messages are shown.
import type { IssueOrigin, QAIssue, SeverityFilter } from "./model";

export const ISSUE_ORIGINS: IssueOrigin[] = ["local", "languagetool", "ai"];

const localCategoryHints = ["一致", "数字", "术语", "标点", "空"];

export function getIssueOrigin(issue: QAIssue): IssueOrigin {
  if (issue.origin === "local" || issue.origin === "languagetool" || issue.origin === "ai") return issue.origin;
  if (issue.source === "LanguageTool") return "languagetool";
  if (issue.source === "LocalCheck") return "local";
  const category = issue.category ?? "";
  if (localCategoryHints.some((hint) => category.includes(hint))) return "local";
  return "ai";
}

const ltPrefix = /^languagetool offline\s*·\s*/i;

export function isLanguageToolIssue(issue: QAIssue): boolean {
  return issue.origin === "languagetool" || Boolean(issue.ltRuleId) || ltPrefix.test(issue.category ?? "");
}

/** The category as shown: a grammar category loses its engine prefix. */
export function displayCategory(category: string): string {
  return category.replace(ltPrefix, "");
}

const severityWeights: Record<string, number> = {
  critical: 4,
  error: 4,
  major: 3,
  minor: 2,
  warning: 2,
  info: 1,
};

export function severityWeight(severity: string | undefined): number {
  return severityWeights[severity ?? ""] ?? 0;
}

export type SeverityClass = keyof SeverityFilter;

/** The severity toggle a finding belongs to, or null when it belongs to none. */
export function severityClass(severity: string | undefined): SeverityClass | null {
  switch (severity) {
    case "critical":
    case "error":
      return "critical";
    case "major":
      return "major";
    case "minor":
    case "warning":
      return "minor";
    case "info":
      return "info";
    default:
      return null;
  }
}

export function passesSeverityFilter(issue: QAIssue, filter: SeverityFilter): boolean {
  const cls = severityClass(issue.severity);
  return cls !== null && filter[cls];
}

export type SeverityTone = "red" | "orange" | "amber" | "blue";

export function severityTone(severity: string | undefined): SeverityTone {
  switch (severity) {
    case "critical":
    case "error":
      return "red";
    case "major":
      return "orange";
    case "minor":
    case "warning":
      return "amber";
    default:
      return "blue";
  }
}

/** Removes a leading copy of the category (and a colon after it) from a message. */
export function stripCategoryPrefix(message: string, category: string): string {
  const trimmed = (message ?? "").trim();
  const cat = (category ?? "").trim();
  if (!cat || !trimmed.startsWith(cat)) return trimmed;
  let rest = trimmed.slice(cat.length);
  if (rest.startsWith(":") || rest.startsWith("：")) rest = rest.slice(1);
  return rest.trim();
}

/** The word a finding is about, used to tell apart groups of identical findings. */
export function highlightWord(issue: QAIssue): string | undefined {
  const candidates = [
    issue.targetHighlight,
    issue.sourceHighlight,
    issue.targetHighlights?.[0]?.text,
    issue.sourceHighlights?.[0]?.text,
  ];
  for (const candidate of candidates) {
    const trimmed = candidate?.trim();
    if (trimmed) return trimmed;
  }
  return /【([^】]*)】/.exec(issue.message ?? "")?.[1]?.trim() || undefined;
}

// Worked out once per finding, as issue keys are (findings are not changed in place).
const patternKeys = new WeakMap<QAIssue, string>();

export function patternKey(issue: QAIssue): string {
  let key = patternKeys.get(issue);
  if (key === undefined) {
    const base = `${issue.category}::${stripCategoryPrefix(issue.message, issue.category)}`;
    const word = highlightWord(issue);
    key = word ? `${base}::${word}` : base;
    patternKeys.set(issue, key);
  }
  return key;
}

const collator = new Intl.Collator("en", { numeric: true, sensitivity: "variant" });
const PLAIN_NUMBER = /^(?:0|[1-9][0-9]*)$/;

/** Orders identifiers such as "2", "10", "10a", "11" the way people count. */
export function compareNatural(a: string, b: string): number {
  // Most segment ids are plain numbers: compared by length, then digit by digit, they
  // order as the collator orders them, at a fraction of its cost.
  if (PLAIN_NUMBER.test(a) && PLAIN_NUMBER.test(b)) {
    if (a.length !== b.length) return a.length - b.length;
    return a < b ? -1 : a > b ? 1 : 0;
  }
  return collator.compare(a, b);
}
