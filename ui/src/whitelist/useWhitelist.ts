// The check page's whitelist: loaded from the native store on mount and whenever the
// window gains focus (another window may have changed it), saved by difference, and
// imported. Every store operation runs on one promise chain, in call order.
import { useCallback, useEffect, useRef, useState } from "react";
import { isDesktopShell } from "../bridge";
import {
  normalizeWhitelistEntries,
  normalizeWhitelistItem,
  whitelistEntryKey,
  type WhitelistEntry,
  type WhitelistImportResult,
} from "./model";
import {
  importNativeWhitelist,
  loadNativeWhitelist,
  readStoredWhitelist,
  updateNativeWhitelist,
  writeStoredWhitelist,
} from "./store";

export const NOT_READY_MESSAGE = "Whitelist storage is not ready";

export interface UseWhitelist {
  whitelist: WhitelistEntry[];
  saveWhitelist: (entries: WhitelistEntry[]) => Promise<boolean>;
  importWhitelist: (entries: WhitelistEntry[]) => Promise<WhitelistImportResult>;
}

function sameList(a: WhitelistEntry[], b: WhitelistEntry[]): boolean {
  return (
    a.length === b.length &&
    a.every((entry, i) => whitelistEntryKey(entry) === whitelistEntryKey(b[i]) && entry.categoryName === b[i].categoryName)
  );
}

export function useWhitelist(onError: (error: unknown) => void): UseWhitelist {
  const desktop = isDesktopShell();
  const [whitelist, setWhitelist] = useState<WhitelistEntry[]>(readStoredWhitelist);
  const current = useRef(whitelist);
  const ready = useRef(!desktop);
  const chain = useRef<Promise<unknown>>(Promise.resolve());
  const mounted = useRef(true);
  const onErrorRef = useRef(onError);
  onErrorRef.current = onError;

  // A reload that brings the same list keeps the list object, so the results do not
  // filter every finding again each time the window gains focus.
  const take = useCallback((entries: WhitelistEntry[]) => {
    if (sameList(current.current, entries)) return;
    current.current = entries;
    if (mounted.current) setWhitelist(entries);
  }, []);

  const queue = useCallback(<T,>(operation: () => Promise<T>): Promise<T> => {
    const run = chain.current.then(operation);
    chain.current = run.catch(() => undefined);
    return run;
  }, []);

  const load = useCallback(() => {
    void queue(async () => {
      const answer = await loadNativeWhitelist(readStoredWhitelist());
      ready.current = true;
      take(normalizeWhitelistEntries(answer));
    }).catch((error) => {
      if (mounted.current) onErrorRef.current(error);
    });
  }, [queue, take]);

  useEffect(() => {
    mounted.current = true;
    if (!desktop) return () => void (mounted.current = false);
    load();
    window.addEventListener("focus", load);
    return () => {
      mounted.current = false;
      window.removeEventListener("focus", load);
    };
  }, [desktop, load]);

  const saveWhitelist = useCallback(
    (entries: WhitelistEntry[]) => {
      const previous = current.current;
      const next = normalizeWhitelistEntries(entries);
      return queue(async () => {
        if (!ready.current) throw new Error(NOT_READY_MESSAGE);
        if (desktop) {
          take(normalizeWhitelistEntries(await updateNativeWhitelist(previous, next)));
        } else {
          writeStoredWhitelist(next);
          take(next);
        }
        return true;
      }).catch((error) => {
        if (mounted.current) onErrorRef.current(error);
        return false;
      });
    },
    [desktop, queue, take],
  );

  const importWhitelist = useCallback(
    (entries: WhitelistEntry[]) =>
      queue(async (): Promise<WhitelistImportResult> => {
        if (!ready.current) throw new Error(NOT_READY_MESSAGE);
        let result: { entries: unknown; added: number; duplicates: number };
        if (desktop) {
          result = await importNativeWhitelist(entries);
        } else {
          const list = [...current.current];
          const seen = new Set(list.map(whitelistEntryKey));
          let added = 0;
          let duplicates = 0;
          for (const item of entries) {
            const entry = normalizeWhitelistItem(item);
            if (!entry) continue;
            if (seen.has(whitelistEntryKey(entry))) duplicates++;
            else {
              seen.add(whitelistEntryKey(entry));
              list.push(entry);
              added++;
            }
          }
          writeStoredWhitelist(list);
          result = { entries: list, added, duplicates };
        }
        const normalized = normalizeWhitelistEntries(result.entries);
        take(normalized);
        return { ...result, entries: normalized };
      }),
    [desktop, queue, take],
  );

  return { whitelist, saveWhitelist, importWhitelist };
}
