// The whitelist's storage: the native store's commands inside the desktop application,
// the pages' local storage in a plain browser (where it is the whitelist itself; in
// the application it is only the older list the native store takes over once).
import { invokeCommand } from "../bridge";
import { pageOrigin } from "../bridge/page-origin";
import { normalizeWhitelistList, type WhitelistEntry, type WhitelistImportResult } from "./model";

export const WHITELIST_STORAGE_KEY = "sorvantide_qa_whitelist_v1";

export function readStoredWhitelist(): WhitelistEntry[] {
  try {
    return normalizeWhitelistList(window.localStorage.getItem(WHITELIST_STORAGE_KEY));
  } catch {
    return [];
  }
}

export function writeStoredWhitelist(entries: readonly WhitelistEntry[]): void {
  window.localStorage.setItem(WHITELIST_STORAGE_KEY, JSON.stringify(entries));
}

/** Loads the stored list; the page's older list goes along to be taken over once per origin. */
export function loadNativeWhitelist(legacy: WhitelistEntry[]): Promise<unknown> {
  return invokeCommand("load_qa_whitelist", { origin: pageOrigin(), legacy });
}

export function updateNativeWhitelist(previous: WhitelistEntry[], next: WhitelistEntry[]): Promise<unknown> {
  return invokeCommand("update_qa_whitelist", { previous, next });
}

export function importNativeWhitelist(incoming: WhitelistEntry[]): Promise<WhitelistImportResult> {
  return invokeCommand<WhitelistImportResult>("import_qa_whitelist", { incoming });
}

/** True when a file was written, false when the dialog was cancelled. */
export function exportNativeWhitelist(): Promise<boolean> {
  return invokeCommand<boolean>("export_qa_whitelist", {});
}
