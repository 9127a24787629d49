// Waiting for animation frames: the window hand-off counts frames so that the browser has
// painted before a window is shown or closed.

export interface FrameWait {
  promise: Promise<void>;
  /** Cancels the pending frame and resolves the promise at once. */
  cancel: () => void;
}

/** Resolves after `count` animation frames (a frame inside a frame for 2). */
export function waitAnimationFrames(count: number): FrameWait {
  let handle = 0;
  let settle: () => void = () => {};
  const promise = new Promise<void>((resolve) => {
    settle = resolve;
    let remaining = count;
    const step = () => {
      if (remaining <= 0) {
        resolve();
        return;
      }
      remaining -= 1;
      handle = window.requestAnimationFrame(step);
    };
    step();
  });
  return {
    promise,
    cancel: () => {
      window.cancelAnimationFrame(handle);
      settle();
    },
  };
}
