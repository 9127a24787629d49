// Starts, cancels and resets the three checking engines of the open document, keeps
// their findings apart and combines them into one analysis (local, then grammar,
// then AI). Each engine has at most one run in flight; a run whose controller was
// aborted or replaced drops its result.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import type { QAAnalysis, QAIssue, RunProgress, Segment } from "../model";
import { checkPageTexts, formatLocalizedText, isUiLanguage } from "../../i18n";
import { isAbortError, type QAEngines } from "./engines";
import { mergeRunIssues, normalizeAiIssues, normalizeGrammarIssues } from "./merge";

export interface QARunnerInput<Term = unknown, Settings = unknown> {
  segments: Segment[];
  sourceContext?: Segment[];
  terminology: Term[];
  qaSettings: Settings;
  sourceLang: string;
  targetLang: string;
  translationDomain: string;
  regexTerminology: boolean;
  uiLang: string;
  onError: (message: string | null) => void;
  engines: QAEngines<Term, Settings>;
}

const NO_PROGRESS: RunProgress = { current: 0, total: 0 };

export function useQARunner<Term, Settings>(input: QARunnerInput<Term, Settings>) {
  // The latest inputs, read by operations that outlive a render.
  const inputRef = useRef(input);
  inputRef.current = input;

  const [localIssues, setLocalIssues] = useState<QAIssue[]>([]);
  const [hasLocalResult, setHasLocalResult] = useState(false);
  const [isLocalAnalyzing, setLocalAnalyzing] = useState(false);
  const [localCheckPulse, setLocalCheckPulse] = useState(0);
  const localController = useRef<AbortController | null>(null);

  const [ltIssues, setLtIssues] = useState<QAIssue[]>([]);
  const [hasLTResult, setHasLTResult] = useState(false);
  const [isLTAnalyzing, setLTAnalyzing] = useState(false);
  const [ltProgress, setLtProgress] = useState<RunProgress>(NO_PROGRESS);
  const ltController = useRef<AbortController | null>(null);

  const [aiIssues, setAiIssues] = useState<QAIssue[]>([]);
  const [aiSummary, setAiSummary] = useState("");
  const [hasAIResult, setHasAIResult] = useState(false);
  const [isAIAnalyzing, setAIAnalyzing] = useState(false);
  const [aiProgress, setAiProgress] = useState<RunProgress>(NO_PROGRESS);
  const [isCancelled, setCancelled] = useState(false);
  const aiCancelMark = useRef(false);
  const aiController = useRef<AbortController | null>(null);

  const [statusMessage, setStatusMessage] = useState("");

  const runLocalQA = useCallback(async (subset?: Segment[]) => {
    const current = inputRef.current;
    const engine = current.engines.local;
    const segments = subset ?? current.segments;
    if (!engine || segments.length === 0 || localController.current) return;
    const controller = new AbortController();
    localController.current = controller;
    setLocalAnalyzing(true);
    const started = performance.now();
    try {
      const issues = await engine(
        {
          segments,
          terminology: current.terminology,
          qaSettings: current.qaSettings,
          uiLang: current.uiLang,
          targetLang: current.targetLang,
          context: {
            regexTerminology: current.regexTerminology,
            sourceLang: current.sourceLang,
            translationDomain: current.translationDomain,
            sourceContext: current.sourceContext ?? current.segments,
          },
        },
        controller.signal,
      );
      if (controller.signal.aborted || localController.current !== controller) return;
      // The core's findings come with their origin; only others are copied to get it.
      const fresh = issues.map((issue) => (issue.origin === "local" ? issue : { ...issue, origin: "local" }));
      const visibleCount = inputRef.current.segments.length;
      setLocalIssues((previous) => mergeRunIssues(previous, fresh, segments, visibleCount));
      setHasLocalResult(true);
      setLocalCheckPulse(Date.now());
      const elapsed = Math.round(performance.now() - started);
      toast.success(
        formatLocalizedText(
          current.uiLang,
          "⚡ 本地规则秒检完成（{0} 句段，耗时 {1}ms），检出 {2} 处问题。",
          "⚡ Local checks complete ({0} segments, {1}ms): {2} issue(s) found.",
          segments.length,
          elapsed,
          issues.length,
        ),
        { id: "local-check-toast", duration: 1500 },
      );
    } catch (error) {
      if (controller.signal.aborted || localController.current !== controller || isAbortError(error)) return;
      console.error("runLocalQA error:", error);
      inputRef.current.onError(
        formatLocalizedText(inputRef.current.uiLang, "本地检查失败，请重试。", "Local checks failed. Please try again."),
      );
    } finally {
      if (localController.current === controller) {
        localController.current = null;
        setLocalAnalyzing(false);
      }
    }
  }, []);

  const runLanguageToolQAAction = useCallback(async (subset?: Segment[]) => {
    const current = inputRef.current;
    const engine = current.engines.grammar;
    const segments = subset ?? current.segments;
    if (!engine || segments.length === 0 || ltController.current) return;
    const controller = new AbortController();
    ltController.current = controller;
    setLTAnalyzing(true);
    setLtProgress({ current: 0, total: 0 });
    const live = () => ltController.current === controller && !controller.signal.aborted;
    try {
      const issues = await engine(segments, {
        signal: controller.signal,
        onProgress: (progress) => live() && setLtProgress(progress),
        onStatus: (message) => live() && setStatusMessage(message),
      });
      if (!live()) return;
      const visibleCount = inputRef.current.segments.length;
      setLtIssues((previous) => mergeRunIssues(previous, normalizeGrammarIssues(issues), segments, visibleCount));
      setHasLTResult(true);
    } catch (error) {
      // The grammar engine reports its own failures (toasts); nothing to add here.
      if (!live() || isAbortError(error)) return;
    } finally {
      if (ltController.current === controller) {
        ltController.current = null;
        setLTAnalyzing(false);
        setStatusMessage("");
      }
    }
  }, []);

  const runAIQA = useCallback(async (subset?: Segment[]) => {
    const current = inputRef.current;
    const engine = current.engines.ai;
    const segments = subset ?? current.segments;
    if (!engine || segments.length === 0) return;
    current.onError(null);
    aiController.current?.abort();
    const controller = new AbortController();
    aiController.current = controller;
    aiCancelMark.current = false;
    setCancelled(false);
    setAIAnalyzing(true);
    if (!subset) setAiIssues([]);
    setAiSummary("");
    const live = () => aiController.current === controller && !controller.signal.aborted && !aiCancelMark.current;
    try {
      const result = await engine(segments, {
        signal: controller.signal,
        isCancelled: () => aiCancelMark.current,
        context: {
          terminology: current.terminology,
          qaSettings: current.qaSettings,
          sourceLang: current.sourceLang,
          targetLang: current.targetLang,
          translationDomain: current.translationDomain,
          regexTerminology: current.regexTerminology,
          uiLang: current.uiLang,
        },
        onProgress: (progress) => live() && setAiProgress(progress),
        onStatus: (message) => live() && setStatusMessage(message),
      });
      if (!live()) return;
      const visibleCount = inputRef.current.segments.length;
      setAiIssues((previous) => mergeRunIssues(previous, normalizeAiIssues(result.issues), segments, visibleCount));
      setAiSummary(result.summary);
      setHasAIResult(true);
    } catch (error) {
      if (!live() || isAbortError(error)) return;
      inputRef.current.onError(error instanceof Error ? error.message : String(error));
    } finally {
      if (aiController.current === controller) {
        aiController.current = null;
        setAIAnalyzing(false);
      }
    }
  }, []);

  const cancelAIQA = useCallback(() => {
    aiCancelMark.current = true;
    aiController.current?.abort();
    aiController.current = null;
    setCancelled(true);
    setAIAnalyzing(false);
    const lang = inputRef.current.uiLang;
    inputRef.current.onError(checkPageTexts[isUiLanguage(lang) ? lang : "en"].cancelled);
  }, []);

  const cancelLanguageToolQA = useCallback(() => {
    ltController.current?.abort();
    ltController.current = null;
    setLTAnalyzing(false);
    setStatusMessage("");
  }, []);

  const cancelAnalysis = useCallback(() => {
    if (aiController.current) cancelAIQA();
    if (ltController.current) cancelLanguageToolQA();
    localController.current?.abort();
    localController.current = null;
    setLocalAnalyzing(false);
    setStatusMessage("");
  }, [cancelAIQA, cancelLanguageToolQA]);

  const resetLocalQA = useCallback(() => {
    localController.current?.abort();
    localController.current = null;
    setLocalAnalyzing(false);
    setLocalIssues([]);
    setHasLocalResult(false);
  }, []);

  const resetLanguageToolQA = useCallback(() => {
    ltController.current?.abort();
    ltController.current = null;
    setLTAnalyzing(false);
    setLtIssues([]);
    setHasLTResult(false);
    setLtProgress(NO_PROGRESS);
  }, []);

  const resetAIQA = useCallback(() => {
    aiCancelMark.current = true;
    aiController.current?.abort();
    aiController.current = null;
    setAIAnalyzing(false);
    setCancelled(false);
    setAiIssues([]);
    setAiSummary("");
    setHasAIResult(false);
    setAiProgress(NO_PROGRESS);
  }, []);

  const resetAnalysis = useCallback(() => {
    resetLocalQA();
    resetLanguageToolQA();
    resetAIQA();
    setStatusMessage("");
    setLocalCheckPulse(0);
  }, [resetLocalQA, resetLanguageToolQA, resetAIQA]);

  useEffect(
    () => () => {
      localController.current?.abort();
      localController.current = null;
      ltController.current?.abort();
      ltController.current = null;
    },
    [],
  );

  const analysis = useMemo<QAAnalysis | null>(() => {
    // An AI run that found nothing still counts as a result.
    const nothing =
      !hasLocalResult && !hasLTResult && !hasAIResult &&
      localIssues.length === 0 && ltIssues.length === 0 && aiIssues.length === 0 && aiSummary === "";
    if (nothing) return null;
    // One engine's list is taken as it is rather than copied (lists are never changed in place).
    const lists = [localIssues, ltIssues, aiIssues].filter((list) => list.length > 0);
    return { issues: lists.length === 1 ? lists[0] : lists.flat(), summary: aiSummary };
  }, [hasLocalResult, hasLTResult, hasAIResult, localIssues, ltIssues, aiIssues, aiSummary]);

  const analysisProgress = isAIAnalyzing ? aiProgress : isLTAnalyzing ? ltProgress : NO_PROGRESS;

  return {
    isAnalyzing: isLocalAnalyzing || isLTAnalyzing || isAIAnalyzing,
    isCancelled,
    analysisProgress,
    analysis,
    statusMessage,
    cancelAnalysis,
    resetAnalysis,
    localCheckPulse,
    isLocalAnalyzing,
    localIssuesCount: localIssues.length,
    runLocalQA,
    resetLocalQA,
    isLTAnalyzing,
    hasLTResult,
    ltProgress,
    ltIssuesCount: ltIssues.length,
    runLanguageToolQAAction,
    cancelLanguageToolQA,
    resetLanguageToolQA,
    isAIAnalyzing,
    hasAIResult,
    aiProgress,
    aiIssuesCount: aiIssues.length,
    runAIQA,
    cancelAIQA,
    resetAIQA,
    runQA: runAIQA,
  };
}

export type QARunner = ReturnType<typeof useQARunner>;
