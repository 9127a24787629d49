// Work the results prepare between frames (look-up tables, groups) runs in short slices
// measured in time, not in items: a slice hands the main thread back after a few
// milliseconds however slow the machine is at the moment, so a frame due meanwhile is
// drawn almost on time.

/** The longest a slice runs before it hands the main thread back. */
export const SLICE_MS = 4;

/** How many items a step handles between two looks at the clock. */
export const ITEMS_PER_CHECK = 128;

/**
 * Runs `step` in slices between frames until it returns false (nothing left); returns
 * the cancel. `step` is given the slice's end (a `performance.now()` time) and works
 * until it is passed.
 */
export function runInSlices(step: (end: number) => boolean): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const slice = () => {
    const end = performance.now() + SLICE_MS;
    while (step(end)) {
      if (performance.now() >= end) {
        timer = setTimeout(slice, 0);
        return;
      }
    }
    timer = null;
  };
  timer = setTimeout(slice, 0);
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}
