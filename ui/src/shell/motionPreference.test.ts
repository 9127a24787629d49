import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMotionPreferenceStore, type MotionPreferenceSources } from "./motionPreference";

// A native source whose answers the test releases by hand, in any order.
function controllableNative() {
  const pending: Array<{ resolve: (value: unknown) => void; reject: (error: unknown) => void }> = [];
  const ask = vi.fn(
    () =>
      new Promise<unknown>((resolve, reject) => {
        pending.push({ resolve, reject });
      }),
  );
  return { ask, pending };
}

function storeWith(overrides: Partial<MotionPreferenceSources> & { mediaReduce?: boolean }) {
  const applied: boolean[] = [];
  let mediaReduce = overrides.mediaReduce ?? false;
  const store = createMotionPreferenceStore({
    browser: () => mediaReduce,
    native: overrides.native ?? null,
    apply: (reduce) => applied.push(reduce),
  });
  const changes = vi.fn();
  store.subscribe(changes);
  return { store, applied, changes, setMedia: (value: boolean) => (mediaReduce = value) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("motionPreferenceStore", () => {
  it("starts from the media query and applies that value at once", () => {
    const { store, applied } = storeWith({ mediaReduce: true });
    expect(store.getSnapshot()).toBe(true);
    expect(applied).toEqual([true]);
  });

  it("takes the native answer over the media query", async () => {
    const native = controllableNative();
    const { store, changes } = storeWith({ native: native.ask, mediaReduce: false });
    const refresh = store.refresh();
    native.pending[0].resolve(true);
    await refresh;
    expect(store.getSnapshot()).toBe(true);
    expect(changes).toHaveBeenCalledTimes(1);
  });

  it("drops a native answer that comes after 1,200 ms; the media query decides", async () => {
    const native = controllableNative();
    const { store } = storeWith({ native: native.ask, mediaReduce: true });
    const refresh = store.refresh();
    await vi.advanceTimersByTimeAsync(1199);
    expect(store.getSnapshot()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await refresh;
    native.pending[0].resolve(false);
    await Promise.resolve();
    expect(store.getSnapshot()).toBe(true);
  });

  it("keeps the last native answer when a later refresh times out or fails", async () => {
    const native = controllableNative();
    const { store, setMedia } = storeWith({ native: native.ask, mediaReduce: false });
    const first = store.refresh();
    native.pending[0].resolve(true);
    await first;
    setMedia(false);

    const timedOut = store.refresh();
    await vi.advanceTimersByTimeAsync(1200);
    await timedOut;
    expect(store.getSnapshot()).toBe(true);

    const failed = store.refresh();
    native.pending[2].reject("Could not read the animation preference");
    await failed;
    expect(store.getSnapshot()).toBe(true);
  });

  it.each([
    ["a string", "true"],
    ["null", null],
    ["a number", 1],
  ])("treats %s as an invalid answer and falls back to the media query", async (_name, answer) => {
    const native = controllableNative();
    const { store } = storeWith({ native: native.ask, mediaReduce: true });
    const refresh = store.refresh();
    native.pending[0].resolve(answer);
    await refresh;
    expect(store.getSnapshot()).toBe(true);
  });

  it("lets only the newest refresh set the value when answers arrive out of order", async () => {
    const native = controllableNative();
    const { store, changes } = storeWith({ native: native.ask, mediaReduce: false });
    const older = store.refresh();
    const newer = store.refresh(); // e.g. the window gained focus meanwhile
    native.pending[1].resolve(false);
    await newer;
    native.pending[0].resolve(true);
    await older;
    expect(store.getSnapshot()).toBe(false);
    expect(changes).not.toHaveBeenCalled();
  });

  it("follows the media query when there is no native source", async () => {
    const { store, setMedia, applied, changes } = storeWith({ mediaReduce: false });
    setMedia(true);
    await store.refresh();
    expect(store.getSnapshot()).toBe(true);
    await store.refresh();
    expect(changes).toHaveBeenCalledTimes(1); // subscribers hear changes only
    expect(applied).toEqual([false, true, true]); // the document always gets the value
  });

  it("clears its timer once the native answer is in", async () => {
    const native = controllableNative();
    const { store } = storeWith({ native: native.ask });
    const refresh = store.refresh();
    native.pending[0].resolve(false);
    await refresh;
    expect(vi.getTimerCount()).toBe(0);
  });
});
