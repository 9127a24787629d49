// The main page's hand-off from the splash window: show the hidden main window, close the
// splash, then fly the boot word onto the title bar's brand while the overlay fades out.
import { callCommand, isDesktopShell } from "../bridge";
import { markStep } from "../document/parsedDocument";
import { waitAnimationFrames, type FrameWait } from "./frames";

export const LANDING_MS = 800;
export const OVERLAY_GONE_MS = 1120;
export const SETTLE_BEFORE_MEASURE_MS = 140;

export interface HandoffDeps {
  reducedMotion: () => boolean;
  /** Shows the main window; resolves false when that failed. */
  reveal: () => Promise<boolean>;
  closeSplash: () => Promise<void>;
  setBrandVisible: (visible: boolean) => void;
  waitFrames?: (count: number) => FrameWait;
  doc?: Document;
}

export interface Handoff {
  /** Takes the hand-off down; a landing that had not begun will run again on a new start. */
  cancel: () => void;
  /** Settles when the sequence has finished, stopped or been cancelled. */
  done: Promise<void>;
}

// One hand-off per page load.
let handoffStarted = false;

/** @internal for tests: forget that this page has started its hand-off. */
export function resetHandoffForTests(): void {
  handoffStarted = false;
  revealRequest = null;
}

export function startBootHandoff(deps: HandoffDeps): Handoff | null {
  if (handoffStarted) return null;
  handoffStarted = true;

  const doc = deps.doc ?? document;
  const waitFrames = deps.waitFrames ?? waitAnimationFrames;
  let cancelled = false;
  let landingStarted = false;
  let pendingFrames: FrameWait | null = null;
  let pendingDelay: { timer: ReturnType<typeof setTimeout>; resolve: () => void } | null = null;
  const timers: ReturnType<typeof setTimeout>[] = [];

  const frames = async (count: number) => {
    pendingFrames = waitFrames(count);
    await pendingFrames.promise;
    pendingFrames = null;
  };
  const delay = (ms: number) =>
    new Promise<void>((resolve) => {
      pendingDelay = { timer: setTimeout(resolve, ms), resolve };
    }).then(() => {
      pendingDelay = null;
    });

  const overlay = () => doc.getElementById("sorvantide-boot");

  // Marks of each step for the start-up benchmark (bench/app-flow).
  const reveal = async () => {
    markStep("boot-reveal");
    const shown = await deps.reveal();
    markStep("boot-revealed");
    return shown;
  };
  const closeSplash = async () => {
    await deps.closeSplash();
    markStep("boot-splash-closed");
  };

  const run = async () => {
    markStep("boot-mounted");
    if (deps.reducedMotion()) {
      overlay()?.classList.remove("is-active", "is-ready");
      doc.body.classList.remove("sorvantide-booting");
      deps.setBrandVisible(true);
      if (!(await reveal()) || cancelled) return;
      await frames(2);
      if (cancelled) return;
      await closeSplash();
      return;
    }

    deps.setBrandVisible(false);
    doc.body.classList.add("sorvantide-booting");
    restartSceneAnimation(doc);
    overlay()?.classList.add("is-active");

    if (!(await reveal()) || cancelled) return;
    await frames(2);
    if (cancelled) return;
    await closeSplash();
    if (cancelled) return;
    await frames(2);
    if (cancelled) return;
    await delay(SETTLE_BEFORE_MEASURE_MS);
    if (cancelled) return;

    applyLandingTarget(doc);
    landingStarted = true;
    overlay()?.classList.add("is-ready");
    markStep("boot-landing");
    timers.push(
      setTimeout(() => {
        doc.body.classList.remove("sorvantide-booting");
        deps.setBrandVisible(true);
      }, LANDING_MS),
      setTimeout(() => overlay()?.classList.remove("is-active", "is-ready"), OVERLAY_GONE_MS),
    );
  };

  const done = run();
  return {
    done,
    cancel: () => {
      cancelled = true;
      pendingFrames?.cancel();
      if (pendingDelay) {
        clearTimeout(pendingDelay.timer);
        pendingDelay.resolve();
      }
      timers.forEach(clearTimeout);
      if (!landingStarted) handoffStarted = false;
    },
  };
}

/** Puts the scene back to its first frame so a repeated hand-off lands from the centre. */
function restartSceneAnimation(doc: Document): void {
  const scene = doc.querySelector<HTMLElement>(".sorvantide-boot__scene");
  doc.getElementById("sorvantide-boot")?.classList.remove("is-ready");
  if (!scene) return;
  scene.style.animation = "none";
  scene.style.transform = "none";
  void scene.offsetWidth; // force a layout so the browser forgets the old animation
  scene.style.removeProperty("animation");
  scene.style.removeProperty("transform");
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface LandingTarget {
  x: number;
  y: number;
  scale: number;
}

const centre = (box: Box) => ({ x: box.left + box.width / 2, y: box.top + box.height / 2 });

/**
 * Where the boot word must travel so that, scaled about the scene's centre, it lies on the
 * title bar's brand name. Null when either word has no width (keep the style's defaults).
 */
export function landingTarget(scene: Box, word: Box, titleBrand: Box): LandingTarget | null {
  if (!(word.width > 0) || !(titleBrand.width > 0)) return null;
  const scale = titleBrand.width / word.width;
  const s = centre(scene);
  const b = centre(word);
  const t = centre(titleBrand);
  const scaledX = s.x + (b.x - s.x) * scale;
  const scaledY = s.y + (b.y - s.y) * scale;
  return { x: t.x - scaledX, y: t.y - scaledY, scale };
}

function applyLandingTarget(doc: Document): void {
  const scene = doc.querySelector<HTMLElement>(".sorvantide-boot__scene");
  const word = doc.querySelector<HTMLElement>(".sorvantide-boot__brand-name");
  const brand = doc.querySelector<HTMLElement>(".sorvantide-titlebar-brand__name");
  if (!scene || !word || !brand) return;
  const target = landingTarget(scene.getBoundingClientRect(), word.getBoundingClientRect(), brand.getBoundingClientRect());
  if (!target) return;
  scene.style.setProperty("--boot-land-x", `${target.x}px`);
  scene.style.setProperty("--boot-land-y", `${target.y}px`);
  scene.style.setProperty("--boot-land-scale", target.scale.toFixed(4));
}

// The page's one reveal request: concurrent reveals share it; a failure forgets it.
let revealRequest: Promise<boolean> | null = null;

export function revealMainWindow(): Promise<boolean> {
  if (!isDesktopShell()) return Promise.resolve(true);
  revealRequest ??= callCommand("reveal_main_window").then(
    () => true,
    (error: unknown) => {
      console.error("Could not reveal the main window after startup:", error);
      revealRequest = null;
      return false;
    },
  );
  return revealRequest;
}

export async function closeStartupSplash(): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await callCommand("close_startup_splash");
  } catch (error) {
    console.error("Could not close the startup splash window:", error);
  }
}
