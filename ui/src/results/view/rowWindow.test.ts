import { describe, expect, it } from "vitest";
import { RowWindow, type RowWindowOptions } from "./rowWindow";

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
