// The handle between the source and target headers that sets the column ratio.
import { useEffect, useRef } from "react";
import { rt } from "../resultsTexts";

const MIN_RATIO = 0.25;
const MAX_RATIO = 0.75;
const ID_COLUMN = 60;

export const clampRatio = (ratio: number) => Math.min(MAX_RATIO, Math.max(MIN_RATIO, ratio));

export function ratioFromPointer(pointerX: number, headerLeft: number, headerWidth: number, zoom = 1): number | null {
  const idWidth = ID_COLUMN * zoom;
  if (headerWidth <= idWidth) return null;
  return clampRatio((pointerX - headerLeft - idWidth) / (headerWidth - idWidth));
}

export function ColumnSplitter({
  ratio,
  onChange,
  headerRef,
  uiLang,
  zoom = 1,
}: {
  ratio: number;
  onChange: (ratio: number) => void;
  headerRef: React.RefObject<HTMLElement | null>;
  uiLang: string;
  zoom?: number;
}) {
  const stopDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => stopDrag.current?.(), []);

  const startDrag = (event: React.PointerEvent) => {
    if (event.button !== 0) return;
    const header = headerRef.current;
    if (!header) return;
    event.preventDefault();
    const root = document.documentElement;
    root.classList.add("sorvantide-column-resizing");
    const move = (e: PointerEvent) => {
      const rect = header.getBoundingClientRect();
      const next = ratioFromPointer(e.clientX, rect.left, rect.width, zoom);
      if (next !== null) onChange(next);
    };
    const end = () => {
      root.classList.remove("sorvantide-column-resizing");
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
      window.removeEventListener("blur", end);
      stopDrag.current = null;
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
    window.addEventListener("blur", end);
    stopDrag.current = end;
  };

  const percent = Math.round(ratio * 100);
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={rt(uiLang, "resizeColumns")}
      aria-valuemin={25}
      aria-valuemax={75}
      aria-valuenow={percent}
      aria-valuetext={`${percent}%`}
      tabIndex={0}
      title={rt(uiLang, "resizeColumnsTooltip")}
      className="sorvantide-column-splitter"
      onPointerDown={startDrag}
      onDoubleClick={() => onChange(0.5)}
      onKeyDown={(event) => {
        if (event.key === "ArrowLeft") onChange(clampRatio(ratio - 0.02));
        else if (event.key === "ArrowRight") onChange(clampRatio(ratio + 0.02));
        else if (event.key === "Home") onChange(0.5);
        else return;
        event.preventDefault();
        event.stopPropagation();
      }}
    />
  );
}
