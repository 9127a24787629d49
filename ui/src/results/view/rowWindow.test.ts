import { afterEach, describe, expect, it, vi } from "vitest";
import { JUMP_REST_MS, MAX_SCROLL_HEIGHT, RowWindow, type RowWindowOptions } from "./rowWindow";

/** A scroll area as the window reads it: position, height, content height, scroll events. */
function scrollArea(height: number) {
  const listeners = new Set<() => void>();
  const area = {
    scrollTop: 0,
    clientHeight: height,
    scrollHeight: 1_000_000,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
    scrollTo(top: number) {
      area.scrollTop = top;
      for (const listener of listeners) listener();
    },
  };
  return area;
}

function attached(options: Partial<RowWindowOptions> & { heights: number[] }, viewHeight = 100) {
  const { heights, ...rest } = options;
  const rowWindow = new RowWindow();
  rowWindow.configure({ count: heights.length, keyOf: (i) => `k${i}`, estimate: (i) => heights[i], overscan: 0, ...rest });
  const area = scrollArea(viewHeight);
  rowWindow.attach(area as unknown as HTMLElement);
  return { rowWindow, area };
}

/** A drawn row's element of the given height. */
function rowElement(index: number, height: number): HTMLElement {
  const element = document.createElement("div");
  element.dataset.index = String(index);
  element.getBoundingClientRect = () => ({ height }) as DOMRect;
  return element;
}

// A small generator, so the heights are the same on every run.
function heightsFrom(seed: number, count: number): number[] {
  let state = seed;
  return Array.from({ length: count }, () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    // Every seventh row has no height (a row drawn empty), the others 1 to 120 px.
    return state % 7 === 0 ? 0 : 1 + (state % 120);
  });
}

/** The rows that a plain walk over the heights finds in view [offset, offset + view). */
function rowsByWalking(heights: number[], offset: number, view: number): number[] {
  const shown: number[] = [];
  let start = 0;
  heights.forEach((height, index) => {
    const end = start + height;
    const covers = (start <= offset && offset < end) || (start >= offset && start < offset + view) || (height === 0 && start === offset);
    if (covers) shown.push(index);
    start = end;
  });
  return shown;
}

