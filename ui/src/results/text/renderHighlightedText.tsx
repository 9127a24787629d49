// Plain segment text with the findings' highlights, used when tags are hidden.
import type { ReactNode } from "react";
import { isSpacingCategory } from "../localCategories";
import type { QAIssue } from "../model";
import { placeInPlainText, type TextHighlight } from "./highlights";
import { renderPlacement } from "./HighlightedPiece";

export type TextSide = "source" | "target";

type FindingHighlight = TextHighlight & { finding: QAIssue };

export function findingHighlights(finding: QAIssue, side: TextSide): { text: string; index?: number; missingText?: string }[] {
  const list = side === "source" ? finding.sourceHighlights : finding.targetHighlights;
  if (list && list.length > 0) return list;
  const text = side === "source" ? finding.sourceHighlight : finding.targetHighlight;
  const index = side === "source" ? finding.sourceHighlightIndex : finding.targetHighlightIndex;
  return text ? [{ text, index }] : [];
}

export function renderHighlightedText(
  text: string,
  findings: QAIssue[],
  side: TextSide,
  uiLang?: string,
  focusedFinding?: QAIssue | null,
): ReactNode {
  const highlights: FindingHighlight[] = [];
  for (const finding of findings) {
    for (const entry of findingHighlights(finding, side)) {
      highlights.push({
        ...entry,
        severity: finding.severity,
        highlightColorIndex: finding.highlightColorIndex,
        dimmed: Boolean(focusedFinding) && finding !== focusedFinding,
        finding,
      });
    }
  }
  const placement = placeInPlainText(text, highlights);
  const forced =
    side === "target"
      ? placement.ranges.filter((r) => isSpacingCategory(r.highlight.finding.category)).map(({ start, end }) => ({ start, end }))
      : [];
  return renderPlacement(text, placement, {
    uiLang,
    contextText: text,
    contextOffset: 0,
    isSegmentStart: true,
    isSegmentEnd: true,
    forceMarkWhitespaceRanges: forced,
  });
}
