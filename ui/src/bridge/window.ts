// The current window's operations, used by the frameless title bar. Outside the desktop
// shell a browser tab has none of them: they do nothing and the window is never maximised.
import type { FrameworkCommandName } from "./commands";
import { invokeCommand, isDesktopShell } from "./ipc";

export type ResizeEdge = "n" | "s" | "e" | "w" | "ne" | "nw" | "se" | "sw";

/** The window operations the catalogue grants the pages ("minimize", …). */
type WindowOperation = FrameworkCommandName extends infer Name
  ? Name extends `plugin:window|${infer Operation}`
    ? Operation
    : never
  : never;

async function windowCommand<T = null>(operation: WindowOperation, args?: Record<string, unknown>): Promise<T | null> {
  if (!isDesktopShell()) return null;
  return invokeCommand<T>(`plugin:window|${operation}`, args);
}

export async function minimize(): Promise<void> {
  await windowCommand("minimize");
}

export async function toggleMaximize(): Promise<void> {
  await windowCommand("toggle_maximize");
}

export async function close(): Promise<void> {
  await windowCommand("close");
}

export async function isMaximized(): Promise<boolean> {
  return (await windowCommand<boolean>("is_maximized")) === true;
}

export async function startDragging(): Promise<void> {
  await windowCommand("start_dragging");
}

export async function startResizeDragging(edge: ResizeEdge): Promise<void> {
  await windowCommand("start_resize_dragging", { edge });
}
