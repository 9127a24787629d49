// Where the guide card goes: beside its anchor when there is room, else below or above
// it, else centred near the top; always kept inside the window.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface PlacementInput {
  /** The category row during the category-ignore step, else the highlight box, else null. */
  anchor: Box | null;
  windowWidth: number;
  windowHeight: number;
  cardHeight: number;
  /** The last guide page aligns the card's bottom with the anchor's bottom. */
  lastPage: boolean;
  /** A practice category is selected: the card goes under or over the anchor. */
  categorySelected: boolean;
}

export const CARD_MAX_WIDTH = 350;
const GAP = 16;
const EDGE = 12;
const TOP_MIN = 48;
const CENTRED_TOP = 90;

export function cardWidth(windowWidth: number): number {
  return Math.min(CARD_MAX_WIDTH, windowWidth - 24);
}

export function placeCard(input: PlacementInput): { left: number; top: number; width: number } {
  const { anchor, windowWidth, windowHeight, cardHeight } = input;
  const width = cardWidth(windowWidth);
  if (!anchor) {
    return { left: Math.max(EDGE, (windowWidth - width) / 2), top: clampTop(CENTRED_TOP, windowHeight, cardHeight), width };
  }
  const anchorRight = anchor.left + anchor.width;
  const anchorBottom = anchor.top + anchor.height;
  let left = anchorRight + width + 20 < windowWidth ? anchorRight + GAP : Math.max(EDGE, anchor.left - width - GAP);
  let top = input.lastPage ? anchorBottom - cardHeight : anchor.top;
  top = clampTop(top, windowHeight, cardHeight);

  const fitsRight = anchorRight + GAP + width + EDGE <= windowWidth;
  const fitsLeft = anchor.left - GAP - width >= EDGE;
  if (input.categorySelected || (!fitsRight && !fitsLeft)) {
    const below = anchorBottom + GAP;
    const above = anchor.top - GAP - cardHeight;
    if (below + cardHeight <= windowHeight - EDGE) {
      top = below;
      left = Math.max(EDGE, Math.min(anchor.left, windowWidth - width - EDGE));
    } else if (above >= TOP_MIN) {
      top = above;
      left = Math.max(EDGE, Math.min(anchor.left, windowWidth - width - EDGE));
    }
  }
  return { left, top, width };
}

function clampTop(top: number, windowHeight: number, cardHeight: number): number {
  return Math.max(TOP_MIN, Math.min(top, windowHeight - cardHeight - EDGE));
}

/** A measured element's box padded on every side and kept `inset` px inside the window. */
export function highlightBox(rect: Box | null, padding: number, windowWidth: number, windowHeight: number, inset = 4): Box | null {
  if (!rect || rect.width <= 0 || rect.height <= 0) return null;
  const left = Math.max(inset, rect.left - padding);
  const top = Math.max(inset, rect.top - padding);
  const right = Math.min(windowWidth - inset, rect.left + rect.width + padding);
  const bottom = Math.min(windowHeight - inset, rect.top + rect.height + padding);
  if (right <= left || bottom <= top) return null;
  return { left, top, width: right - left, height: bottom - top };
}
