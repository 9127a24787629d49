import { useEffect, useRef, type RefObject } from "react";

// Pickers and popover buttons handle their own clicks; a mouse-down on one must not also
// close the popup as an "outside" click.
const OWN_TRIGGERS = "[data-sorvantide-combobox], [data-sorvantide-popover-trigger]";

/** While active, calls `onOutside` for a mouse-down outside the referenced popup. */
export function useClickOutside(ref: RefObject<Element | null>, active: boolean, onOutside: (event: MouseEvent) => void): void {
  const callback = useRef(onOutside);
  callback.current = onOutside;

  useEffect(() => {
    if (!active) return;
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target;
      if (!(target instanceof Node)) return;
      if (ref.current?.contains(target)) return;
      if (target instanceof Element && target.closest(OWN_TRIGGERS)) return;
      callback.current(event);
    };
    document.addEventListener("mousedown", onMouseDown);
    return () => document.removeEventListener("mousedown", onMouseDown);
  }, [active, ref]);
}
