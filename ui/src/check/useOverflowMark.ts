// Marks a scrolling panel with data-overflowing="true" while its content is taller than
// the panel (by more than 1 px), so its style can hint that there is more below.
import { useEffect, type RefObject } from "react";

export function overflowState(scrollHeight: number, clientHeight: number): "true" | "false" {
  return scrollHeight - clientHeight > 1 ? "true" : "false";
}

export function useOverflowMark(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const update = () => {
      const next = overflowState(element.scrollHeight, element.clientHeight);
      // Written only when it changes, so observers see no churn.
      if (element.dataset.overflowing !== next) element.dataset.overflowing = next;
    };
    update();
    if (typeof ResizeObserver === "undefined") {
      window.addEventListener("resize", update);
      return () => window.removeEventListener("resize", update);
    }
    const observer = new ResizeObserver(update);
    observer.observe(element);
    for (const child of Array.from(element.children)) observer.observe(child);
    // Children that come and go are picked up as well.
    const mutations = new MutationObserver(() => {
      for (const child of Array.from(element.children)) observer.observe(child);
      update();
    });
    mutations.observe(element, { childList: true });
    return () => {
      observer.disconnect();
      mutations.disconnect();
    };
  }, [ref]);
}
