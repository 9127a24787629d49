// Shared behaviour of the two pickers: the list's placement under its button, kept up to
// date on resize and scroll, and closing on a pointer press outside.
import { useCallback, useEffect, useLayoutEffect, useState, type RefObject } from "react";
import { placeList, type ListPlacement, LANGUAGE_LIST_RULE } from "./pickerGeometry";

export function usePlacedList(
  open: boolean,
  buttonRef: RefObject<HTMLElement | null>,
  listRef: RefObject<HTMLElement | null>,
  rule: typeof LANGUAGE_LIST_RULE,
  close: () => void,
): ListPlacement | null {
  const [placement, setPlacement] = useState<ListPlacement | null>(null);
  const update = useCallback(() => {
    const button = buttonRef.current;
    if (!button) return;
    const rect = button.getBoundingClientRect();
    setPlacement(placeList(rect, window.innerWidth, window.innerHeight, rule));
  }, [buttonRef, rule]);

  useLayoutEffect(() => {
    if (open) update();
  }, [open, update]);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (buttonRef.current?.contains(target) || listRef.current?.contains(target)) return;
      close();
    };
    window.addEventListener("resize", update);
    window.addEventListener("scroll", update, true);
    document.addEventListener("pointerdown", onPointerDown);
    return () => {
      window.removeEventListener("resize", update);
      window.removeEventListener("scroll", update, true);
      document.removeEventListener("pointerdown", onPointerDown);
    };
  }, [open, update, close, buttonRef, listRef]);

  return open ? placement : null;
}
