// The findings the results view and the report show: the analysis without findings
// of hidden segments, without ignored findings and without whitelisted ones.
import { getIssueKey } from "../issueKey";
import { findingsWithKeys, segmentIndex } from "../indexes";
import { getIssueOrigin } from "../issues";
import type { QAAnalysis, QAIssue, Segment } from "../model";
import { isUiLanguage, resultsTexts } from "../../i18n";

export type WhitelistTest = (issue: QAIssue, segment: Segment) => boolean;

export function selectVisibleIssues(
  analysis: QAAnalysis | null,
  ignoredKeys: Set<string>,
  visibleSegments: Segment[],
  isWhitelisted: WhitelistTest | undefined,
  targetLang: string,
): QAIssue[] {
  return withoutIgnored(reviewableIssues(analysis, visibleSegments, isWhitelisted, targetLang), ignoredKeys);
}

/**
 * The findings of shown segments that the whitelist does not hide, grammar findings with
 * their language (the analysis' own list when that is all of them, unchanged). Ignoring and restoring do not change this list, so the workspace keeps
 * it and only takes the ignored findings out on each ignore (`withoutIgnored`).
 */
export function reviewableIssues(
  analysis: QAAnalysis | null,
  visibleSegments: Segment[],
  isWhitelisted: WhitelistTest | undefined,
  targetLang: string,
): QAIssue[] {
  if (!analysis) return [];
  const byId = segmentIndex(visibleSegments);
  const reviewable: QAIssue[] = [];
  let changed = false;
  // A segment's findings come together: its segment is looked up once for them.
  let segmentId: string | null = null;
  let segment: Segment | undefined;
  for (const issue of analysis.issues) {
    if (issue.segmentId !== segmentId) {
      segmentId = issue.segmentId;
      segment = byId.get(segmentId);
    }
    if (!segment || isWhitelisted?.(issue, segment)) {
      changed = true;
      continue;
    }
    const needsLanguage = getIssueOrigin(issue) === "languagetool" && !issue.ltLanguage;
    if (needsLanguage) changed = true;
    reviewable.push(needsLanguage ? { ...issue, ltLanguage: targetLang } : issue);
  }
  // The analysis' own list when every finding stays as it is: the tables built for it serve both.
  return changed ? reviewable : analysis.issues;
}

/** An earlier answer of `withoutIgnored`, with what it was asked. */
export interface IgnoredAnswer {
  issues: QAIssue[];
  ignoredKeys: Set<string>;
  visible: QAIssue[];
}

/**
 * `issues` without the ignored ones; the same list when nothing is ignored. Given the
 * answer before, an ignore that only added keys takes just the findings with those keys
 * out of that answer.
 */
export function withoutIgnored(issues: QAIssue[], ignoredKeys: Set<string>, previous?: IgnoredAnswer): QAIssue[] {
  if (ignoredKeys.size === 0) return issues;
  const added = previous && previous.issues === issues ? keysAddedTo(previous.ignoredKeys, ignoredKeys) : null;
  if (previous && added) {
    if (added.length === 0) return previous.visible;
    const taken = findingsWithKeys(issues, added);
    if (taken.length === 0) return previous.visible;
    const gone = new Set(taken);
    // Findings of one segment (the ignore shortcut): the segment id is compared first.
    const segmentId = taken.every((issue) => issue.segmentId === taken[0].segmentId) ? taken[0].segmentId : null;
    return segmentId === null
      ? previous.visible.filter((issue) => !gone.has(issue))
      : previous.visible.filter((issue) => issue.segmentId !== segmentId || !gone.has(issue));
  }
  return issues.filter((issue) => !ignoredKeys.has(getIssueKey(issue)));
}

/** The keys of `now` that `before` lacks, or null when `before` has a key that `now` lacks. */
function keysAddedTo(before: Set<string>, now: Set<string>): string[] | null {
  if (before.size > now.size) return null;
  for (const key of before) if (!now.has(key)) return null;
  const added: string[] = [];
  for (const key of now) if (!before.has(key)) added.push(key);
  return added;
}

export function shownAnalysis(analysis: QAAnalysis | null, visibleIssues: QAIssue[], uiLang: string): QAAnalysis | null {
  if (!analysis) return null;
  const summary = resultsTexts[isUiLanguage(uiLang) ? uiLang : "en"].localAnalysisComplete(visibleIssues.length);
  return { issues: visibleIssues, summary };
}
