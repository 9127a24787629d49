// Which workspace shortcut a key press asks for. Shortcuts act only in the active
// workspace, never while a modal dialog is open or while typing in a field, and
// never with Ctrl, Alt or Meta held; G, D and the arrows act only on real user input.

export type ShortcutAction = "refresh" | "openIgnored" | "jump" | "ignore" | "next" | "previous";

export interface KeyEventLike {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  repeat: boolean;
  isComposing?: boolean;
  defaultPrevented: boolean;
  isTrusted: boolean;
  target: EventTarget | null;
}

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || tag === "select" || element.isContentEditable || element.closest?.("[contenteditable='true']") !== null;
}

export { isModalOpen } from "../../shell/isModalOpen";

export function shortcutFor(event: KeyEventLike, shortcutsEnabled: boolean, modalOpen: boolean): ShortcutAction | null {
  if (!shortcutsEnabled || modalOpen) return null;
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  if (isTypingTarget(event.target)) return null;
  switch (event.key) {
    case "r":
    case "R":
      return event.repeat || event.defaultPrevented ? null : "refresh";
    case "h":
    case "H":
      return event.repeat || event.isComposing || event.defaultPrevented ? null : "openIgnored";
    case "g":
    case "G":
      return event.isTrusted ? "jump" : null;
    case "d":
    case "D":
      return event.isTrusted ? "ignore" : null;
    case "ArrowDown":
      return event.isTrusted ? "next" : null;
    case "ArrowUp":
      return event.isTrusted ? "previous" : null;
    default:
      return null;
  }
}
