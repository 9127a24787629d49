// Colour groups: findings of one segment that count the same item (or mark
// overlapping text) share a highlight colour, so the reader can match source and
// target occurrences at a glance.
import type { HighlightEntry, QAIssue } from "./model";
import { removedFrom } from "./resultsModel";

function isCounting(issue: QAIssue): boolean {
  if (!issue.frequencyHighlightKey) return false;
  const source = issue.sourceHighlights ?? [];
  if (source.length === 0) return false;
  if (issue.termComparison) return issue.termComparison.sourceCount !== issue.termComparison.targetCount;
  const target = issue.targetHighlights ?? [];
  return target.length > 0 && target.length !== source.length;
}

function rangesOverlap(a: HighlightEntry[] | undefined, b: HighlightEntry[] | undefined): boolean {
  for (const x of a ?? []) {
    if (typeof x.index !== "number") continue;
    const xEnd = x.index + x.text.length;
    for (const y of b ?? []) {
      if (typeof y.index !== "number") continue;
      if (x.index < y.index + y.text.length && y.index < xEnd) return true;
    }
  }
  return false;
}

function belongTogether(a: QAIssue, b: QAIssue): boolean {
  return (
    a.frequencyHighlightKey === b.frequencyHighlightKey ||
    rangesOverlap(a.sourceHighlights, b.sourceHighlights) ||
    rangesOverlap(a.targetHighlights, b.targetHighlights)
  );
}

/** Returns the issues with `highlightColorIndex` replaced by their colour group. */
export function applyColorGroups(issues: QAIssue[]): QAIssue[] {
  const countingBySegment = new Map<string, number[]>();
  issues.forEach((issue, i) => {
    if (!isCounting(issue)) return;
    const list = countingBySegment.get(issue.segmentId);
    if (list) list.push(i);
    else countingBySegment.set(issue.segmentId, [i]);
  });
  const colour = colourOfMembers(issues, countingBySegment.values());

  // A finding without an index is drawn in the first colour already; only findings
  // whose index changes are copied, so a large analysis is not duplicated. A copy is
  // kept with its finding, so the same finding in the same colour stays the same object
  // from one change of the list to the next (the rows redraw only what changed).
  return issues.map((issue, i) => inColour(issue, colour.get(i) ?? 0));
}

/** An earlier answer of `applyColorGroups`, with the list it was given. */
export interface ColourAnswer {
  issues: readonly QAIssue[];
  coloured: QAIssue[];
}

/**
 * `applyColorGroups(issues)`, taken from the answer for an earlier list when `issues` is
 * that list with some findings taken out (an ignore): the colours of a segment depend
 * only on its own counting findings, so only the segments that lost one are grouped
 * again, and every other finding keeps the object it had. Any other change is coloured
 * afresh.
 */
export function applyColorGroupsAfter(issues: QAIssue[], previous: ColourAnswer | undefined): QAIssue[] {
  if (!previous) return applyColorGroups(issues);
  if (previous.issues === issues) return previous.coloured;
  const removed = removedFrom(previous.issues, issues, Math.max(64, issues.length >> 3));
  if (!removed) return applyColorGroups(issues);
  const touched = new Set<string>();
  for (const issue of removed) if (isCounting(issue)) touched.add(issue.segmentId);
  const coloured: QAIssue[] = new Array(issues.length);
  const countingBySegment = new Map<string, number[]>();
  let j = 0;
  for (let i = 0; i < previous.issues.length && j < issues.length; i++) {
    const issue = issues[j];
    if (previous.issues[i] !== issue) continue;
    coloured[j] = previous.coloured[i];
    if (touched.size > 0 && issue.frequencyHighlightKey && touched.has(issue.segmentId) && isCounting(issue)) {
      const list = countingBySegment.get(issue.segmentId);
      if (list) list.push(j);
      else countingBySegment.set(issue.segmentId, [j]);
    }
    j++;
  }
  const colour = colourOfMembers(issues, countingBySegment.values());
  for (const [j, index] of colour) coloured[j] = inColour(issues[j], index);
  return coloured;
}

/** The colour of each counting finding (by its place in `issues`), given each segment's counting findings. */
function colourOfMembers(issues: QAIssue[], segments: Iterable<number[]>): Map<number, number> {
  const colour = new Map<number, number>();
  for (const members of segments) {
    const parent = members.map((_, k) => k);
    const find = (k: number): number => {
      while (parent[k] !== k) {
        parent[k] = parent[parent[k]];
        k = parent[k];
      }
      return k;
    };
    for (let k = 1; k < members.length; k++) {
      for (let j = 0; j < k; j++) {
        if (!belongTogether(issues[members[k]], issues[members[j]])) continue;
        const rk = find(k);
        const rj = find(j);
        // The earlier member stays the root so numbering follows first appearance.
        if (rk !== rj) parent[Math.max(rk, rj)] = Math.min(rk, rj);
      }
    }
    const numberOfRoot = new Map<number, number>();
    members.forEach((issueIndex, k) => {
      const root = find(k);
      if (!numberOfRoot.has(root)) numberOfRoot.set(root, numberOfRoot.size);
      colour.set(issueIndex, numberOfRoot.get(root)!);
    });
  }
  return colour;
}

function inColour(issue: QAIssue, index: number): QAIssue {
  return (issue.highlightColorIndex ?? 0) === index ? issue : recoloured(issue, index);
}

const copies = new WeakMap<QAIssue, QAIssue[]>();

function recoloured(issue: QAIssue, index: number): QAIssue {
  let byIndex = copies.get(issue);
  if (!byIndex) {
    byIndex = [];
    copies.set(issue, byIndex);
  }
  return (byIndex[index] ??= { ...issue, highlightColorIndex: index });
}
