// The pages' tooltips. A control's `title` would be shown by the web view as a native
// tooltip: a window of its own above the page that lingers while it fades, takes the
// click meant for the control beneath it and stays above the page's dialogs. Instead the
// title is lifted off the hovered control (so the web view has nothing to show) and drawn
// in the page: a box that never takes pointer input, closes when its control is pressed,
// on a key, a scroll or when a dialog opens, and sits below every dialog.
//
// One listener set per document; the controls keep writing `title` as usual.

/** Open layers a tooltip must not cover: dialogs, popovers, menus and pickers (not the guide's card). */
export const LAYER_SELECTOR =
  'dialog[open], [data-guide-modal], [role="dialog"]:not([data-guide-card]), [role="menu"], [role="listbox"]';

/** Where a control's title waits while the control is hovered. */
export const TIP_ATTRIBUTE = "data-sorvantide-tip";

/** The lowest stacking level of a tooltip: above the page's headers, below its dialogs. */
const BASE_LEVEL = 45;
const GAP = 6;
const MARGIN = 4;

export interface TooltipOptions {
  /** Hover time before the tooltip shows. */
  delayMs?: number;
}

function layersOf(doc: Document): Element[] {
  return Array.from(doc.querySelectorAll(LAYER_SELECTOR)).filter((layer) => !layer.closest('[hidden], [aria-hidden="true"]'));
}

/** Whether an open layer would be covered by the trigger's tooltip (the trigger lies outside it). */
function coveredByLayer(doc: Document, trigger: Element): boolean {
  return layersOf(doc).some((layer) => !layer.contains(trigger));
}

/**
 * The stacking level of the outermost positioned ancestor with a z-index: the level the
 * trigger's own layer has in the page, so a tooltip at that level, drawn after it, shows
 * above the layer and below every layer that stands higher.
 */
function levelOf(trigger: Element): number {
  const view = trigger.ownerDocument.defaultView;
  let level = BASE_LEVEL;
  for (let element: Element | null = trigger; element && element !== trigger.ownerDocument.body; element = element.parentElement) {
    const style = view?.getComputedStyle(element);
    if (!style || style.position === "static") continue;
    const z = Number.parseInt(style.zIndex, 10);
    if (Number.isFinite(z)) level = Math.max(BASE_LEVEL, z);
  }
  return level;
}

/** The tooltip's place: below the trigger, or above it when there is no room below. */
export function placeTooltip(
  trigger: { left: number; top: number; bottom: number; width: number },
  tip: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number } {
  const centre = trigger.left + trigger.width / 2;
  const left = Math.max(MARGIN, Math.min(view.width - tip.width - MARGIN, centre - tip.width / 2));
  const below = trigger.bottom + GAP;
  const top = below + tip.height <= view.height - MARGIN ? below : Math.max(MARGIN, trigger.top - GAP - tip.height);
  return { left, top };
}

