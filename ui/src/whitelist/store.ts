// The whitelist's storage: the native store's commands inside the desktop application,
// the pages' local storage in a plain browser (where it is the whitelist itself; in
// the application it is only the older list the native store takes over once).
import { callCommand } from "../bridge/commands";
import { pageOrigin } from "../bridge/page-origin";
import { normalizeWhitelistList, type WhitelistEntry } from "./model";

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
  return callCommand("load_qa_whitelist", { origin: pageOrigin(), legacy });
}

export function updateNativeWhitelist(previous: WhitelistEntry[], next: WhitelistEntry[]): Promise<unknown> {
  return callCommand("update_qa_whitelist", { previous, next });
}

/** The import's counts; its entries are normalised by the caller. */
export function importNativeWhitelist(incoming: WhitelistEntry[]): Promise<{ entries: unknown; added: number; duplicates: number }> {
  return callCommand("import_qa_whitelist", { incoming });
}

/** True when a file was written, false when the dialog was cancelled. */
export function exportNativeWhitelist(): Promise<boolean> {
  return callCommand("export_qa_whitelist");
}