describe("RowWindow", () => {
  it("draws the rows that cover the view, wherever it is scrolled to", () => {
    const heights = heightsFrom(7, 1000);
    const total = heights.reduce((a, b) => a + b, 0);
    const { rowWindow, area } = attached({ heights });
    expect(rowWindow.totalSize()).toBe(total);
    for (const offset of [0, 1, 59, 60, 61, 5000, 12345, total - 100, total - 1]) {
      area.scrollTo(offset);
      const drawn = rowWindow.rows().map((row) => row.index);
      const expected = rowsByWalking(heights, offset, 100);
      // Every row in view is drawn, in order, and nothing far from the view.
      for (const index of expected) expect(drawn, `offset ${offset}`).toContain(index);
      expect(drawn).toEqual([...drawn].sort((a, b) => a - b));
      expect(drawn.length, `offset ${offset}`).toBeLessThanOrEqual(expected.length + 2);
      for (const row of rowWindow.rows()) {
        expect(row.start).toBe(heights.slice(0, row.index).reduce((a, b) => a + b, 0));
        expect(row.size).toBe(heights[row.index]);
      }
    }
  });

  it("draws every row of a list whose rows have no height yet, and none of an empty list", () => {
    const { rowWindow } = attached({ heights: [0, 0, 0, 0] });
    expect(rowWindow.rows().map((row) => row.index)).toEqual([0, 1, 2, 3]);
    rowWindow.configure({ count: 0, keyOf: (i) => i, estimate: () => 10, overscan: 2 });
    expect(rowWindow.rows()).toEqual([]);
    expect(rowWindow.totalSize()).toBe(0);
  });

  it("adds the overscan on each side and the space under the last row", () => {
    const { rowWindow, area } = attached({ heights: new Array(100).fill(10), overscan: 3, paddingEnd: 12 });
    area.scrollTo(505);
    // Rows 50 to 60 are in view.
    expect(rowWindow.rows().map((row) => row.index)).toEqual(Array.from({ length: 17 }, (_, i) => 47 + i));
    expect(rowWindow.totalSize()).toBe(1012);
  });

  it("moves the rows below a measured row, and keeps a measured height with its key when the list changes", () => {
    const { rowWindow } = attached({ heights: [10, 10, 10, 10] });
    rowWindow.measureElement(rowElement(1, 40));
    expect(rowWindow.startOf(2)).toBe(50);
    expect(rowWindow.totalSize()).toBe(70);
    // The list loses its first row: the measured row is now the first, with its height.
    const keys = ["k1", "k2", "k3"];
    rowWindow.configure({ count: 3, keyOf: (i) => keys[i], estimate: () => 10, overscan: 0 });
    expect(rowWindow.rows().map((row) => [row.key, row.start, row.size])).toEqual([
      ["k1", 0, 40],
      ["k2", 40, 10],
      ["k3", 50, 10],
    ]);
    rowWindow.forgetMeasurements();
    expect(rowWindow.totalSize()).toBe(30);
    // A list emptied and filled again (another document) starts from the guesses.
    rowWindow.measureElement(rowElement(0, 99));
    rowWindow.configure({ count: 0, keyOf: (i) => keys[i], estimate: () => 10, overscan: 0 });
    rowWindow.configure({ count: 3, keyOf: (i) => keys[i], estimate: () => 10, overscan: 0 });
    expect(rowWindow.totalSize()).toBe(30);
  });

  it("keeps what is on screen in place when a row above the view turns out taller or shorter", () => {
    const { rowWindow, area } = attached({ heights: new Array(100).fill(50) });
    area.scrollTo(1000);
    // Row 5 (above the view) is first measured 30 px taller: the view follows it.
    rowWindow.measureElement(rowElement(5, 80));
    expect(area.scrollTop).toBe(1030);
    // Row 30 (below the view) changes nothing on screen.
    rowWindow.measureElement(rowElement(30, 10));
    expect(area.scrollTop).toBe(1030);
    // Measured again, shorter, still wholly above the view.
    rowWindow.measureElement(rowElement(5, 20));
    expect(area.scrollTop).toBe(970);
  });

  it("scrolls to a row only as far as needed, below the sticky space at the top", () => {
    const { rowWindow, area } = attached({ heights: new Array(100).fill(50), scrollPaddingStart: 20 }, 200);
    area.scrollTo(1000);
    // In view: no scroll.
    rowWindow.scrollToIndex(21);
    expect(area.scrollTop).toBe(1000);
    // Below the view: its end meets the view's end.
    rowWindow.scrollToIndex(40);
    expect(area.scrollTop).toBe(40 * 50 + 50 - 200);
    // Above the view: its start shows just under the sticky header.
    rowWindow.scrollToIndex(3);
    expect(area.scrollTop).toBe(3 * 50 - 20);
    // Under the sticky space counts as hidden.
    area.scrollTo(3 * 50 - 10);
    rowWindow.scrollToIndex(3);
    expect(area.scrollTop).toBe(130);
  });

  it("counts a header drawn before the rows in the area's content when it scrolls to a row", () => {
    const HEADER = 20;
    const rowWindow = new RowWindow();
    rowWindow.configure({ count: 100, keyOf: (i) => i, estimate: () => 50, overscan: 0, scrollPaddingStart: HEADER, scrollMargin: HEADER });
    const area = browserArea(rowWindow, 200, HEADER);
    rowWindow.attach(area as unknown as HTMLElement);
    /** Where a row shows, from the top of the view. */
    const at = (index: number) => HEADER + index * 50 - area.scrollTop;
    rowWindow.scrollToIndex(40);
    expect(at(40) + 50).toBe(200);
    rowWindow.scrollToIndex(3);
    expect(at(3)).toBe(HEADER);
    // The rows drawn are the ones in view: the header's height down from the area's top.
    area.scrollTo(HEADER + 1010);
    expect(rowWindow.rows().map((row) => row.index)).toEqual([20, 21, 22, 23, 24]);
  });

  it("tells subscribers when the drawn rows change", () => {
    const { rowWindow, area } = attached({ heights: new Array(100).fill(50) });
    let calls = 0;
    const unsubscribe = rowWindow.subscribe(() => calls++);
    const before = rowWindow.getVersion();
    area.scrollTo(500);
    expect(calls).toBe(1);
    expect(rowWindow.getVersion()).not.toBe(before);
    unsubscribe();
    area.scrollTo(900);
    expect(calls).toBe(1);
  });
});

