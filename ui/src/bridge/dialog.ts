// Native file dialogs. Outside the desktop shell there is no dialog: both resolve null
// (the same answer as a cancelled dialog), and callers use their browser fallbacks.
import { invokeCommand, isDesktopShell } from "./ipc";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  /** The folder the dialog starts in. */
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export async function openFileDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export async function openFileDialog(options?: OpenDialogOptions): Promise<string | null>;
export async function openFileDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  if (!isDesktopShell()) return null;
  return invokeCommand<string | string[] | null>("plugin:dialog|open", { ...options });
}

export async function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  if (!isDesktopShell()) return null;
  return invokeCommand<string | null>("plugin:dialog|save", { ...options });
}