/** Installs the page's tooltips on `doc`; answers the uninstall. */
export function installTooltips(doc: Document = document, { delayMs = 600 }: TooltipOptions = {}): () => void {
  const view = doc.defaultView!;
  let trigger: Element | null = null; // the hovered control whose title was lifted
  let pressed = false; // the trigger was pressed: no tooltip until the pointer leaves it
  let timer: number | null = null;
  let box: HTMLElement | null = null;
  let watcher: MutationObserver | null = null;

  const cancelTimer = () => {
    if (timer !== null) view.clearTimeout(timer);
    timer = null;
  };

  const hide = () => {
    cancelTimer();
    if (box) {
      if (trigger?.getAttribute("aria-describedby") === box.id) trigger.removeAttribute("aria-describedby");
      box.remove();
      box = null;
    }
  };

  /** Takes the trigger's title away from the web view (again, when the page wrote a new one). */
  const lift = (element: Element) => {
    const title = element.getAttribute("title");
    if (title === null) return;
    element.setAttribute(TIP_ATTRIBUTE, title);
    element.removeAttribute("title");
    if (box && element === trigger) box.textContent = title;
  };

  /** Gives the title back once the pointer has left, unless the page has written one since. */
  const giveBack = (element: Element) => {
    const tip = element.getAttribute(TIP_ATTRIBUTE);
    element.removeAttribute(TIP_ATTRIBUTE);
    if (tip !== null && !element.hasAttribute("title")) element.setAttribute("title", tip);
  };

  // While a control is hovered: a title the page writes again is lifted at once (also after
  // a press, when no tooltip shows), and the tooltip closes when its control goes or a
  // dialog opens over it.
  const watch = () => {
    if (watcher || typeof MutationObserver === "undefined") return;
    watcher = new MutationObserver(() => {
      if (!trigger) return;
      if (trigger.hasAttribute("title")) lift(trigger);
      if (box && (!trigger.isConnected || coveredByLayer(doc, trigger))) hide();
    });
    watcher.observe(doc.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["open", "hidden", "aria-hidden", "title", "role"] });
  };

  const show = () => {
    timer = null;
    if (!trigger || pressed || !trigger.isConnected || coveredByLayer(doc, trigger)) return;
    const text = trigger.getAttribute(TIP_ATTRIBUTE);
    if (!text) return;
    box = doc.createElement("div");
    box.id = "sorvantide-tooltip";
    box.className = "sorvantide-tooltip";
    box.setAttribute("role", "tooltip");
    box.textContent = text;
    box.style.pointerEvents = "none";
    box.style.zIndex = String(levelOf(trigger));
    doc.body.appendChild(box);
    const rect = trigger.getBoundingClientRect();
    const place = placeTooltip(rect, { width: box.offsetWidth, height: box.offsetHeight }, { width: view.innerWidth, height: view.innerHeight });
    box.style.left = `${place.left}px`;
    box.style.top = `${place.top}px`;
    if (!trigger.hasAttribute("aria-describedby")) trigger.setAttribute("aria-describedby", box.id);
  };

  const leave = () => {
    hide();
    watcher?.disconnect();
    watcher = null;
    if (trigger) giveBack(trigger);
    trigger = null;
    pressed = false;
  };

  const onOver = (event: Event) => {
    const target = event.target instanceof Element ? event.target : null;
    const next = target?.closest(`[title], [${TIP_ATTRIBUTE}]`) ?? null;
    if (next === trigger) return;
    leave();
    if (!next) return;
    trigger = next;
    lift(next);
    timer = view.setTimeout(show, delayMs);
    watch();
  };

  // The web view reads the title under the pointer after each move's events: lift any the
  // page wrote since.
  const onMove = () => {
    if (trigger?.hasAttribute("title")) lift(trigger);
  };

  const onOut = (event: Event) => {
    if (!trigger) return;
    const to = (event as MouseEvent).relatedTarget;
    if (to instanceof Node && trigger.contains(to)) return;
    leave();
  };

  // A press anywhere, a key, a scroll or the window losing focus closes the tooltip; a
  // press on its trigger keeps it closed until the pointer leaves the trigger.
  const onPress = (event: Event) => {
    if (trigger && event.target instanceof Node && trigger.contains(event.target)) pressed = true;
    hide();
  };
  const onDismiss = () => hide();

  const capture = { capture: true, passive: true } as const;
  doc.addEventListener("pointerover", onOver, capture);
  doc.addEventListener("pointerout", onOut, capture);
  doc.addEventListener("pointermove", onMove, capture);
  doc.addEventListener("pointerdown", onPress, capture);
  doc.addEventListener("keydown", onDismiss, capture);
  doc.addEventListener("wheel", onDismiss, capture);
  doc.addEventListener("scroll", onDismiss, capture);
  view.addEventListener("blur", onDismiss);
  return () => {
    leave();
    doc.removeEventListener("pointerover", onOver, capture);
    doc.removeEventListener("pointerout", onOut, capture);
    doc.removeEventListener("pointermove", onMove, capture);
    doc.removeEventListener("pointerdown", onPress, capture);
    doc.removeEventListener("keydown", onDismiss, capture);
    doc.removeEventListener("wheel", onDismiss, capture);
    doc.removeEventListener("scroll", onDismiss, capture);
    view.removeEventListener("blur", onDismiss);
  };
}
