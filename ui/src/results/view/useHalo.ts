import { useEffect, useRef, useState } from "react";

export type HaloEngine = "local" | "lt" | "ai";

const MIN_VISIBLE_MS = 700;
const EXIT_MS = 200;

/** The processing halo: stays at least 700 ms once shown and fades out over 200 ms. */
export function useHalo(engine: HaloEngine | null): { engine: HaloEngine | null; leaving: boolean } {
  const [shown, setShown] = useState<HaloEngine | null>(engine);
  const [leaving, setLeaving] = useState(false);
  const shownAt = useRef(0);
  useEffect(() => {
    if (engine) {
      if (!shown || leaving) shownAt.current = Date.now();
      setShown(engine);
      setLeaving(false);
      return;
    }
    if (!shown) return;
    const wait = Math.max(0, MIN_VISIBLE_MS - (Date.now() - shownAt.current));
    const leave = setTimeout(() => setLeaving(true), wait);
    const hide = setTimeout(() => {
      setShown(null);
      setLeaving(false);
    }, wait + EXIT_MS);
    return () => {
      clearTimeout(leave);
      clearTimeout(hide);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [engine]);
  return { engine: shown, leaving };
}
