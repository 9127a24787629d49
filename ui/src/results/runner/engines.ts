// What the run hook needs from each checking engine. The engines live in their own
// modules; the hook only starts, cancels and merges their runs.
import type { QAIssue, RunProgress, Segment } from "../model";

export interface LocalQAContext {
  regexTerminology: boolean;
  sourceLang: string;
  translationDomain: string;
  /** Every segment of the open document, as the page holds it (a run may check fewer). */
  sourceContext: readonly Segment[];
}

export interface LocalRunInput<Term, Settings> {
  segments: Segment[];
  terminology: Term[];
  qaSettings: Settings;
  uiLang: string;
  targetLang: string;
  context: LocalQAContext;
}

export type LocalEngine<Term = unknown, Settings = unknown> = (
  input: LocalRunInput<Term, Settings>,
  signal: AbortSignal,
) => Promise<QAIssue[]>;

export interface RunReporting {
  signal: AbortSignal;
  onProgress: (progress: RunProgress) => void;
  onStatus: (message: string) => void;
}

export type GrammarEngine = (segments: Segment[], run: RunReporting) => Promise<QAIssue[]>;

/** What an AI run reads of the check page's state besides the segments. */
export interface AiEngineContext<Term = unknown, Settings = unknown> {
  terminology: Term[];
  qaSettings: Settings;
  sourceLang: string;
  targetLang: string;
  translationDomain: string;
  regexTerminology: boolean;
  uiLang: string;
}

export type AiEngine<Term = unknown, Settings = unknown> = (
  segments: Segment[],
  run: RunReporting & { isCancelled: () => boolean; context: AiEngineContext<Term, Settings> },
) => Promise<{ issues: QAIssue[]; summary: string }>;

export interface QAEngines<Term = unknown, Settings = unknown> {
  local?: LocalEngine<Term, Settings>;
  grammar?: GrammarEngine;
  ai?: AiEngine<Term, Settings>;
}

export function isAbortError(error: unknown): boolean {
  return error instanceof DOMException ? error.name === "AbortError" : (error as { name?: string })?.name === "AbortError";
}
