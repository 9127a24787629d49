// The window of rows a long list draws: which rows lie in or near the scroll area's view,
// where each row starts, and the list's whole height. Row heights start as guesses and
// become measured sizes once a row has been drawn; the running sums sit in a Fenwick
// tree, so a measured row moves the rows below it in O(log n) and finding the row at a
// scroll offset is O(log n), however many rows the list has (100,000 segments scroll
// without going over the whole list on every frame).
//
// A browser lays out only so tall a page (WebKit stops near 33.5 million px; 950,000
// segments are taller), so a list taller than `MAX_SCROLL_HEIGHT` gives the scroll area
// only that much height and maps the area's scrollTop onto its own offset: a drag of the
// scroll bar or a far jump lands proportionally over the whole list, while a small step
// (wheel, arrow keys, page keys) moves the list by as many pixels as the area moved. The
// rows are placed relative to the view, at their own start less the distance between the
// two offsets. A list under the cap keeps the two offsets equal.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";

export type RowKey = string | number;

export interface WindowRow {
  index: number;
  key: RowKey;
  start: number;
  size: number;
}

export interface RowWindowOptions {
  count: number;
  /** A row's key: a measured size stays with its key when the list changes around it. */
  keyOf: (index: number) => RowKey;
  /** A row's height before it has been drawn. */
  estimate: (index: number) => number;
  /** Rows drawn beyond each edge of the view. */
  overscan: number;
  /**
   * Rows drawn beyond each edge right after a far jump (a move of more than a view: a
   * drag of the scroll bar, a jump to a row), until the view has rested a moment; then
   * `overscan` again. A jump draws every row anew, so fewer rows make it a shorter frame.
   * `overscan` when not given.
   */
  overscanAfterJump?: number;
  /** Space kept under the last row. */
  paddingEnd?: number;
  /** Space at the top of the view that something sticky covers (a column header). */
  scrollPaddingStart?: number;
  /** Where the rows start in the scroll area's content (below a header drawn before them). */
  scrollMargin?: number;
}

/**
 * The most height a list gives its scroll area. WebKit lays out far more, but once the
 * area was scrolled near 10 million px it drew the sticky column header a few pixels
 * low, with the edge of a row showing above it; at 4 million px it draws it in place.
 */
export const MAX_SCROLL_HEIGHT = 4_000_000;

/** The view's size until the scroll area has been laid out. */
const INITIAL_VIEW_HEIGHT = 800;
/** How often a scroll to a row is checked again after the rows it passed were measured. */
const SCROLL_CHECKS = 4;
/** How long the view rests after a far jump before the full overscan is drawn. */
export const JUMP_REST_MS = 150;

/** Prefix sums of row heights: add at an index, sum below an index, find the row at an offset. */
class HeightSums {
  readonly size: number;
  private readonly tree: Float64Array;
  private readonly heights: Float64Array;
  private readonly top: number;

  constructor(heights: Float64Array) {
    this.size = heights.length;
    this.heights = heights;
    const tree = new Float64Array(this.size + 1);
    for (let i = 1; i <= this.size; i++) {
      tree[i] += heights[i - 1];
      const parent = i + (i & -i);
      if (parent <= this.size) tree[parent] += tree[i];
    }
    this.tree = tree;
    let top = 1;
    while (top * 2 <= this.size) top *= 2;
    this.top = top;
  }

  height(index: number): number {
    return this.heights[index];
  }

  setHeight(index: number, height: number): void {
    const delta = height - this.heights[index];
    if (delta === 0) return;
    this.heights[index] = height;
    for (let i = index + 1; i <= this.size; i += i & -i) this.tree[i] += delta;
  }

  /** The sum of the heights of the rows before `index`. */
  before(index: number): number {
    let sum = 0;
    for (let i = Math.min(index, this.size); i > 0; i -= i & -i) sum += this.tree[i];
    return sum;
  }

  total(): number {
    return this.before(this.size);
  }

  /**
   * The last row that starts above `offset` (the first row at or above 0; the last row
   * when the offset lies past the end). Rows of no height at the offset count as there.
   */
  indexAt(offset: number): number {
    if (this.size === 0) return -1;
    let position = 0;
    let remaining = offset;
    for (let step = this.top; step > 0; step >>= 1) {
      const next = position + step;
      if (next <= this.size && this.tree[next] < remaining) {
        position = next;
        remaining -= this.tree[next];
      }
    }
    return Math.min(position, this.size - 1);
  }
}

