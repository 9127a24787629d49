// The grouped view as one flat list of rows, so that only the rows near the view are
// drawn however many groups and segments there are: the banner, each card's head and
// each of its segments, then the standalone segments under their own banner.
import type { IssueGroup } from "../grouping";
import type { Segment } from "../model";
import { estimateRowHeight } from "../resultsModel";

export type GroupedRow =
  | { kind: "banner"; key: string }
  | { kind: "standaloneHead"; key: string }
  | { kind: "card"; key: string; group: IssueGroup; number: number }
  | { kind: "item"; key: string; group: IssueGroup; number: number; index: number; last: boolean }
  | { kind: "standalone"; key: string; segment: Segment; findingCount: number };

/** The rows in drawing order; `standalone` are the segments with findings that form no group. */
export function groupedRows(groups: IssueGroup[], standalone: { segment: Segment; findingCount: number }[]): GroupedRow[] {
  const rows: GroupedRow[] = [{ kind: "banner", key: "banner" }];
  groups.forEach((group, g) => {
    const number = g + 1;
    rows.push({ kind: "card", key: `card\u0000${group.groupKey}`, group, number });
    group.items.forEach((item, index) => {
      rows.push({
        kind: "item",
        key: `item\u0000${group.groupKey}\u0000${item.segment.id}`,
        group,
        number,
        index,
        last: index === group.items.length - 1,
      });
    });
  });
  if (standalone.length > 0) rows.push({ kind: "standaloneHead", key: "standalone" });
  for (const { segment, findingCount } of standalone) {
    rows.push({ kind: "standalone", key: `standalone\u0000${segment.id}`, segment, findingCount });
  }
  return rows;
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
    case "item": {
      const { segment } = row.group.items[row.index];
      // The item's header line above the two texts side by side.
      return 32 + Math.max(24, Math.ceil(Math.max(segment.source.length, segment.target.length) / 40) * 24) + (row.last ? 20 : 8);
    }
    case "standalone":
      return estimateRowHeight(row.segment, row.findingCount);
  }
}
