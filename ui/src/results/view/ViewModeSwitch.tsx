// The grouped/list switch with its sliding highlight.
import { useLayoutEffect, useRef, useState } from "react";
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
  const [box, setBox] = useState<{ left: number; top: number; width: number; height: number } | null>(null);
  // Reading the buttons' boxes forces a layout, so it is done only when the chosen mode
  // or the labels change, not on every render of the results view (each scroll frame).
  useLayoutEffect(() => {
    const button = mode === "grouped" ? grouped.current : list.current;
    if (!button) return;
    const next = { left: button.offsetLeft, top: button.offsetTop, width: button.offsetWidth, height: button.offsetHeight };
    setBox((previous) =>
      previous && previous.left === next.left && previous.top === next.top && previous.width === next.width && previous.height === next.height
        ? previous
        : next,
    );
  }, [mode, groupCount, uiLang]);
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
