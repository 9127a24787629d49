// Ctrl + / Ctrl - / Ctrl 0 zoom of the results view's segment area, 50 % to 200 %.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { isModalOpen } from "./isModalOpen";

export const ZOOM_MIN = 50;
export const ZOOM_MAX = 200;
export const ZOOM_STEP = 10;
export const ZOOM_INDICATOR_MS = 900;

export type ZoomAction = 1 | -1 | "reset";

type ZoomKey = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "altKey" | "metaKey" | "isComposing" | "defaultPrevented">;

/** What a key-down asks of the zoom, or null when it is not a zoom key. */
export function zoomActionForKey(event: ZoomKey): ZoomAction | null {
  if (!event.ctrlKey || event.altKey || event.metaKey || event.isComposing || event.defaultPrevented) return null;
  if (event.key === "+" || event.key === "=" || event.code === "NumpadAdd") return 1;
  if (event.key === "-" || event.key === "_" || event.code === "NumpadSubtract") return -1;
  if (event.key === "0") return "reset";
  return null;
}

export function nextZoomPercent(percent: number, action: ZoomAction): number {
  if (action === "reset") return 100;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, percent + action * ZOOM_STEP));
}

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.closest("input, textarea, select")) return true;
  const editable = target.closest<HTMLElement>("[contenteditable]");
  return editable !== null && editable.getAttribute("contenteditable") !== "false";
}

function isShown(element: Element): boolean {
  if (element.closest('[aria-hidden="true"], [hidden]')) return false;
  if (typeof (element as HTMLElement).checkVisibility === "function") {
    return (element as HTMLElement).checkVisibility({ visibilityProperty: true } as CheckVisibilityOptions);
  }
  for (let node: Element | null = element; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === "none" || style.visibility === "hidden") return false;
  }
  return true;
}

export interface SegmentZoom {
  zoom: number;
  percent: number;
  showIndicator: boolean;
  reset: () => void;
}

export function useSegmentZoom(target: RefObject<Element | null>, enabled: boolean): SegmentZoom {
  const [percent, setPercent] = useState(100);
  const [showIndicator, setShowIndicator] = useState(false);
  const indicatorTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const apply = useCallback((action: ZoomAction) => {
    setPercent((current) => nextZoomPercent(current, action));
    setShowIndicator(true);
    clearTimeout(indicatorTimer.current);
    indicatorTimer.current = setTimeout(() => setShowIndicator(false), ZOOM_INDICATOR_MS);
  }, []);

  useEffect(() => {
    if (!enabled) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const action = zoomActionForKey(event);
      if (action === null) return;
      const element = target.current;
      if (!element || !isShown(element) || isModalOpen() || isEditable(event.target)) return;
      event.preventDefault();
      event.stopPropagation();
      apply(action);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [enabled, target, apply]);

  useEffect(() => () => clearTimeout(indicatorTimer.current), []);

  const reset = useCallback(() => apply("reset"), [apply]);
  return { zoom: percent / 100, percent, showIndicator, reset };
}
