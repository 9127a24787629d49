import { describe, expect, it } from "vitest";
import { dialogMotion } from "./motionPresets";

describe("dialogMotion", () => {
  it("fades the overlay in over 0.2 s and out over 0.16 s; the panel rises 8 px and leaves 4 px", () => {
    const motion = dialogMotion(false);
    expect(motion.overlay.animate.transition?.duration).toBe(0.2);
    expect(motion.overlay.exit.transition?.duration).toBe(0.16);
    expect(motion.panel.initial).toEqual({ opacity: 0, y: 8, scale: 0.99 });
    expect(motion.panel.exit).toMatchObject({ opacity: 0, y: 4, scale: 0.995 });
  });

  it("with reduced motion lasts no time and moves nothing", () => {
    const motion = dialogMotion(true);
    for (const phase of [motion.overlay.animate, motion.overlay.exit, motion.panel.animate, motion.panel.exit]) {
      expect(phase.transition?.duration).toBe(0);
    }
    expect(motion.panel.initial).toEqual({ opacity: 0, y: 0, scale: 1 });
    expect(motion.panel.exit).toMatchObject({ opacity: 0, y: 0, scale: 1 });
  });
});
