// One reduced-motion value per page: the system's animation setting as the core reports
// it, else the browser's media query. Mirrored on <html data-reduced-motion> for styles.
import { useSyncExternalStore } from "react";
import { callCommand, isDesktopShell } from "../bridge";

export const REDUCED_MOTION_QUERY = "(prefers-reduced-motion: reduce)";
export const NATIVE_PREFERENCE_TIMEOUT_MS = 1200;

export interface MotionPreferenceSources {
  /** The media query's current answer. */
  browser: () => boolean;
  /** The core's answer, or null where there is no core. */
  native: (() => Promise<unknown>) | null;
  /** Mirrors a value onto the document. */
  apply: (reduce: boolean) => void;
  timeoutMs?: number;
}

export interface MotionPreferenceStore {
  getSnapshot: () => boolean;
  subscribe: (callback: () => void) => () => void;
  refresh: () => Promise<void>;
}

export function createMotionPreferenceStore(sources: MotionPreferenceSources): MotionPreferenceStore {
  const timeoutMs = sources.timeoutMs ?? NATIVE_PREFERENCE_TIMEOUT_MS;
  const subscribers = new Set<() => void>();
  let lastNative: boolean | null = null;
  let generation = 0;
  let value = sources.browser();
  sources.apply(value);

  const set = (next: boolean) => {
    sources.apply(next);
    if (next === value) return;
    value = next;
    for (const callback of [...subscribers]) callback();
  };
  const fallback = () => set(lastNative ?? sources.browser());

  const askNative = (ask: () => Promise<unknown>): { answer: Promise<boolean>; clear: () => void } => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error("Motion preference unavailable")), timeoutMs);
    });
    let asked: Promise<unknown>;
    try {
      asked = Promise.resolve(ask());
    } catch (error) {
      asked = Promise.reject(error);
    }
    const answer = Promise.race([asked, timeout]).then((result) => {
      if (typeof result !== "boolean") throw new Error("Invalid motion preference");
      return result;
    });
    return { answer, clear: () => clearTimeout(timer) };
  };

  const refresh = async () => {
    const mine = ++generation;
    if (!sources.native) {
      if (mine === generation) fallback();
      return;
    }
    const { answer, clear } = askNative(sources.native);
    try {
      const reduce = await answer;
      // Only the newest refresh may set the value; older answers are dropped.
      if (mine === generation) {
        lastNative = reduce;
        set(reduce);
      }
    } catch {
      if (mine === generation) fallback();
    } finally {
      clear();
    }
  };

  return {
    getSnapshot: () => value,
    subscribe: (callback) => {
      subscribers.add(callback);
      return () => subscribers.delete(callback);
    },
    refresh,
  };
}

function mediaQuery(): MediaQueryList | null {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return null;
  return window.matchMedia(REDUCED_MOTION_QUERY);
}

export const motionPreferenceStore: MotionPreferenceStore = createMotionPreferenceStore({
  browser: () => mediaQuery()?.matches ?? false,
  native: isDesktopShell() ? () => callCommand("get_motion_preference") : null,
  apply: (reduce) => {
    if (typeof document !== "undefined") document.documentElement.dataset.reducedMotion = String(reduce);
  },
});

let listening = false;

/**
 * Follows the system preference for the life of the page (window focus, the page becoming
 * visible, a media-query change) and waits for one refresh.
 */
export function initMotionPreference(store: MotionPreferenceStore = motionPreferenceStore): Promise<void> {
  if (!listening && typeof window !== "undefined") {
    listening = true;
    const refresh = () => void store.refresh();
    window.addEventListener("focus", refresh);
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible") refresh();
    });
    mediaQuery()?.addEventListener?.("change", refresh);
  }
  return store.refresh();
}

/** The page's reduced-motion value, re-rendering on change. */
export function useReducedMotion(): boolean {
  return useSyncExternalStore(motionPreferenceStore.subscribe, motionPreferenceStore.getSnapshot, () => false);
}
