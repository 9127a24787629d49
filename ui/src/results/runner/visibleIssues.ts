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
  if (!analysis) return [];
  const byId = segmentIndex(visibleSegments);
  const visible: QAIssue[] = [];
  for (const issue of analysis.issues) {
    const segment = byId.get(issue.segmentId);
    if (!segment || ignoredKeys.has(getIssueKey(issue))) continue;
    if (isWhitelisted?.(issue, segment)) continue;
    const needsLanguage = getIssueOrigin(issue) === "languagetool" && !issue.ltLanguage;
    visible.push(needsLanguage ? { ...issue, ltLanguage: targetLang } : issue);
  }
  return visible;
}

export function shownAnalysis(analysis: QAAnalysis | null, visibleIssues: QAIssue[], uiLang: string): QAAnalysis | null {
  if (!analysis) return null;
  const summary = resultsTexts[isUiLanguage(uiLang) ? uiLang : "en"].localAnalysisComplete(visibleIssues.length);
  return { issues: visibleIssues, summary };
}
