// The check page's run wrappers: re-read the file before a run, restrict a run to a
// subset of segments, and reset the result filters on an engine's first run after
// the document was opened.
import { useCallback, useRef, useState } from "react";
import type { EngineRunRequest, IssueOrigin, Segment } from "../model";
import type { QARunner } from "./useQARunner";

export type SyncEngine = "local" | "lt" | "ai";

export interface EngineRunWrapperInput {
  runner: Pick<QARunner, "isLocalAnalyzing" | "isLTAnalyzing" | "isAIAnalyzing" | "runLocalQA" | "runLanguageToolQAAction" | "runAIQA">;
  /** Re-reads the open file (re-parsing it when it changed) and returns the segments to check. */
  syncDocumentBeforeRun: (engine: SyncEngine) => Promise<Segment[]>;
  /** Switches "only issues" off and every severity on. */
  resetResultFilters: () => void;
  /** Whether the grammar pack of the target language is installed; false opens the package manager. */
  grammarLanguageInstalled?: () => boolean;
  openPackageManager?: () => void;
  /** Whether an AI run may start now (active workspace, visible segments, consent given). */
  canStartAi?: (subset?: Segment[]) => boolean;
}

function restrict(segments: Segment[], subset?: Segment[]): Segment[] {
  if (!subset || subset.length === 0) return segments;
  const wanted = new Set(subset.map((segment) => segment.id));
  return segments.filter((segment) => wanted.has(segment.id));
}

export function useEngineRunWrappers(input: EngineRunWrapperInput) {
  const inputRef = useRef(input);
  inputRef.current = input;
  const [engineRunRequest, setEngineRunRequest] = useState<EngineRunRequest | null>(null);
  const sequence = useRef(0);
  const enginesRunSinceOpen = useRef(new Set<IssueOrigin>());
  const preparingAi = useRef(false);

  const announceEngineRun = useCallback((origin: IssueOrigin, resetFilters = true) => {
    const first = resetFilters && !enginesRunSinceOpen.current.has(origin);
    if (resetFilters) enginesRunSinceOpen.current.add(origin);
    if (first) inputRef.current.resetResultFilters();
    sequence.current += 1;
    setEngineRunRequest({ origin, sequence: sequence.current, resetFilters: first });
  }, []);

  /** Called on every open and clear of a document. */
  const forgetEngineRuns = useCallback(() => {
    enginesRunSinceOpen.current = new Set();
  }, []);

  const runLocalChecks = useCallback(
    async (subset?: Segment[]) => {
      const { runner, syncDocumentBeforeRun } = inputRef.current;
      if (runner.isLocalAnalyzing) return;
      announceEngineRun("local");
      const segments = restrict(await syncDocumentBeforeRun("local"), subset);
      await runner.runLocalQA(segments);
    },
    [announceEngineRun],
  );

  const runGrammarChecks = useCallback(
    async (subset?: Segment[]) => {
      const { runner, syncDocumentBeforeRun, grammarLanguageInstalled, openPackageManager } = inputRef.current;
      if (runner.isLTAnalyzing) return;
      const installed = grammarLanguageInstalled?.() ?? false;
      announceEngineRun("languagetool", installed);
      // Without a package manager to send the user to, the run itself explains what is missing.
      if (!installed && openPackageManager) {
        openPackageManager();
        return;
      }
      const segments = restrict(await syncDocumentBeforeRun("lt"), subset);
      await runner.runLanguageToolQAAction(segments);
    },
    [announceEngineRun],
  );

  const runAiChecks = useCallback(
    async (subset?: Segment[]) => {
      const { runner, syncDocumentBeforeRun, canStartAi } = inputRef.current;
      if (preparingAi.current || runner.isAIAnalyzing) return;
      if (subset && subset.length === 0) return;
      if (!(canStartAi?.(subset) ?? false)) return;
      preparingAi.current = true;
      try {
        announceEngineRun("ai");
        const segments = restrict(await syncDocumentBeforeRun("ai"), subset);
        if (segments.length > 0) await runner.runAIQA(segments);
      } finally {
        preparingAi.current = false;
      }
    },
    [announceEngineRun],
  );

  return { engineRunRequest, announceEngineRun, forgetEngineRuns, runLocalChecks, runGrammarChecks, runAiChecks };
}
