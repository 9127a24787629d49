// What a row hands to the segment renderer: text highlights from its findings and,
// for tag findings, the tags they name.
import { isTagCategory } from "../localCategories";
import type { QAIssue } from "../model";
import type { TextHighlight } from "../text/highlights";
import { findingHighlights, type TextSide } from "../text/renderHighlightedText";

export function rowTextHighlights(findings: QAIssue[], side: TextSide, focused: QAIssue | null): TextHighlight[] {
  const out: TextHighlight[] = [];
  for (const finding of findings) {
    if (isTagCategory(finding.category)) continue;
    for (const entry of findingHighlights(finding, side)) {
      out.push({
        ...entry,
        severity: finding.severity,
        highlightColorIndex: finding.highlightColorIndex,
        dimmed: focused !== null && finding !== focused,
      });
    }
  }
  return out;
}

const TAG_ATTRIBUTE = /\b(?:id|mid|rid|xid|cid)\s*=\s*["']?([^"'\s>]+)/g;

/** References of the tags a set of tag findings is about. */
export function relevantTagsOf(findings: QAIssue[]): Set<string> {
  const tags = new Set<string>();
  const addText = (text: string | undefined) => {
    if (!text) return;
    for (const match of text.matchAll(TAG_ATTRIBUTE)) {
      tags.add(match[1]);
      const digits = /\d+$/.exec(match[1])?.[0];
      if (digits) tags.add(digits);
    }
  };
  for (const finding of findings) {
    if (!isTagCategory(finding.category)) continue;
    for (const id of finding.relatedTagIds ?? []) tags.add(id);
    for (const match of (finding.message ?? "").matchAll(/【([^】]*)】/g)) {
      tags.add(match[1]);
      const digits = /\d+$/.exec(match[1])?.[0];
      if (digits) tags.add(digits);
      addText(match[1]);
    }
    for (const side of ["source", "target"] as const) {
      for (const entry of findingHighlights(finding, side)) {
        if (entry.text) tags.add(entry.text);
        addText(entry.text);
      }
    }
  }
  return tags;
}
