// The grouped/list switch with its sliding highlight.
import { useEffect, useRef, useState } from "react";
import { rt } from "../resultsTexts";

export type ViewMode = "grouped" | "list";

export function ViewModeSwitch({
  mode,
  groupCount,
  uiLang,
  onGrouped,
  onList,
}: {
  mode: ViewMode;
  groupCount: number;
  uiLang: string;
  onGrouped: () => void;
  onList: () => void;
}) {
  const grouped = useRef<HTMLButtonElement | null>(null);
  const list = useRef<HTMLButtonElement | null>(null);
  const [boxes, setBoxes] = useState<Record<ViewMode, Box> | null>(null);
  // Both buttons' boxes are read when the browser has laid them out (the observer reports
  // then, and again when a label changes their size), so switching the mode only moves
  // the highlight and never forces a layout of the page, whose list may have just been
  // replaced by the grouped view.
  useEffect(() => {
    const groupedButton = grouped.current;
    const listButton = list.current;
    if (!groupedButton || !listButton || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const next = { grouped: boxOf(groupedButton), list: boxOf(listButton) };
      setBoxes((previous) => (previous && sameBox(previous.grouped, next.grouped) && sameBox(previous.list, next.list) ? previous : next));
    });
    observer.observe(groupedButton);
    observer.observe(listButton);
    return () => observer.disconnect();
  }, []);
  const box = boxes?.[mode];
  return (
    <span className="sorvantide-segmented sorvantide-view-switch">
      {box && <span aria-hidden="true" className={`sorvantide-view-mode-indicator sorvantide-view-mode-indicator--${mode}`} style={box} />}
      <button ref={grouped} type="button" aria-pressed={mode === "grouped"} onClick={onGrouped}>
        {rt(uiLang, "grouped")}
        {groupCount > 0 ? ` (${groupCount})` : ""}
      </button>
      <button ref={list} type="button" aria-pressed={mode === "list"} onClick={onList}>
        {rt(uiLang, "list")}
      </button>
    </span>
  );
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

function boxOf(button: HTMLElement): Box {
  return { left: button.offsetLeft, top: button.offsetTop, width: button.offsetWidth, height: button.offsetHeight };
}

function sameBox(a: Box, b: Box): boolean {
  return a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;
}
