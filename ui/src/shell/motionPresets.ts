// Motion presets shared by the workspace's animated parts. One easing curve everywhere.
import type { Transition } from "motion/react";

export const MOTION_EASE = [0.2, 0, 0, 1] as const;
/** Exits of inspector sections, the error box and the package manager's panel. */
export const EXIT_DURATION_S = 0.22;

/** The inspector's section entrance. */
export const sectionEntrance = {
  initial: { opacity: 0, y: 6 },
  animate: { opacity: 1, y: 0 },
  transition: { duration: 0.28, ease: MOTION_EASE } satisfies Transition,
};

interface Phase {
  opacity: number;
  y?: number;
  scale?: number;
  transition?: Transition;
}

export interface DialogMotion {
  overlay: { initial: Phase; animate: Phase; exit: Phase };
  panel: { initial: Phase; animate: Phase; exit: Phase };
}

/** Presets for a dialog's overlay and panel; with reduced motion nothing moves or lasts. */
export function dialogMotion(reducedMotion: boolean): DialogMotion {
  const enter: Transition = { duration: reducedMotion ? 0 : 0.2, ease: MOTION_EASE };
  const leave: Transition = { duration: reducedMotion ? 0 : 0.16, ease: MOTION_EASE };
  return {
    overlay: {
      initial: { opacity: 0 },
      animate: { opacity: 1, transition: enter },
      exit: { opacity: 0, transition: leave },
    },
    panel: reducedMotion
      ? {
          initial: { opacity: 0, y: 0, scale: 1 },
          animate: { opacity: 1, y: 0, scale: 1, transition: enter },
          exit: { opacity: 0, y: 0, scale: 1, transition: leave },
        }
      : {
          initial: { opacity: 0, y: 8, scale: 0.99 },
          animate: { opacity: 1, y: 0, scale: 1, transition: enter },
          exit: { opacity: 0, y: 4, scale: 0.995, transition: leave },
        },
  };
}
