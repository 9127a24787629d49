// Everything the check page holds for the results workspace: the engine runs, the
// filters of the results view, the session's ignored findings and the findings the
// view and the report show. The page renders `ResultsView` with `viewProps` and the
// ignored-issues panel with `ignoredPanelProps` when it is open.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { exportShownReport } from "../report/reportExportAction";
import { ignoreCallbacks, useIgnoredIssues } from "./ignoreStore";
import { getIssueOrigin } from "./issues";
import type { IssueOrigin, QAIssue, Segment, SeverityFilter } from "./model";
import type { QAEngines } from "./runner/engines";
import { useEngineRunWrappers, type SyncEngine } from "./runner/useEngineRunWrappers";
import { useQARunner } from "./runner/useQARunner";
import { reviewableIssues, shownAnalysis, withoutIgnored, type IgnoredAnswer, type WhitelistTest } from "./runner/visibleIssues";
import { bySegmentTables } from "./indexes";
import { runInSlices } from "./slicedWork";
import type { IgnoredIssuesPanelProps } from "./view/IgnoredIssuesPanel";
import type { ParseProgress, PracticeAction, ResultsViewProps } from "./view/viewProps";

export interface ResultsWorkspaceInput<Settings> {
  active: boolean;
  fileName: string;
  filePath: string | null;
  /** Every segment of the open document, and the ones the engines check. */
  segments: Segment[];
  visibleSegments: Segment[];
  parsing: boolean;
  /** How far the core has read the file being opened, while it reports. */
  parseProgress?: ParseProgress | null;
  preparing: Record<SyncEngine, number>;
  sourceLang: string;
  targetLang: string;
  translationDomain: string;
  qaSettings: Settings;
  uiLang: string;
  engines: QAEngines<unknown, Settings>;
  syncDocumentBeforeRun: (engine: SyncEngine) => Promise<Segment[]>;
  /** The page's one error message: a run's failure, or null to clear it. */
  onError: (message: string | null) => void;
  /** The grammar engine's offer for the target language. */
  grammar?: {
    supported: boolean;
    installed: boolean;
    /** Opens the grammar engine's package manager (a run without the language's pack does). */
    openPackageManager?: () => void;
  };
  whitelist?: ResultsWhitelist;
  /** The glossary the local run checks, and how its terms are read. */
  terminology?: unknown[];
  regexTerminology?: boolean;
  /** Opens the glossary manager on the terms of a terminology finding. */
  onEditTerm?: (issue: QAIssue, candidate: string) => void;
  /**
   * The page's way into an AI run (consent first); the results view's refresh goes
   * through it too. Without it the view offers no AI run.
   */
  requestAiRun?: (subset?: Segment[]) => void;
  /** The guide's practice workspace: where review actions are reported. */
  practice?: ResultsPractice;
  /** The AI settings' model and provider, for the saved report. */
  aiModel?: string;
  aiProvider?: string;
}

export interface ResultsPractice {
  reportAction?: (action: PracticeAction) => void;
  /** The ignored-issues panel's instruction during the practice's restore step. */
  restoreInstruction: string | null;
  /** During the restore step only restoring every record of the panel counts (and closes it). */
  restoreStepActive: boolean;
}

/** What the results need of the check page's whitelist. */
export interface ResultsWhitelist {
  isWhitelisted: WhitelistTest;
  count: number;
  onAddWhitelist: (issue: QAIssue) => void;
  onOpenWhitelist: () => void;
}

const ALL_SEVERITIES: SeverityFilter = { critical: true, major: true, minor: true, info: true };

function whitelistHides(test: WhitelistTest, issue: QAIssue, segments: Segment[]): boolean {
  const segment = segments.find((candidate) => candidate.id === issue.segmentId);
  return segment !== undefined && test(issue, segment);
}

/**
 * Works out the per-segment table of every finding (the ignore shortcut's and the ignore
 * store's look-ups) in slices between frames; returns the cancel. Until it is built those
 * look-ups go over the list once instead.
 */
function prepareIgnoreLookups(allIssues: QAIssue[]): () => void {
  if (allIssues.length === 0) return () => {};
  return runInSlices((end) => bySegmentTables.buildAhead(allIssues, end));
}

