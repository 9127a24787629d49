// The findings the results view and the report show: the analysis without findings
// of hidden segments, without ignored findings and without whitelisted ones.
import { getIssueKey } from "../issueKey";
import { segmentIndex } from "../indexes";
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
 * their language. Ignoring and restoring do not change this list, so the workspace keeps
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
  for (const issue of analysis.issues) {
    const segment = byId.get(issue.segmentId);
    if (!segment || isWhitelisted?.(issue, segment)) continue;
    const needsLanguage = getIssueOrigin(issue) === "languagetool" && !issue.ltLanguage;
    reviewable.push(needsLanguage ? { ...issue, ltLanguage: targetLang } : issue);
  }
  return reviewable;
}

/** `issues` without the ignored ones; the same list when nothing is ignored. */
export function withoutIgnored(issues: QAIssue[], ignoredKeys: Set<string>): QAIssue[] {
  if (ignoredKeys.size === 0) return issues;
  return issues.filter((issue) => !ignoredKeys.has(getIssueKey(issue)));
}

export function shownAnalysis(analysis: QAAnalysis | null, visibleIssues: QAIssue[], uiLang: string): QAAnalysis | null {
  if (!analysis) return null;
  const summary = resultsTexts[isUiLanguage(uiLang) ? uiLang : "en"].localAnalysisComplete(visibleIssues.length);
  return { issues: visibleIssues, summary };
}
