import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { landingTarget, resetHandoffForTests, startBootHandoff, type HandoffDeps } from "./bootHandoff";

const BOOT_MARKUP = `
  <div id="sorvantide-boot" class="is-active">
    <div class="sorvantide-boot__scene"><span class="sorvantide-boot__brand-name">Sorvantide</span></div>
  </div>
  <span class="sorvantide-titlebar-brand__name">Sorvantide</span>`;

// Records every step of the hand-off in order; frame waits settle on the next microtask.
function harness(options: { reduced?: boolean; revealOk?: boolean } = {}) {
  const log: string[] = [];
  const deps: HandoffDeps = {
    reducedMotion: () => options.reduced ?? false,
    reveal: async () => {
      log.push("reveal");
      return options.revealOk ?? true;
    },
    closeSplash: async () => {
      log.push("close splash");
    },
    setBrandVisible: (visible) => log.push(`brand ${visible ? "visible" : "hidden"}`),
    waitFrames: (count) => {
      log.push(`${count} frames`);
      return { promise: Promise.resolve(), cancel: () => {} };
    },
  };
  return { log, deps };
}

const overlay = () => document.getElementById("sorvantide-boot")!;
const booting = () => document.body.classList.contains("sorvantide-booting");

beforeEach(() => {
  vi.useFakeTimers();
  resetHandoffForTests();
  document.body.className = "sorvantide-booting";
  document.body.innerHTML = BOOT_MARKUP;
});
afterEach(() => vi.useRealTimers());

describe("boot hand-off", () => {
  it("reveals, closes the splash, then lands the word with the 140 / 800 / 1,120 ms timing", async () => {
    const { log, deps } = harness();
    startBootHandoff(deps);
    await vi.advanceTimersByTimeAsync(0);
    expect(log).toEqual(["brand hidden", "reveal", "2 frames", "close splash", "2 frames"]);
    expect(overlay().className).toBe("is-active");

    await vi.advanceTimersByTimeAsync(139);
    expect(overlay().classList.contains("is-ready")).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(overlay().className).toBe("is-active is-ready");

    await vi.advanceTimersByTimeAsync(799);
    expect(booting()).toBe(true);
    expect(log.at(-1)).toBe("2 frames");
    await vi.advanceTimersByTimeAsync(1);
    expect(booting()).toBe(false);
    expect(log.at(-1)).toBe("brand visible");

    await vi.advanceTimersByTimeAsync(319);
    expect(overlay().className).toBe("is-active is-ready");
    await vi.advanceTimersByTimeAsync(1);
    expect(overlay().className).toBe("");
  });

  it("with reduced motion shows the brand and drops the overlay at once, closing the splash two frames after the reveal", async () => {
    const { log, deps } = harness({ reduced: true });
    startBootHandoff(deps);
    expect(overlay().className).toBe("");
    expect(booting()).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(log).toEqual(["brand visible", "reveal", "2 frames", "close splash"]);
    expect(vi.getTimerCount()).toBe(0); // no 140, 800 or 1,120 ms waits
  });

  it.each([false, true])("stops when the reveal fails (reduced motion: %s): splash stays, overlay unchanged", async (reduced) => {
    const { log, deps } = harness({ reduced, revealOk: false });
    startBootHandoff(deps);
    await vi.advanceTimersByTimeAsync(2000);
    expect(log).not.toContain("close splash");
    expect(overlay().classList.contains("is-ready")).toBe(false);
    expect(overlay().classList.contains("is-active")).toBe(!reduced);
  });

  it("runs once per page: a second start does nothing", async () => {
    const { deps } = harness();
    expect(startBootHandoff(deps)).not.toBeNull();
    expect(startBootHandoff(deps)).toBeNull();
  });

  it("taken down before the landing, it stops and lets a new mount run it again", async () => {
    const { log, deps } = harness();
    const first = startBootHandoff(deps)!;
    await vi.advanceTimersByTimeAsync(50); // inside the 140 ms settle wait
    first.cancel();
    await first.done;
    await vi.advanceTimersByTimeAsync(5000);
    expect(overlay().classList.contains("is-ready")).toBe(false);
    expect(log).not.toContain("brand visible");
    expect(startBootHandoff(deps)).not.toBeNull();
  });

  it("taken down after the landing began, it clears its timers and does not run again", async () => {
    const { log, deps } = harness();
    const handoff = startBootHandoff(deps)!;
    await vi.advanceTimersByTimeAsync(140);
    expect(overlay().classList.contains("is-ready")).toBe(true);
    handoff.cancel();
    await vi.advanceTimersByTimeAsync(5000);
    expect(log).not.toContain("brand visible");
    expect(startBootHandoff(deps)).toBeNull();
  });

  it("cancels a pending frame wait", async () => {
    const { deps } = harness();
    const cancelFrames = vi.fn();
    let resolveFrames: () => void = () => {};
    deps.waitFrames = () => ({
      promise: new Promise<void>((resolve) => (resolveFrames = resolve)),
      cancel: () => {
        cancelFrames();
        resolveFrames();
      },
    });
    const handoff = startBootHandoff(deps)!;
    await vi.advanceTimersByTimeAsync(0);
    handoff.cancel();
    await handoff.done;
    expect(cancelFrames).toHaveBeenCalledTimes(1);
  });
});

describe("landingTarget", () => {
  const box = (cx: number, cy: number, width: number, height: number) => ({ left: cx - width / 2, top: cy - height / 2, width, height });

  it("scales the word to the title bar brand and moves its scaled centre onto the brand's centre", () => {
    const scene = box(500, 400, 300, 100);
    const word = box(520, 410, 200, 40); // off the scene centre by (20, 10)
    const brand = box(60, 20, 84, 24);
    const target = landingTarget(scene, word, brand)!;
    expect(target.scale).toBeCloseTo(0.42, 10);
    expect(target.x).toBeCloseTo(60 - (500 + 20 * 0.42), 10);
    expect(target.y).toBeCloseTo(20 - (400 + 10 * 0.42), 10);
  });

  it.each([
    ["the boot word", box(0, 0, 0, 10), box(0, 0, 84, 24)],
    ["the title bar brand", box(0, 0, 200, 40), box(0, 0, 0, 24)],
  ])("keeps the defaults when %s has no width", (_name, word, brand) => {
    expect(landingTarget(box(0, 0, 100, 100), word, brand)).toBeNull();
  });
});