export function useResultsWorkspace<Settings>(input: ResultsWorkspaceInput<Settings>) {
  const inputRef = useRef(input);
  inputRef.current = input;
  const [severityFilter, setSeverityFilter] = useState(ALL_SEVERITIES);
  const [showOnlyIssues, setShowOnlyIssues] = useState(false);
  const [activeSegmentId, setActiveSegmentId] = useState<string | null>(null);
  const [ignoredOrigin, setIgnoredOrigin] = useState<IssueOrigin | null>(null);

  const runner = useQARunner<unknown, Settings>({
    segments: input.visibleSegments,
    sourceContext: input.segments,
    terminology: input.terminology ?? [],
    qaSettings: input.qaSettings,
    sourceLang: input.sourceLang,
    targetLang: input.targetLang,
    translationDomain: input.translationDomain,
    regexTerminology: input.regexTerminology ?? true,
    uiLang: input.uiLang,
    onError: input.onError,
    engines: input.engines,
  });

  const allIssues = useMemo(() => runner.analysis?.issues ?? [], [runner.analysis]);
  const ignored = useIgnoredIssues(allIssues, input.segments);

  const resetResultFilters = useCallback(() => {
    setShowOnlyIssues(false);
    setSeverityFilter(ALL_SEVERITIES);
  }, []);
  const wrappers = useEngineRunWrappers({
    runner,
    syncDocumentBeforeRun: input.syncDocumentBeforeRun,
    resetResultFilters,
    grammarLanguageInstalled: () => inputRef.current.grammar?.installed ?? false,
    openPackageManager: input.grammar?.openPackageManager,
    // The page has asked for consent before it calls runAiChecks.
    canStartAi: () => true,
  });

  const isWhitelisted = input.whitelist?.isWhitelisted;
  // The whitelist is tested once per run, document or whitelist change; an ignore or a
  // restore only filters that list again.
  // An empty whitelist hides nothing: the findings are then not tested one by one.
  const whitelistTest = input.whitelist && input.whitelist.count > 0 ? isWhitelisted : undefined;
  const reviewable = useMemo(
    () => reviewableIssues(runner.analysis, input.visibleSegments, whitelistTest, input.targetLang),
    [runner.analysis, input.visibleSegments, whitelistTest, input.targetLang],
  );
  const lastVisible = useRef<IgnoredAnswer | undefined>(undefined);
  const visibleIssues = useMemo(() => {
    const visible = withoutIgnored(reviewable, ignored.keys, lastVisible.current);
    lastVisible.current = { issues: reviewable, ignoredKeys: ignored.keys, visible };
    return visible;
  }, [reviewable, ignored.keys]);
  const analysis = useMemo(() => shownAnalysis(runner.analysis, visibleIssues, input.uiLang), [runner.analysis, visibleIssues, input.uiLang]);

  // The ignore shortcut's look-up table is worked out a slice at a time while the user
  // reads the results.
  useEffect(() => prepareIgnoreLookups(allIssues), [allIssues]);

  const { resetAnalysis } = runner;
  const { reset: resetIgnored } = ignored;
  const { forgetEngineRuns } = wrappers;
  /**
   * Every open and clear of a document starts the workspace afresh: no results, no
   * ignored findings, no run request, "only issues" off. The severity filter stays
   * until the first run of each engine resets it.
   */
  const reset = useCallback(() => {
    resetAnalysis();
    resetIgnored();
    forgetEngineRuns();
    setShowOnlyIssues(false);
    setActiveSegmentId(null);
    setIgnoredOrigin(null);
  }, [resetAnalysis, resetIgnored, forgetEngineRuns]);

  // The callbacks stay the same objects across ignores, so the rows whose findings did
  // not change are not drawn again.
  const ignoreFindings = ignored.ignore;
  const callbacks = useMemo(() => ignoreCallbacks({ ignore: ignoreFindings }, allIssues), [ignoreFindings, allIssues]);
  const preparing = input.preparing;
  const preparingQAEngine = preparing.ai > 0 ? "ai" : preparing.lt > 0 ? "lt" : preparing.local > 0 ? "local" : null;

  const viewProps: ResultsViewProps = {
    shortcutsEnabled: input.active,
    segments: input.visibleSegments,
    analysis,
    isParsing: input.parsing,
    parseProgress: input.parseProgress ?? null,
    showOnlyIssues,
    onShowOnlyIssuesChange: setShowOnlyIssues,
    severityFilter,
    onSeverityFilterChange: setSeverityFilter,
    uiLang: input.uiLang,
    activeSegmentId,
    setActiveSegmentId,
    fileName: input.fileName,
    filePath: input.filePath ?? undefined,
    ...callbacks,
    onAddWhitelist: input.whitelist?.onAddWhitelist,
    onOpenWhitelist: input.whitelist?.onOpenWhitelist,
    onEditTerm: input.onEditTerm,
    whitelistCount: input.whitelist?.count,
    onOpenIgnored: setIgnoredOrigin,
    reportPracticeAction: input.practice?.reportAction,
    ignoredCount: ignored.operationCount,
    ignoredCountsByOrigin: ignored.countsByOrigin,
    refreshTrigger: runner.localCheckPulse,
    preparingQAEngine,
    engineRunRequest: wrappers.engineRunRequest,
    availableEngines: (["local", "languagetool", "ai"] as IssueOrigin[]).filter((origin) =>
      origin === "local" ? input.engines.local : origin === "languagetool" ? input.engines.grammar : input.engines.ai,
    ),
    isLocalAnalyzing: runner.isLocalAnalyzing,
    onRunLocalQA: (subset) => void wrappers.runLocalChecks(subset),
    isLTAnalyzing: runner.isLTAnalyzing,
    ltProgress: runner.ltProgress,
    isLTSupported: input.grammar?.supported ?? false,
    isLTLanguageInstalled: input.grammar?.installed ?? false,
    hasLTResult: runner.hasLTResult,
    onRunLTQA: input.engines.grammar ? (subset) => void wrappers.runGrammarChecks(subset) : undefined,
    onCancelLTQA: runner.cancelLanguageToolQA,
    isAIAnalyzing: runner.isAIAnalyzing,
    aiProgress: runner.aiProgress,
    hasAIResult: runner.hasAIResult,
    onRunAIQA: input.engines.ai && input.requestAiRun ? (subset) => input.requestAiRun?.(subset) : undefined,
    onCancelAIQA: runner.cancelAIQA,
    onExportReport: () =>
      void exportShownReport({
        analysis,
        segments: input.segments,
        fileName: input.fileName,
        filePath: input.filePath,
        uiLang: input.uiLang,
        sourceLang: input.sourceLang,
        targetLang: input.targetLang,
        aiModel: input.aiModel,
        aiProvider: input.aiProvider,
      }),
  };

  const ignoredPanelProps: IgnoredIssuesPanelProps | null =
    input.active && ignoredOrigin !== null
      ? {
          records: ignored.records.filter((record) => getIssueOrigin(record.issue) === ignoredOrigin),
          issues: allIssues,
          segments: input.segments,
          uiLang: input.uiLang,
          isWhitelisted: isWhitelisted ? (issue) => whitelistHides(isWhitelisted, issue, input.segments) : undefined,
          onRestore: (keys: string[]) => {
            ignored.restore(keys);
            const practice = input.practice;
            if (!practice?.reportAction) return;
            if (!practice.restoreStepActive) return practice.reportAction("restored");
            const panelKeys = ignored.records.filter((record) => getIssueOrigin(record.issue) === ignoredOrigin).map((record) => record.key);
            const restored = new Set(keys);
            if (panelKeys.every((key) => restored.has(key))) {
              practice.reportAction("restored");
              setIgnoredOrigin(null);
            }
          },
          onClose: () => setIgnoredOrigin(null),
          practiceInstruction: input.practice?.restoreInstruction ?? null,
        }
      : null;

  return {
    viewProps,
    ignoredPanelProps,
    /** The runs' own analysis object: a new one means a new check result. */
    runAnalysis: runner.analysis,
    reset,
    isLocalAnalyzing: runner.isLocalAnalyzing,
    runLocalChecks: wrappers.runLocalChecks,
    hasAnalysis: runner.analysis !== null && runner.analysis !== undefined,
    isLTAnalyzing: runner.isLTAnalyzing,
    ltProgress: runner.ltProgress,
    statusMessage: runner.statusMessage,
    isAnalyzing: runner.isAnalyzing,
    runGrammarChecks: wrappers.runGrammarChecks,
    cancelLanguageToolQA: runner.cancelLanguageToolQA,
    isAIAnalyzing: runner.isAIAnalyzing,
    aiProgress: runner.aiProgress,
    runAiChecks: wrappers.runAiChecks,
    cancelAIQA: runner.cancelAIQA,
  };
}
