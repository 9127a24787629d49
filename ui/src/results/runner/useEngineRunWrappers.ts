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
  // Engines whose start is under way (re-reading the file, then running). The
  // runner's own running flag is set only once the re-read is done, so a second R or
  // click in between would re-read and announce a second time without this.
  const starting = useRef(new Set<SyncEngine>());

  const announceEngineRun = useCallback((origin: IssueOrigin, resetFilters = true) => {
    const first = resetFilters && !enginesRunSinceOpen.current.has(origin);
    if (resetFilters) enginesRunSinceOpen.current.add(origin);
    if (first) inputRef.current.resetResultFilters();
    sequence.current += 1;
    setEngineRunRequest({ origin, sequence: sequence.current, resetFilters: first });
  }, []);

  /** Called on every open and clear of a document: no engine ran, no run is requested. */
  const forgetEngineRuns = useCallback(() => {
    enginesRunSinceOpen.current = new Set();
    setEngineRunRequest(null);
  }, []);

  /** Runs `start` unless the same engine is already starting or running. */
  const startOnce = useCallback(async (engine: SyncEngine, running: boolean, start: () => Promise<void>) => {
    if (running || starting.current.has(engine)) return;
    starting.current.add(engine);
    try {
      await start();
    } finally {
      starting.current.delete(engine);
    }
  }, []);

  const runLocalChecks = useCallback(
    async (subset?: Segment[]) => {
      const { runner, syncDocumentBeforeRun } = inputRef.current;
      await startOnce("local", runner.isLocalAnalyzing, async () => {
        announceEngineRun("local");
        const segments = restrict(await syncDocumentBeforeRun("local"), subset);
        await runner.runLocalQA(segments);
      });
    },
    [announceEngineRun, startOnce],
  );

  const runGrammarChecks = useCallback(
    async (subset?: Segment[]) => {
      const { runner, syncDocumentBeforeRun, grammarLanguageInstalled, openPackageManager } = inputRef.current;
      await startOnce("lt", runner.isLTAnalyzing, async () => {
        const installed = grammarLanguageInstalled?.() ?? false;
        announceEngineRun("languagetool", installed);
        // Without a package manager to send the user to, the run itself explains what is missing.
        if (!installed && openPackageManager) {
          openPackageManager();
          return;
        }
        const segments = restrict(await syncDocumentBeforeRun("lt"), subset);
        await runner.runLanguageToolQAAction(segments);
      });
    },
    [announceEngineRun, startOnce],
  );

  const runAiChecks = useCallback(
    async (subset?: Segment[]) => {
      const { runner, syncDocumentBeforeRun, canStartAi } = inputRef.current;
      if (subset && subset.length === 0) return;
      if (runner.isAIAnalyzing || starting.current.has("ai")) return;
      if (!(canStartAi?.(subset) ?? false)) return;
      await startOnce("ai", false, async () => {
        announceEngineRun("ai");
        const segments = restrict(await syncDocumentBeforeRun("ai"), subset);
        if (segments.length > 0) await runner.runAIQA(segments);
      });
    },
    [announceEngineRun, startOnce],
  );

  return { engineRunRequest, announceEngineRun, forgetEngineRuns, runLocalChecks, runGrammarChecks, runAiChecks };
}
