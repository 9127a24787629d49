// Which workspace shortcut a key press asks for. Shortcuts act only in the active
// workspace, never while a modal dialog is open or while typing in a field, and
// never with Ctrl, Alt or Meta held; G, D and the arrows act only on real user input.

import { getIssueKey } from "../issueKey";
import type { QAIssue } from "../model";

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

export interface IgnoreShortcutState {
  shown: { id: string }[];
  /** The shown findings per segment. */
  findings: ReadonlyMap<string, QAIssue[]>;
  hoveredIssueKey: string | null;
  hoveredSegmentId: string | null;
  activeSegmentId: string | null;
  showOnlyIssues: boolean;
}

export type IgnorePlan =
  | { kind: "issue"; key: string; moveOn: boolean; next: string | null }
  | { kind: "segment"; segmentId: string; keys: string[]; next: string | null };

/** The next shown segment after `segmentId` with findings left, else (only issues on) the nearest before it. */
function nextWithFindings(state: IgnoreShortcutState, segmentId: string, ignored: Set<string>): string | null {
  const remains = (s: { id: string }) => (state.findings.get(s.id) ?? []).some((issue) => !ignored.has(getIssueKey(issue)));
  const at = state.shown.findIndex((s) => s.id === segmentId);
  const after = state.shown.slice(at + 1).find(remains);
  if (after) return after.id;
  if (!state.showOnlyIssues) return null;
  return state.shown.slice(0, Math.max(0, at)).reverse().find(remains)?.id ?? null;
}

/** What D ignores: the hovered finding, else every shown finding of one segment. */
export function planIgnoreShortcut(state: IgnoreShortcutState): IgnorePlan | null {
  if (state.hoveredIssueKey) {
    for (const [segmentId, issues] of state.findings) {
      if (!issues.some((issue) => getIssueKey(issue) === state.hoveredIssueKey)) continue;
      const key = state.hoveredIssueKey;
      const moveOn = issues.every((issue) => getIssueKey(issue) === key);
      return { kind: "issue", key, moveOn, next: moveOn ? nextWithFindings(state, segmentId, new Set([key])) : null };
    }
  }
  const has = (id: string | null) => Boolean(id && (state.findings.get(id)?.length ?? 0) > 0);
  const segmentId = has(state.hoveredSegmentId)
    ? state.hoveredSegmentId
    : has(state.activeSegmentId)
      ? state.activeSegmentId
      : state.shown.find((s) => has(s.id))?.id ?? null;
  if (!segmentId) return null;
  const keys = (state.findings.get(segmentId) ?? []).map(getIssueKey);
  return { kind: "segment", segmentId, keys, next: nextWithFindings(state, segmentId, new Set(keys)) };
}
