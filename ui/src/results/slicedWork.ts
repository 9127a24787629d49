// Work the results prepare between frames (look-up tables, groups) runs in short slices
// measured in time, not in items: a slice hands the main thread back after a few
// milliseconds however slow the machine is at the moment, so a frame due meanwhile is
// drawn almost on time.

/** The longest a slice runs before it hands the main thread back. */
export const SLICE_MS = 4;

/** How many items a step handles between two looks at the clock. */
export const ITEMS_PER_CHECK = 128;

/** Work waiting for slices, in turn: the one that used a slice up goes behind the others. */
const queue: { step: (end: number) => boolean }[] = [];
let timer: ReturnType<typeof setTimeout> | null = null;

/**
 * Runs `step` in slices between frames until it returns false (nothing left); returns
 * the cancel. `step` is given the slice's end (a `performance.now()` time) and works
 * until it is passed. All such work shares one slice at a time: after a run or a switch
 * several tables are prepared at once, and a slice each between two frames (or between
 * two pieces of a view being drawn) held the page up several times as long.
 */
export function runInSlices(step: (end: number) => boolean): () => void {
  const task = { step };
  queue.push(task);
  timer ??= setTimeout(slice, 0);
  return () => {
    const at = queue.indexOf(task);
    if (at !== -1) queue.splice(at, 1);
    if (queue.length === 0 && timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  };
}

function slice() {
  timer = null;
  const end = performance.now() + SLICE_MS;
  while (queue.length > 0) {
    const task = queue[0];
    if (!task.step(end)) {
      queue.shift();
      continue;
    }
    if (performance.now() >= end) {
      queue.push(queue.shift()!);
      break;
    }
  }
  if (queue.length > 0) timer ??= setTimeout(slice, 0);
}
