// Where a picker's list opens: under its button, kept inside the window.

export interface Rect {
  left: number;
  bottom: number;
  width: number;
}

export interface ListPlacement {
  left: number;
  top: number;
  width: number;
  maxHeight: number;
}

interface PlacementRule {
  minWidth: number;
  minHeight: number;
  maxHeight: number;
  bottomMargin: number;
}

const EDGE_MARGIN = 8;
const GAP = 4;

export const LANGUAGE_LIST_RULE: PlacementRule = { minWidth: 180, minHeight: 160, maxHeight: 360, bottomMargin: 64 };
export const OPTION_LIST_RULE: PlacementRule = { minWidth: 220, minHeight: 180, maxHeight: 420, bottomMargin: 16 };

export function placeList(button: Rect, windowWidth: number, windowHeight: number, rule: PlacementRule): ListPlacement {
  const width = Math.max(button.width, rule.minWidth);
  const rightmost = windowWidth - EDGE_MARGIN - width;
  const left = Math.max(EDGE_MARGIN, Math.min(button.left, rightmost));
  const top = button.bottom + GAP;
  const maxHeight = Math.max(rule.minHeight, Math.min(rule.maxHeight, windowHeight - top - rule.bottomMargin));
  return { left, top, width, maxHeight };
}
