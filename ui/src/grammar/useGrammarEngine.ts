// What the check page needs of the grammar engine: its status (asked once at mount in
// the desktop application), whether the target language is offered and installed, and
// the engine the run hook starts.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { isDesktopShell } from "../bridge";
import { createGrammarEngine } from "./grammarEngine";
import { isLanguageToolSupported, resolveLanguageToolPackCode } from "./languageTool";
import { getLanguageToolStatus, type LtStatus } from "./status";

export function useGrammarEngine(targetLang: string, uiLang: string) {
  const [status, setStatus] = useState<LtStatus | null>(null);
  const context = useRef({ targetLang, uiLang });
  context.current = { targetLang, uiLang };

  // Unchanged answers keep the old record, so the page does not redraw for nothing.
  const takeStatus = useCallback((next: LtStatus) => {
    setStatus((previous) => (JSON.stringify(previous) === JSON.stringify(next) ? previous : next));
  }, []);

  useEffect(() => {
    if (!isDesktopShell()) return;
    let mounted = true;
    void getLanguageToolStatus().then((next) => {
      if (mounted) takeStatus(next);
    });
    return () => {
      mounted = false;
    };
  }, []);

  const engine = useMemo(() => createGrammarEngine(() => context.current), []);
  // Which languages have packs at all is the package catalog's to say; until the pages
  // have it, the engine's own German and English stand for it.
  const supported = isLanguageToolSupported(targetLang);
  const packCode = resolveLanguageToolPackCode(targetLang);
  const installed = packCode !== null && (status?.installedLanguages ?? []).includes(packCode);
  // The package manager reports every status it reads, so installs show at once.
  return { engine, status, setStatus: takeStatus, supported, installed };
}
