// Draws far-away parts of a long scroll area only when they come near the view.
// One visibility observer is shared by everything in the same scroll area.
import { createContext, useContext, useEffect, useRef, useState, type ReactNode, type RefObject } from "react";

type Watch = (element: Element, onNear: () => void) => () => void;

const LazyContext = createContext<Watch | null>(null);

export function LazyArea({ root, margin, children }: { root: RefObject<HTMLElement | null>; margin: number; children: ReactNode }) {
  const [watch, setWatch] = useState<Watch | null>(null);
  useEffect(() => {
    if (typeof IntersectionObserver === "undefined") return;
    const callbacks = new Map<Element, () => void>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          callbacks.get(entry.target)?.();
        }
      },
      { root: root.current, rootMargin: `${margin}px 0px` },
    );
    setWatch(() => (element: Element, onNear: () => void) => {
      callbacks.set(element, onNear);
      observer.observe(element);
      return () => {
        callbacks.delete(element);
        observer.unobserve(element);
      };
    });
    return () => observer.disconnect();
  }, [root, margin]);
  return <LazyContext.Provider value={watch}>{children}</LazyContext.Provider>;
}

/**
 * Children are drawn when `eager` or once the placeholder comes near the view; the
 * placeholder keeps the last measured height.
 */
export function Lazy({ eager, initialHeight, children }: { eager: boolean; initialHeight: number; children: () => ReactNode }) {
  const watch = useContext(LazyContext);
  const [near, setNear] = useState(false);
  const holder = useRef<HTMLDivElement | null>(null);
  const lastHeight = useRef(initialHeight);
  const drawn = eager || near || (watch === null && typeof IntersectionObserver === "undefined");
  useEffect(() => {
    if (drawn || !watch || !holder.current) return;
    return watch(holder.current, () => setNear(true));
  }, [drawn, watch]);
  useEffect(() => {
    if (drawn && holder.current) lastHeight.current = holder.current.offsetHeight || lastHeight.current;
  });
  return (
    <div ref={holder} style={drawn ? undefined : { height: lastHeight.current }}>
      {drawn ? children() : null}
    </div>
  );
}