/** A scroll area that behaves as a browser's: its content is the rows' container, scrollTop stays in range. */
function browserArea(rowWindow: RowWindow, height: number, headerHeight = 0) {
  const listeners = new Set<() => void>();
  let top = 0;
  const area = {
    clientHeight: height,
    get scrollHeight() {
      return headerHeight + rowWindow.totalSize();
    },
    get scrollTop() {
      return top;
    },
    set scrollTop(value: number) {
      top = Math.max(0, Math.min(area.scrollHeight - height, Math.round(value)));
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
    /** The user scrolls (wheel, keys, scroll bar): the area moves, then the scroll event. */
    scrollTo(value: number) {
      area.scrollTop = value;
      for (const listener of listeners) listener();
    },
    scrollBy(delta: number) {
      area.scrollTo(top + delta);
    },
  };
  return area;
}

describe("RowWindow over a list taller than the scroll height cap", () => {
  // 950,000 rows of 92 px: about 87 million px, far over what a browser lays out.
  const COUNT = 950_000;
  const ROW = 92;
  const VIEW = 700;

  function huge(options: Partial<RowWindowOptions> = {}, headerHeight = 0) {
    const rowWindow = new RowWindow();
    rowWindow.configure({ count: COUNT, keyOf: (i) => i, estimate: () => ROW, overscan: 0, ...options });
    const area = browserArea(rowWindow, VIEW, headerHeight);
    rowWindow.attach(area as unknown as HTMLElement);
    /** Each drawn row's index and where it shows, from the top of the view (the rows start under the header). */
    const onScreen = () => rowWindow.rows().map((row) => [row.index, headerHeight + row.start - area.scrollTop] as const);
    return { rowWindow, area, onScreen };
  }

  /** The rows in view are consecutive and laid end to end with no gap, and they fill the view. */
  function expectViewFilled(rows: readonly (readonly [number, number])[], top = 0) {
    expect(rows.length).toBeGreaterThan(0);
    rows.forEach(([index, top], i) => {
      if (i > 0) {
        expect(index).toBe(rows[i - 1][0] + 1);
        expect(top).toBe(rows[i - 1][1] + ROW);
      }
    });
    expect(rows[0][1]).toBeLessThanOrEqual(top);
    expect(rows[rows.length - 1][1] + ROW).toBeGreaterThanOrEqual(VIEW);
  }

  it("gives the area no more than the cap, and shows the first, middle and last rows at the top, middle and bottom", () => {
    const { rowWindow, area, onScreen } = huge();
    expect(rowWindow.totalSize()).toBe(MAX_SCROLL_HEIGHT);
    const max = area.scrollHeight - VIEW;

    area.scrollTo(0);
    expect(onScreen()[0]).toEqual([0, 0]);
    expectViewFilled(onScreen());

    area.scrollTo(max / 2);
    const middle = onScreen();
    expectViewFilled(middle);
    // Half-way down the scroll bar is half-way down the list.
    const halfWay = (COUNT * ROW - VIEW) / 2 / ROW;
    expect(Math.abs(middle[0][0] - halfWay)).toBeLessThan(2);

    area.scrollTo(max);
    const bottom = onScreen();
    expectViewFilled(bottom);
    expect(bottom[bottom.length - 1]).toEqual([COUNT - 1, VIEW - ROW]);
    // Every drawn row lies inside the rows' container.
    for (const row of rowWindow.rows()) {
      expect(row.start).toBeGreaterThanOrEqual(0);
      expect(row.start + row.size).toBeLessThanOrEqual(rowWindow.totalSize());
    }
  });

  it("moves the rows pixel for pixel on small steps, and proportionally on a drag of the scroll bar", () => {
    const { area, onScreen } = huge();
    const max = area.scrollHeight - VIEW;
    area.scrollTo(Math.round(max * 0.4));
    const before = new Map(onScreen());
    // Wheel steps and a page step, down then up.
    for (const step of [53, 120, VIEW * 0.9, -40, -VIEW]) {
      const was = new Map(onScreen());
      area.scrollBy(step);
      const moved = onScreen().filter(([index]) => was.has(index));
      expect(moved.length, `step ${step}`).toBeGreaterThan(0);
      for (const [index, top] of moved) expect(top, `step ${step}`).toBe(was.get(index)! - Math.round(step));
      expectViewFilled(onScreen());
    }
    // Back where it started: the same rows in the same places.
    area.scrollTo(Math.round(max * 0.4));
    expect(new Map(onScreen())).toEqual(before);
    // A drag to three quarters of the bar shows the rows three quarters down the list.
    area.scrollTo(Math.round(max * 0.75));
    expectViewFilled(onScreen());
    expect(Math.abs(onScreen()[0][0] - (0.75 * (COUNT * ROW - VIEW)) / ROW)).toBeLessThan(2);
  });

  it("reaches the first rows by small steps up after wandering from a drag", () => {
    const { area, onScreen } = huge();
    area.scrollTo(5000);
    // Steps up until the area is at its top: the first row shows at the top, nothing blank on the way.
    while (area.scrollTop > 0) {
      area.scrollBy(-100);
      expectViewFilled(onScreen());
    }
    expect(onScreen()[0]).toEqual([0, 0]);
  });

  it("scrolls to the last, the first and a middle row, below the sticky header, and one row on without moving the others", () => {
    const HEADER = 30;
    // The column header is drawn before the rows, in the area's content, and stays over them.
    const { rowWindow, area, onScreen } = huge({ scrollPaddingStart: HEADER, scrollMargin: HEADER }, HEADER);
    const at = (index: number) => onScreen().find(([i]) => i === index)?.[1];

    rowWindow.scrollToIndex(COUNT - 1);
    expect(at(COUNT - 1)).toBe(VIEW - ROW);
    // The area's own bottom shows the same rows (the scroll event the move brings changes nothing).
    area.scrollTo(area.scrollTop);
    expect(at(COUNT - 1)).toBe(VIEW - ROW);

    rowWindow.scrollToIndex(0);
    expect(area.scrollTop).toBe(0);
    expect(at(0)).toBe(HEADER);

    // Far below: its end at the view's end.
    rowWindow.scrollToIndex(475_123);
    expect(at(475_123)).toBe(VIEW - ROW);
    expectViewFilled(onScreen());

    // The next row below the view (keyboard navigation): the rows move up by just enough.
    const next = 475_124;
    const was = new Map(onScreen());
    rowWindow.scrollToIndex(next);
    expect(at(next)).toBe(VIEW - ROW);
    for (const [index, top] of onScreen()) if (was.has(index)) expect(top).toBe(was.get(index)! - ROW);
    // And a small step of the user from there goes on pixel for pixel.
    area.scrollBy(-10);
    expect(at(next)).toBe(VIEW - ROW + 10);
    // Above the view, near and far: its start just under the header.
    for (const index of [next - 10, 100_000]) {
      rowWindow.scrollToIndex(index);
      expect(at(index), `row ${index}`).toBe(HEADER);
      expectViewFilled(onScreen());
    }
    // Far below again, and the one just under the last row shown.
    for (const index of [900_000, 900_001]) {
      rowWindow.scrollToIndex(index);
      expect(at(index), `row ${index}`).toBe(VIEW - ROW);
      expectViewFilled(onScreen());
    }
  });

  it("keeps the screen still when a row above the view is measured, without moving the area", () => {
    const { rowWindow, area, onScreen } = huge({ overscan: 2 });
    area.scrollTo(4_000_000);
    const before = new Map(onScreen());
    const [firstDrawn] = onScreen()[0];
    const scrollTop = area.scrollTop;
    // The overscan row above the view turns out taller.
    rowWindow.measureElement(rowElement(firstDrawn, ROW + 40));
    expect(area.scrollTop).toBe(scrollTop);
    for (const [index, top] of onScreen()) if (index !== firstDrawn && before.has(index)) expect(top).toBe(before.get(index));
  });

  it("keeps the last row at the bottom of an area scrolled to its end when the rows in view are measured", () => {
    const { rowWindow, area, onScreen } = huge();
    area.scrollTo(area.scrollHeight - VIEW);
    // The rows in view turn out shorter than guessed, the last one taller.
    for (const [index] of onScreen()) rowWindow.measureElement(rowElement(index, index === COUNT - 1 ? ROW + 30 : ROW - 20));
    const rows = rowWindow.rows();
    const last = rows.at(-1)!;
    expect([last.index, last.start + last.size - area.scrollTop]).toEqual([COUNT - 1, VIEW]);
    expect(rows[0].start - area.scrollTop).toBeLessThanOrEqual(0);
  });

  it("leaves a list at the cap as it was: rows at their own starts, the area's scrollTop the list's offset", () => {
    const heights = new Array(100).fill(10);
    const rowWindow = new RowWindow(1000);
    rowWindow.configure({ count: 100, keyOf: (i) => i, estimate: (i) => heights[i], overscan: 0, scrollPaddingStart: 5 });
    const area = browserArea(rowWindow, 100);
    rowWindow.attach(area as unknown as HTMLElement);
    expect(rowWindow.totalSize()).toBe(1000);
    for (const top of [0, 37, 455, 899]) {
      area.scrollTo(top);
      for (const row of rowWindow.rows()) expect(row.start).toBe(row.index * 10);
      expect(rowWindow.rows()[0].index).toBe(Math.floor(top / 10));
    }
    rowWindow.scrollToIndex(20);
    expect(area.scrollTop).toBe(195);
    // One measured row more than the cap: now mapped, and the rows still fill the view.
    rowWindow.measureElement(rowElement(99, 11));
    expect(rowWindow.totalSize()).toBe(1000);
    area.scrollTo(900);
    const last = rowWindow.rows().at(-1)!;
    expect([last.index, last.start + last.size - area.scrollTop]).toEqual([99, 100]);
  });
});

describe("RowWindow right after a far jump", () => {
  afterEach(() => vi.useRealTimers());

  /** Rows of 10 px in a view of 100 px, with an overscan of 5, and 1 right after a jump. */
  function jumping(count = 1000, heightCap?: number) {
    vi.useFakeTimers();
    const rowWindow = new RowWindow(heightCap);
    rowWindow.configure({ count, keyOf: (i) => i, estimate: () => 10, overscan: 5, overscanAfterJump: 1 });
    const area = browserArea(rowWindow, 100);
    rowWindow.attach(area as unknown as HTMLElement);
    const drawn = () => rowWindow.rows().map((row) => row.index);
    const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
    return { rowWindow, area, drawn, range };
  }

  it("draws the smaller overscan after a jump of more than a view, and the full one once the view has rested", () => {
    const { rowWindow, area, drawn, range } = jumping();
    let calls = 0;
    rowWindow.subscribe(() => calls++);
    // Rows 50 to 60 are in view.
    area.scrollTo(505);
    expect(drawn()).toEqual(range(49, 61));
    // Steps within a view meanwhile keep it small, and so does a further jump, which
    // starts the rest again.
    area.scrollBy(30);
    expect(drawn()).toEqual(range(52, 64));
    vi.advanceTimersByTime(JUMP_REST_MS - 1);
    area.scrollTo(5005);
    vi.advanceTimersByTime(JUMP_REST_MS - 1);
    expect(drawn()).toEqual(range(499, 511));
    // Rested: drawn again with the full overscan, and the subscribers are told.
    const before = calls;
    vi.advanceTimersByTime(1);
    expect(calls).toBe(before + 1);
    expect(drawn()).toEqual(range(495, 515));
    // Steps of at most a view keep the full overscan.
    area.scrollBy(100);
    area.scrollBy(-60);
    expect(drawn()).toEqual(range(499, 519));
    expect(vi.getTimerCount()).toBe(0);
  });

  it("does the same for a scroll to a far row and over a list above the height cap", () => {
    const { rowWindow, area, drawn, range } = jumping(200_000, 50_000);
    for (const jump of [() => rowWindow.scrollToIndex(150_000), () => area.scrollTo(25_000), () => rowWindow.scrollToIndex(20)]) {
      jump();
      const narrow = drawn();
      vi.advanceTimersByTime(JUMP_REST_MS);
      expect(drawn()).toEqual(range(Math.max(0, narrow[0] - 4), narrow[narrow.length - 1] + 4));
    }
  });

  it("stops waiting for the rest when the scroll area goes", () => {
    vi.useFakeTimers();
    const rowWindow = new RowWindow();
    rowWindow.configure({ count: 1000, keyOf: (i) => i, estimate: () => 10, overscan: 5, overscanAfterJump: 1 });
    const area = browserArea(rowWindow, 100);
    const detach = rowWindow.attach(area as unknown as HTMLElement);
    area.scrollTo(500);
    detach();
    expect(vi.getTimerCount()).toBe(0);
  });
});