/**
 * One list's rows and their heights. The owner sets its options on every render
 * (`configure`, cheap unless the list changed), attaches the scroll area, calls
 * `scrollToIndex`; the component that draws the rows subscribes and draws `rows()`,
 * giving each row element `data-index` and `measureElement` as its ref.
 */
export class RowWindow {
  private options: RowWindowOptions = { count: 0, keyOf: (i) => i, estimate: () => 0, overscan: 0 };
  private sums = new HeightSums(new Float64Array(0));
  private readonly measured = new Map<RowKey, number>();
  private scrollElement: HTMLElement | null = null;
  private viewHeight = INITIAL_VIEW_HEIGHT;
  /** The scroll area's scrollTop as last read. */
  private scrollTop = 0;
  /** Where the view starts in the list's own height (equal to scrollTop under the cap). */
  private offset = 0;
  private version = 0;
  private drawn: WindowRow[] = [];
  private drawnFrom = -1;
  private drawnTo = -1;
  private readonly listeners = new Set<() => void>();
  /** Set when `configure` changed the window and the subscribers are yet to be told. */
  private configuredUnannounced = false;
  private resizeObserver: ResizeObserver | null = null;
  private readonly elements = new Set<HTMLElement>();
  private scrollCheck: number | null = null;
  /** Set while the view has not rested since a far jump. */
  private jumpRest: ReturnType<typeof setTimeout> | null = null;
  private readonly heightCap: number;

  /** `heightCap`: the most height the scroll area is given (lower only to try the mapping on small lists). */
  constructor(heightCap = MAX_SCROLL_HEIGHT) {
    this.heightCap = heightCap;
  }

  /**
   * Takes this render's options; the heights are laid out anew only when the list changed.
   * It runs while a component renders, so subscribers are told only by
   * `announceConfigured` (after the commit): telling them here would update another
   * component in the middle of this one's render.
   */
  configure(options: RowWindowOptions): void {
    const before = this.options;
    this.options = options;
    if (before.count === options.count && before.keyOf === options.keyOf && before.estimate === options.estimate) {
      if (before.overscan !== options.overscan || before.overscanAfterJump !== options.overscanAfterJump) this.changedInRender();
      return;
    }
    // An emptied list (the document closed) lets its measured heights go.
    if (options.count === 0) this.measured.clear();
    const heights = new Float64Array(options.count);
    const anyMeasured = this.measured.size > 0;
    for (let i = 0; i < options.count; i++) {
      const known = anyMeasured ? this.measured.get(options.keyOf(i)) : undefined;
      heights[i] = known ?? options.estimate(i);
    }
    this.sums = new HeightSums(heights);
    this.fitOffset();
    this.changedInRender();
  }

  /** Tells the subscribers of a change `configure` made, once the render that made it is committed. */
  announceConfigured(): void {
    if (!this.configuredUnannounced) return;
    this.configuredUnannounced = false;
    this.notify();
  }

  /** Forgets every measured height (the rows' look changed); the rows are measured again as they are drawn. */
  forgetMeasurements(): void {
    if (this.measured.size === 0) return;
    this.measured.clear();
    const { count, estimate } = this.options;
    const heights = new Float64Array(count);
    for (let i = 0; i < count; i++) heights[i] = estimate(i);
    this.sums = new HeightSums(heights);
    this.fitOffset();
    this.changed();
  }

