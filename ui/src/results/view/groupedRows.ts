// The grouped view as one flat list of rows, so that only the rows near the view are
// drawn however many groups and segments there are: the banner, each card's head and
// its segments a few to a row, then the standalone segments under their own banner.
import type { IssueGroup } from "../grouping";
import type { Segment } from "../model";
import { estimateRowHeight } from "../resultsModel";

export type GroupedRow =
  | { kind: "banner"; key: string }
  | { kind: "standaloneHead"; key: string }
  | { kind: "card"; key: string; group: IssueGroup; number: number }
  /** Up to `ITEMS_PER_ROW` consecutive segments of a card, from `index` on. */
  | { kind: "items"; key: string; group: IssueGroup; number: number; index: number; end: number; last: boolean }
  | { kind: "standalone"; key: string; segment: Segment; findingCount: number };

/**
 * A card's segments are laid out a few to a row: a large card is tens of thousands of
 * segments, and the list's bookkeeping costs per row.
 */
export const ITEMS_PER_ROW = 4;

/** The rows in drawing order; `standalone` are the segments with findings that form no group. */
export function groupedRows(groups: IssueGroup[], standalone: { segment: Segment; findingCount: number }[]): GroupedRow[] {
  const rows: GroupedRow[] = [{ kind: "banner", key: "banner" }];
  groups.forEach((group, g) => appendCardRows(rows, group, g + 1));
  appendStandaloneRows(rows, standalone, 0, standalone.length);
  return rows;
}

/** Adds a card's head and its segments' rows. */
export function appendCardRows(rows: GroupedRow[], group: IssueGroup, number: number): void {
  rows.push({ kind: "card", key: `card\u0000${group.groupKey}`, group, number });
  for (let index = 0; index < group.items.length; index += ITEMS_PER_ROW) {
    const end = Math.min(group.items.length, index + ITEMS_PER_ROW);
    rows.push({
      kind: "items",
      key: `items\u0000${group.groupKey}\u0000${group.items[index].segment.id}`,
      group,
      number,
      index,
      end,
      last: end === group.items.length,
    });
  }
}

/** Adds the standalone segments from `from` to `to` (their head before the first). */
export function appendStandaloneRows(rows: GroupedRow[], standalone: { segment: Segment; findingCount: number }[], from: number, to: number): void {
  if (from === 0 && standalone.length > 0) rows.push({ kind: "standaloneHead", key: "standalone" });
  for (let i = from; i < to; i++) {
    const { segment, findingCount } = standalone[i];
    rows.push({ kind: "standalone", key: `standalone\u0000${segment.id}`, segment, findingCount });
  }
}

/** A row's height guess before it has been drawn and measured. */
export function estimateGroupedRowHeight(row: GroupedRow): number {
  switch (row.kind) {
    case "banner":
      return 64;
    case "standaloneHead":
      return 96;
    case "card":
      return 96;
    case "items": {
      let height = row.last ? 12 : 0;
      for (let i = row.index; i < row.end; i++) {
        const { segment } = row.group.items[i];
        // Each segment's header line above its two texts side by side.
        height += 40 + Math.max(24, Math.ceil(Math.max(segment.source.length, segment.target.length) / 40) * 24);
      }
      return height;
    }
    case "standalone":
      return estimateRowHeight(row.segment, row.findingCount);
  }
}
