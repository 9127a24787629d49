// The frameless window's own title bar: drag area with the brand, and window controls.
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { Minus, Square, X } from "lucide-react";
import { close, isMaximized, minimize, startDragging, toggleMaximize } from "../bridge";
import { mergeClassNames } from "../styles/classNames";
import type { AppMode } from "./appMode";
import { OnboardingGuide } from "../guide/OnboardingGuide";
import { BRAND_SOFA_PATHS, BRAND_SOFA_STROKE, BRAND_SOFA_VIEW_BOX } from "../shell/brandSofa";
import { UpdateController } from "../update/UpdateController";

function logWindowFailure(operation: string) {
  return (error: unknown) => console.error(`Window action failed: ${operation}`, error);
}

function useWindowMaximized(): [boolean, () => void] {
  const [maximized, setMaximized] = useState(false);
  const readBack = useCallback(() => {
    isMaximized().then(setMaximized, () => {
      // Reading the state may fail while the window is being torn down; keep the last one.
    });
  }, []);

  useEffect(() => {
    readBack();
    window.addEventListener("resize", readBack);
    return () => window.removeEventListener("resize", readBack);
  }, [readBack]);

  useEffect(() => {
    document.documentElement.dataset.windowMaximized = String(maximized);
  }, [maximized]);
  useEffect(() => () => void document.documentElement.removeAttribute("data-window-maximized"), []);

  return [maximized, readBack];
}

// How far the pointer must travel with the button held before the window moves.
const DRAG_THRESHOLD_PX = 3;

/**
 * Starts the window move once the pointer travels with the primary button held, not
 * on the press itself: once the window manager holds the pointer for a move, the
 * second click of a double click never reaches the page.
 */
function useDragAfterMove(): (event: ReactMouseEvent) => void {
  const stop = useRef<(() => void) | null>(null);
  useEffect(() => () => stop.current?.(), []);
  return useCallback((event: ReactMouseEvent) => {
    // The second press of a double click must not start a drag: the double click maximises.
    if (event.button !== 0 || event.detail > 1) return;
    stop.current?.();
    const startX = event.screenX;
    const startY = event.screenY;
    const onMove = (move: MouseEvent) => {
      if ((move.buttons & 1) === 0) return finish();
      if (Math.hypot(move.screenX - startX, move.screenY - startY) < DRAG_THRESHOLD_PX) return;
      finish();
      startDragging().catch((error: unknown) => console.error("Window dragging failed", error));
    };
    const finish = () => {
      window.removeEventListener("mousemove", onMove, true);
      window.removeEventListener("mouseup", finish, true);
      window.removeEventListener("blur", finish);
      stop.current = null;
    };
    window.addEventListener("mousemove", onMove, true);
    window.addEventListener("mouseup", finish, true);
    window.addEventListener("blur", finish);
    stop.current = finish;
  }, []);
}

export interface TitleBarProps {
  mode: AppMode;
  brandVisible: boolean;
}

export function TitleBar({ mode, brandVisible }: TitleBarProps) {
  const [maximized, readBack] = useWindowMaximized();
  // The update controller waits while the usage guide is open.
  const [guideOpen, setGuideOpen] = useState(false);

  const onToggleMaximize = useCallback(() => {
    toggleMaximize().then(readBack, logWindowFailure("toggleMaximize"));
  }, [readBack]);

  const onDragAreaMouseDown = useDragAfterMove();

  const onDragAreaDoubleClick = (event: ReactMouseEvent) => {
    if (event.target instanceof Element && event.target.closest("button")) return;
    onToggleMaximize();
  };

  return (
    <header className="sorvantide-window-titlebar relative z-[60] flex h-10 shrink-0 select-none items-stretch">
      <div
        className="flex min-w-0 flex-1 cursor-default items-center px-4"
        onMouseDown={onDragAreaMouseDown}
        onDoubleClick={onDragAreaDoubleClick}
      >
        <span
          className={mergeClassNames("sorvantide-titlebar-brand", brandVisible ? "is-visible" : "is-hidden")}
          aria-label="Sorvantide"
          aria-hidden={brandVisible ? undefined : true}
        >
          <span className="sorvantide-titlebar-brand__name">Sorvantide</span>
          <BrandSofa />
        </span>
        <OnboardingGuide enabled={brandVisible && mode === "check"} onOpenChange={setGuideOpen} />
        <UpdateController enabled={brandVisible} paused={guideOpen} />
      </div>
      <div role="group" aria-label="Window controls" className="flex items-stretch" onMouseDown={(event) => event.stopPropagation()}>
        <WindowButton label="Minimize" onClick={() => minimize().catch(logWindowFailure("minimize"))}>
          <Minus size={14} strokeWidth={1.5} aria-hidden />
        </WindowButton>
        <WindowButton label={maximized ? "Restore" : "Maximize"} onClick={onToggleMaximize}>
          {maximized ? <RestoreIcon /> : <Square size={12} strokeWidth={1.5} aria-hidden />}
        </WindowButton>
        <WindowButton label="Close" destructive onClick={() => close().catch(logWindowFailure("close"))}>
          <X size={15} strokeWidth={1.5} aria-hidden />
        </WindowButton>
      </div>
    </header>
  );
}

function WindowButton(props: { label: string; destructive?: boolean; onClick: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      aria-label={props.label}
      title={props.label}
      onClick={props.onClick}
      className={mergeClassNames(
        "ui-motion-fast flex w-11 items-center justify-center text-[#141414] transition-colors outline-none focus-visible:bg-[#141414]/8",
        props.destructive ? "hover:bg-[#C42B1C] hover:text-white" : "hover:bg-[#141414]/8",
      )}
    >
      {props.children}
    </button>
  );
}

/** Two overlapping 7.5-unit squares: the window can be restored. */
function RestoreIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" strokeWidth="1.1" aria-hidden>
      <rect x="1" y="3.5" width="7.5" height="7.5" rx="0.8" />
      <path d="M3.5 3.5V1.8a.8.8 0 0 1 .8-.8h5.9a.8.8 0 0 1 .8.8v5.9a.8.8 0 0 1-.8.8H8.5" />
    </svg>
  );
}

/** The brand's sofa outline, 72 x 22 units, drawn under the name. */
function BrandSofa() {
  return (
    <svg className="sorvantide-titlebar-brand__sofa" viewBox={BRAND_SOFA_VIEW_BOX} stroke={BRAND_SOFA_STROKE} aria-hidden>
      {BRAND_SOFA_PATHS.map((path) => (
        <path key={path} d={path} />
      ))}
    </svg>
  );
}