  attach(element: HTMLElement | null): () => void {
    this.scrollElement = element;
    if (!element) return () => {};
    this.readView();
    const onScroll = () => {
      if (this.readView()) this.changed();
    };
    element.addEventListener("scroll", onScroll, { passive: true });
    let viewObserver: ResizeObserver | null = null;
    if (typeof ResizeObserver !== "undefined") {
      viewObserver = new ResizeObserver(onScroll);
      viewObserver.observe(element);
      this.resizeObserver = new ResizeObserver((entries) => this.onRowsResized(entries));
      for (const row of this.elements) this.resizeObserver.observe(row);
    }
    this.changed();
    return () => {
      element.removeEventListener("scroll", onScroll);
      viewObserver?.disconnect();
      this.resizeObserver?.disconnect();
      this.resizeObserver = null;
      if (this.scrollCheck !== null) cancelAnimationFrame(this.scrollCheck);
      this.scrollCheck = null;
      if (this.jumpRest !== null) clearTimeout(this.jumpRest);
      this.jumpRest = null;
      if (this.scrollElement === element) this.scrollElement = null;
    };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getVersion = (): number => this.version;

  /** The height the rows' container gives the scroll area (the list's own height, at most the cap). */
  totalSize(): number {
    return Math.min(this.listHeight(), this.heightCap);
  }

  /** Where a row is placed in the rows' container (its start in the list under the cap). */
  startOf(index: number): number | undefined {
    return index >= 0 && index < this.sums.size ? this.sums.before(index) - this.placement() : undefined;
  }

  /** The list's own height: the rows and the space under them. */
  private listHeight(): number {
    return this.sums.total() + (this.options.paddingEnd ?? 0);
  }

  private scaled(): boolean {
    return this.listHeight() > this.heightCap;
  }

  /** How far above its own start a row is placed: the list's offset less the area's scrollTop. */
  private placement(): number {
    return this.offset - this.scrollTop;
  }

  /** The scrollTop past which the area is at its bottom, and the offset that shows the list's end there. */
  private ends(): { scrollEnd: number; offsetEnd: number } {
    const height = this.listHeight();
    const scrollEnd = Math.max(1, this.heightCap - this.viewHeight);
    return { scrollEnd, offsetEnd: scrollEnd + (height - this.heightCap) };
  }

  /** The list's offset for a scrollTop reached by a drag or a far jump: the same share of the way. */
  private offsetFor(scrollTop: number): number {
    if (scrollTop <= 0) return 0;
    const { scrollEnd, offsetEnd } = this.ends();
    // Past the end of the mapped range (the space of a sticky header), pixel for pixel.
    if (scrollTop >= scrollEnd) return scrollTop - scrollEnd + offsetEnd;
    return (scrollTop * offsetEnd) / scrollEnd;
  }

  /** The scrollTop that shows the list at `offset` after a far jump (the inverse of `offsetFor`). */
  private scrollTopFor(offset: number): number {
    if (offset <= 0) return 0;
    const { scrollEnd, offsetEnd } = this.ends();
    if (offset >= offsetEnd) return offset - offsetEnd + scrollEnd;
    // Off the very ends, so that a step back towards them still reaches the first or last rows.
    return Math.min(scrollEnd - 1, Math.max(1, Math.round((offset * scrollEnd) / offsetEnd)));
  }

  /**
   * After the heights changed: under the cap the offsets are equal again; above it the
   * view stays inside the list, and an area at its top or bottom shows the list's first
   * or last rows there (as a browser keeps a list that grew or shrank at its end).
   */
  private fitOffset(): void {
    if (!this.scaled()) {
      this.offset = this.scrollTop;
      return;
    }
    const { scrollEnd, offsetEnd } = this.ends();
    if (this.scrollTop <= 0 || this.scrollTop >= scrollEnd) this.offset = this.offsetFor(this.scrollTop);
    else this.offset = Math.min(offsetEnd, Math.max(0, this.offset));
  }

  /** The rows in or near the view, top to bottom. */
  rows(): WindowRow[] {
    const { count, keyOf } = this.options;
    if (count === 0 || this.sums.size !== count) return NO_ROWS;
    const overscan = this.jumpRest !== null ? this.options.overscanAfterJump ?? this.options.overscan : this.options.overscan;
    const viewStart = this.offset - (this.options.scrollMargin ?? 0);
    const first = Math.max(0, this.sums.indexAt(viewStart) - overscan);
    const last = Math.min(count - 1, this.sums.indexAt(viewStart + this.viewHeight) + overscan);
    if (first === this.drawnFrom && last === this.drawnTo && this.drawnVersion === this.version) return this.drawn;
    const rows: WindowRow[] = [];
    let start = this.sums.before(first) - this.placement();
    for (let index = first; index <= last; index++) {
      const size = this.sums.height(index);
      rows.push({ index, key: keyOf(index), start, size });
      start += size;
    }
    this.drawn = rows;
    this.drawnFrom = first;
    this.drawnTo = last;
    this.drawnVersion = this.version;
    return rows;
  }

  private drawnVersion = -1;

  /**
   * The ref of a drawn row's element (which carries `data-index`): measures it, follows
   * its size while it is drawn, and lets it go when it is removed.
   */
  measureElement = (element: HTMLElement | null): (() => void) | undefined => {
    if (!element) return undefined;
    this.elements.add(element);
    this.resizeObserver?.observe(element);
    const index = Number(element.dataset.index);
    if (Number.isInteger(index) && index >= 0 && index < this.options.count) {
      if (this.applyHeights([[index, Math.round(element.getBoundingClientRect().height)]])) this.changed();
    }
    return () => {
      this.elements.delete(element);
      this.resizeObserver?.unobserve(element);
    };
  };

  /** Scrolls just enough to show the row below the sticky space, unless it is in view already. */
  scrollToIndex(index: number): void {
    if (!this.scrollElement || index < 0 || index >= this.options.count) return;
    if (this.scrollCheck !== null) cancelAnimationFrame(this.scrollCheck);
    this.scrollCheck = null;
    this.scrollTowards(index, SCROLL_CHECKS);
  }

  private scrollTowards(index: number, checksLeft: number): void {
    const element = this.scrollElement;
    if (!element || index >= this.options.count) return;
    this.readView();
    const target = this.offsetShowing(index);
    if (target === null) return;
    this.scrollToOffset(element, target);
    // Rows drawn on the way are measured and may move the row; look again once they are.
    if (checksLeft > 0 && typeof requestAnimationFrame === "function") {
      this.scrollCheck = requestAnimationFrame(() => {
        this.scrollCheck = null;
        this.scrollTowards(index, checksLeft - 1);
      });
    }
  }

  /** Scrolls the area so that the view starts at `target` in the list. */
  private scrollToOffset(element: HTMLElement, target: number): void {
    if (!this.scaled()) {
      element.scrollTop = target;
      if (this.readView()) this.changed();
      return;
    }
    // A short way keeps the rows where they are placed and moves the area as far as the
    // list; a long way goes to the same share of the area as of the list.
    const step = target - this.offset;
    let top = this.scrollTop + step;
    if (Math.abs(step) > this.viewHeight || top <= 0 || top >= this.ends().scrollEnd) top = this.scrollTopFor(target);
    element.scrollTop = top;
    const reached = element.scrollTop;
    const from = this.offset;
    this.viewHeight = element.clientHeight;
    this.scrollTop = reached;
    this.offset = Math.abs(reached - top) < 1 ? target + (reached - top) : this.offsetFor(reached);
    this.noteMove(from);
    this.changed();
  }

  /** Where to scroll so that the row shows, or null when it shows already. */
  private offsetShowing(index: number): number | null {
    const start = (this.options.scrollMargin ?? 0) + this.sums.before(index);
    const end = start + this.sums.height(index);
    const padding = this.options.scrollPaddingStart ?? 0;
    const viewStart = this.offset + padding;
    const viewEnd = this.offset + this.viewHeight;
    const larger = this.viewHeight > 0 && end - start > viewEnd - viewStart;
    let target: number;
    if (larger && start <= viewStart && end >= viewEnd) return null;
    if (end >= viewEnd) target = larger ? start - padding : end - this.viewHeight;
    else if (start <= viewStart) target = start - padding;
    else return null;
    const element = this.scrollElement!;
    let max = Math.max(0, element.scrollHeight - element.clientHeight);
    if (this.scaled()) max = Math.max(this.ends().offsetEnd, this.offsetFor(max));
    target = Math.max(0, Math.min(max, target));
    return Math.abs(target - this.offset) < 1 ? null : target;
  }

  private onRowsResized(entries: ResizeObserverEntry[]): void {
    const heights: [number, number][] = [];
    for (const entry of entries) {
      const element = entry.target as HTMLElement;
      if (!element.isConnected) continue;
      const index = Number(element.dataset.index);
      if (!Number.isInteger(index) || index < 0 || index >= this.options.count) continue;
      const box = entry.borderBoxSize?.[0];
      heights.push([index, Math.round(box ? box.blockSize : element.getBoundingClientRect().height)]);
    }
    if (this.applyHeights(heights)) this.changed();
  }

  /**
   * Records measured heights; a row above the view that turned out taller or shorter
   * moves the view by as much, so what is on screen stays where it is. True when a
   * height changed.
   */
  private applyHeights(heights: [number, number][]): boolean {
    // The view may have moved since the last scroll event (a scroll to the top): anchor
    // to where it is now.
    this.readView();
    let changed = false;
    let shift = 0;
    for (const [index, height] of heights) {
      const key = this.options.keyOf(index);
      const firstTime = !this.measured.has(key);
      this.measured.set(key, height);
      const delta = height - this.sums.height(index);
      if (delta === 0) continue;
      const start = (this.options.scrollMargin ?? 0) + this.sums.before(index);
      // A row first measured that starts above the view, or one wholly above it.
      const above = firstTime ? start < this.offset + shift : start + this.sums.height(index) <= this.offset + shift;
      this.sums.setHeight(index, height);
      if (above) shift += delta;
      changed = true;
    }
    if (this.scaled()) {
      // Above the cap the rows are placed relative to the view: moving the list's offset
      // with them keeps them on screen without touching the scroll area.
      this.offset += shift;
      if (changed) this.fitOffset();
    } else if ((shift !== 0 || this.offset !== this.scrollTop) && this.scrollElement) {
      // (Also when the list just came under the cap: the area takes the list's offset.)
      this.scrollElement.scrollTop = this.offset + shift;
      this.readView();
    }
    return changed;
  }

  /** Reads the scroll area's position and height; true when either changed. */
  private readView(): boolean {
    const element = this.scrollElement;
    if (!element) return false;
    const top = element.scrollTop;
    const height = element.clientHeight;
    if (top === this.scrollTop && height === this.viewHeight) return false;
    const step = top - this.scrollTop;
    const from = this.offset;
    this.scrollTop = top;
    this.viewHeight = height;
    if (!this.scaled()) this.offset = top;
    else if (top <= 0) this.offset = 0;
    else if (step !== 0) {
      const { scrollEnd, offsetEnd } = this.ends();
      // A step of at most a view (wheel, keys) moves the list as far; a drag of the
      // scroll bar or a far jump goes to the same share of the list.
      if (Math.abs(step) <= height && top < scrollEnd) this.offset = Math.min(offsetEnd, Math.max(0, this.offset + step));
      else this.offset = this.offsetFor(top);
    }
    this.noteMove(from);
    return true;
  }

  /**
   * After the view moved from `from`: a far jump draws the smaller overscan until the
   * view has rested for `JUMP_REST_MS`, then the window is drawn again with the full one.
   */
  private noteMove(from: number): void {
    const { overscan, overscanAfterJump = overscan } = this.options;
    if (overscanAfterJump === overscan || Math.abs(this.offset - from) <= this.viewHeight) return;
    if (this.jumpRest !== null) clearTimeout(this.jumpRest);
    this.jumpRest = setTimeout(() => {
      this.jumpRest = null;
      this.changed();
    }, JUMP_REST_MS);
  }

  private changed(): void {
    this.version++;
    this.notify();
  }

  private notify(): void {
    for (const listener of this.listeners) listener();
  }

  /** A change whose renders are under way already: a newer version, its subscribers told later. */
  private changedInRender(): void {
    this.version++;
    this.configuredUnannounced = true;
  }
}

const NO_ROWS: WindowRow[] = [];

/**
 * A `RowWindow` kept for the component's life, configured on every render and attached
 * to the scroll area (looked up after every commit: the area may be drawn by a parent
 * whose ref is set after this component's layout effects ran).
 */
export function useRowWindow(options: RowWindowOptions, scrollElement: () => HTMLElement | null): RowWindow {
  const [rowWindow] = useState(() => new RowWindow());
  rowWindow.configure(options);
  // A component that draws the rows but did not render with this one still redraws.
  useLayoutEffect(() => rowWindow.announceConfigured());
  const attached = useRef<{ element: HTMLElement; detach: () => void } | null>(null);
  const follow = () => {
    const element = scrollElement();
    if (attached.current?.element === element) return;
    attached.current?.detach();
    attached.current = element ? { element, detach: rowWindow.attach(element) } : null;
  };
  useLayoutEffect(follow);
  useEffect(follow);
  useEffect(
    () => () => {
      attached.current?.detach();
      attached.current = null;
    },
    [],
  );
  return rowWindow;
}

/** Redraws the calling component whenever the window's rows or heights change. */
export function useRowWindowVersion(rowWindow: RowWindow): number {
  return useSyncExternalStore(rowWindow.subscribe, rowWindow.getVersion, rowWindow.getVersion);
}
