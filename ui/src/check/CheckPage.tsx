// The review workspace: one open translation file with its language pair and domain, the
// run controls, and the file's segments.
import { Folder } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { callCommand, isDesktopShell, listen, rejectionMessage } from "../bridge";
import { toast } from "sonner";
import { formatLocalizedText, localizeText, resultsTexts, useUiLanguage } from "../i18n";
import type { CheckPageSlotProps } from "../app/checkPageSlot";
import { CheckHeader } from "../app/CheckHeader";
import { getLanguageName } from "../document/languages";
import { AnalysisControlPanel } from "./AnalysisControlPanel";
import { FileLanguagePanel } from "./FileLanguagePanel";
import { TRANSLATION_DOMAINS, type TranslationDomain } from "./settings";
import { PageErrorBox } from "./PageErrorBox";
import { useCheckDocument } from "./useCheckDocument";
import { QA_SETTINGS } from "./settings";
import { createLocalEngine } from "../local-qa/runLocalQAWorker";
import { useResultsWorkspace } from "../results/useResultsWorkspace";
import { ResultsView } from "../results/view/ResultsView";
import { IgnoredIssuesPanel } from "../results/view/IgnoredIssuesPanel";
import { useOverflowMark } from "./useOverflowMark";
import { useTradosJump } from "../trados/useTradosJump";
import { useIncomingCheckRequest } from "../trados/useIncomingCheckRequest";
import { DocumentNotOpenDialog } from "../trados/DocumentNotOpenDialog";
import { useCheckPageWhitelist } from "../whitelist/useCheckPageWhitelist";
import { useGrammarEngine } from "../grammar/useGrammarEngine";
import { LanguageToolManager } from "../grammar/packages/LanguageToolManager";
import { openLanguageToolManager } from "../grammar/packages/packageCommands";
import { hasLanguageToolCoreUpdate } from "../grammar/packages/packageHelpers";
import type { LtPackageCatalog, LtPackageProgress } from "../grammar/statusTypes";
import { GlossaryPanel } from "../glossary/GlossaryPanel";
import { GlossaryManagerDialog } from "../glossary/GlossaryManagerDialog";
import { useGlossary } from "../glossary/useGlossary";
import { useAiConfig } from "../ai/useAiConfig";
import { createAiEngine, type AiEngineSettings } from "../ai/aiEngine";
import { loadPromptTemplate } from "../ai/prompts";
import { batchSizeFor } from "../ai/reviewRun";
import { useAiRunGate } from "../ai/useAiRunGate";
import { ModelSettingsPopover } from "../ai/ModelSettingsPopover";
import type { Segment } from "../results/model";
import { usePracticeWorkspace, usePublishGuideSnapshot } from "../guide/usePracticeWorkspace";

interface DropPayload {
  paths?: string[];
}

export function CheckPage({ active, guideWorkspace, incomingCheckRequest, onIncomingCheckHandled }: CheckPageSlotProps) {
  const [uiLang, setUiLang] = useUiLanguage();
  const results = resultsTexts[uiLang];
  const resetResults = useRef(() => {});
  const doc = useCheckDocument(uiLang, () => resetResults.current(), guideWorkspace ? "practice" : "check");
  const [domain, setDomain] = useState<TranslationDomain>(TRANSLATION_DOMAINS[0]);
  const grammar = useGrammarEngine(doc.targetLang, uiLang);
  const [ltCatalog, setLtCatalog] = useState<LtPackageCatalog | null>(null);
  const [ltPackageProgress, setLtPackageProgress] = useState<LtPackageProgress | null>(null);
  const documentVersion = doc.documentVersion;
  const { aiConfig, saveAiConfig } = useAiConfig();
  // The AI batch preset: starts at 3 and is not stored.
  const [precision, setPrecision] = useState(3);
  const [filePrompt, setFilePrompt] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void loadPromptTemplate().then((text) => live && setFilePrompt(text));
    return () => {
      live = false;
    };
  }, []);
  const aiSettings = useRef<AiEngineSettings>({ aiConfig, precision, filePrompt, customPrompt: "" });
  aiSettings.current = { aiConfig, precision, filePrompt, customPrompt: "" };
  const aiEngine = useMemo(() => createAiEngine(() => aiSettings.current), []);
  const engines = useMemo(
    () => ({ local: createLocalEngine(documentVersion), grammar: grammar.engine, ai: guideWorkspace ? undefined : aiEngine }),
    [documentVersion, grammar.engine, aiEngine, guideWorkspace],
  );
  const localRun = useRef({ isLocalAnalyzing: false, canRerun: false, rerun: () => {} });
  const glossary = useGlossary({
    uiLang,
    sourceLang: doc.sourceLang,
    targetLang: doc.targetLang,
    documentKey: doc.filePath ?? doc.file,
    localRun: localRun.current,
    clearError: () => doc.reportRunError(null),
  });
  const requestAiRun = useRef<(subset?: Segment[]) => void>(() => {});
  const setActiveSegment = useRef<(id: string | null) => void>(() => {});
  const practice = usePracticeWorkspace({
    practice: guideWorkspace,
    uiLang,
    doc,
    hasIncomingRequest: incomingCheckRequest !== null,
    addSampleGlossary: glossary.addSampleGlossary,
    clearPracticeWhitelist: useCallback(() => clearPracticeList.current(), []),
    setActiveSegmentId: useCallback((id: string | null) => setActiveSegment.current(id), []),
  });
  const practiceState = useMemo(
    () => ({
      reportAction: practice.reportAction,
      restoreInstruction: practice.restoreInstruction,
      restoreStepActive: practice.restoreStepActive,
    }),
    [practice.reportAction, practice.restoreInstruction, practice.restoreStepActive],
  );
  const clearPracticeList = useRef<() => void>(() => {});
  const practiceActions = useRef<(action: "whitelist-added" | "whitelist-managed") => void>(() => {});
  const whitelist = useCheckPageWhitelist({
    uiLang,
    active,
    practice: guideWorkspace,
    practicePhrase: practice.whitelistProposal,
    onPracticeAction: useCallback((action: "whitelist-added" | "whitelist-managed") => practiceActions.current(action), []),
    segments: doc.segments,
    sourceLang: doc.sourceLang,
    targetLang: doc.targetLang,
    supportedLanguages: grammar.status?.installedLanguages?.length ? grammar.status.installedLanguages : undefined,
  });
  const workspace = useResultsWorkspace({
    active,
    fileName: doc.file?.name ?? doc.filePath ?? "",
    filePath: doc.filePath,
    segments: doc.segments,
    visibleSegments: doc.visibleSegments,
    parsing: doc.parsing,
    parseProgress: doc.parseProgress,
    preparing: doc.preparing,
    sourceLang: doc.sourceLang,
    targetLang: doc.targetLang,
    translationDomain: domain,
    qaSettings: QA_SETTINGS,
    uiLang,
    engines,
    syncDocumentBeforeRun: doc.syncDocumentBeforeRun,
    whitelist: {
      isWhitelisted: whitelist.isWhitelisted,
      count: whitelist.whitelist.length,
      onAddWhitelist: whitelist.openWhitelistEditor,
      onOpenWhitelist: whitelist.openManager,
    },
    onError: doc.reportRunError,
    grammar: {
      supported: grammar.supported,
      installed: grammar.installed,
      openPackageManager: guideWorkspace ? undefined : () => openLanguageToolManager(),
    },
    terminology: glossary.terminology,
    regexTerminology: glossary.regexTerminology,
    onEditTerm: guideWorkspace ? undefined : glossary.openTermForEdit,
    requestAiRun: (subset) => requestAiRun.current(subset),
    practice: guideWorkspace ? practiceState : undefined,
    aiModel: aiConfig.model,
    aiProvider: aiConfig.provider,
  });
  const aiGate = useAiRunGate({
    active: active && !guideWorkspace,
    aiConfig,
    uiLang,
    documentVersion,
    segmentsCount: doc.visibleSegments.length,
    isAIAnalyzing: workspace.isAIAnalyzing,
    startRun: workspace.runAiChecks,
  });
  requestAiRun.current = aiGate.requestAiRun;
  resetResults.current = workspace.reset;
  localRun.current = {
    isLocalAnalyzing: workspace.isLocalAnalyzing,
    canRerun: workspace.hasAnalysis && doc.visibleSegments.length > 0,
    rerun: () => void workspace.runLocalChecks(),
  };
  clearPracticeList.current = whitelist.clearPracticeList;
  setActiveSegment.current = workspace.viewProps.setActiveSegmentId;
  practiceActions.current = (action) => practice.reportAction?.(action);
  const runAnalysis = workspace.runAnalysis;
  usePublishGuideSnapshot(
    guideWorkspace || active,
    {
      documentReady: doc.segments.length > 0 && !doc.parsing,
      exampleDocument: doc.exampleDocument,
      hasTerms: glossary.terminology.length > 0,
      checking: workspace.isAnalyzing,
      checked: runAnalysis !== null,
      issueCount: runAnalysis?.issues.length ?? 0,
      modalOpen: glossary.managerOpen,
    },
    runAnalysis,
  );
  const trados = useTradosJump(workspace.viewProps);
  const inspectorRef = useRef<HTMLElement>(null);
  useOverflowMark(inspectorRef);
  const openByPath = useRef(doc.openFileByPath);
  openByPath.current = doc.openFileByPath;

  // Files dropped on the window, while this is the user's active workspace. Only the
  // first dropped path counts; one of another type is refused with the accepted types.
  useEffect(() => {
    if (!active || guideWorkspace) return;
    return listen<DropPayload>("sorvantide-drag-drop", (payload) => {
      const first = payload?.paths?.[0];
      if (typeof first === "string" && first) void openByPath.current(first);
    });
  }, [active, guideWorkspace]);

  // Check requests from the Trados add-in, one at a time.
  useIncomingCheckRequest(incomingCheckRequest, doc.openFileByPath, onIncomingCheckHandled);

  const canOpenFolder = !!doc.filePath && isDesktopShell();
  const openCurrentFileFolder = () => {
    if (!canOpenFolder || !doc.filePath) return;
    callCommand("open_export_folder", { filePath: doc.filePath }).catch((reason) =>
      toast.error(formatLocalizedText(uiLang, "无法打开文件夹：{0}", "Could not open folder: {0}", rejectionMessage(reason))),
    );
  };

  const fileLabel = doc.filePath ?? doc.file?.name ?? "—";
  return (
    <div className="flex h-full flex-col bg-[#E4E3E0] text-[#141414]" data-guide-workspace-page={guideWorkspace || undefined}>
      <CheckHeader
        uiLang={uiLang}
        setUiLang={setUiLang}
        onClearAll={() => {
          // The practice keeps its built-in document and sample glossary.
          if (guideWorkspace) return;
          doc.clearFile();
          glossary.clearGlossary();
        }}
        aiSettings={guideWorkspace ? undefined : <ModelSettingsPopover config={aiConfig} onChange={saveAiConfig} uiLang={uiLang} mode="check" />}
      />
      <div className="sorvantide-workspace-layout min-h-0 flex-1">
        <aside ref={inspectorRef} className="sorvantide-check-inspector flex min-w-0 flex-col gap-5 py-1">
          <FileLanguagePanel
            builtInOnly={guideWorkspace}
            sourceLang={doc.sourceLang}
            targetLang={doc.targetLang}
            translationDomain={domain}
            file={doc.file}
            filePath={doc.filePath}
            ignoreLocked={doc.ignoreLocked}
            uiLang={uiLang}
            onSourceLangChange={doc.setSourceLang}
            onTargetLangChange={doc.setTargetLang}
            onSwapLanguages={doc.swapLanguages}
            onDomainChange={setDomain}
            onFileUpload={(event) => {
              const picked = event.target.files?.[0];
              event.target.value = "";
              if (picked && !guideWorkspace) void doc.openFileObject(picked);
            }}
            onFileSelectPath={guideWorkspace ? undefined : (path) => void doc.openFileByPath(path)}
            onClearFile={guideWorkspace ? () => {} : doc.clearFile}
            onIgnoreLockedChange={doc.setIgnoreLocked}
          />
          <GlossaryPanel
            builtInOnly={guideWorkspace}
            termFiles={glossary.termFiles}
            sourceFilePath={doc.filePath}
            terminologyCount={glossary.terminology.length}
            regexTerminology={glossary.regexTerminology}
            uiLang={uiLang}
            onTermUpload={(items) => void glossary.importGlossaryFiles(items)}
            importProgress={glossary.importProgress}
            onClearTermFile={guideWorkspace ? undefined : glossary.removeTermFile}
            onRegexTerminologyChange={glossary.setRegexTerminology}
            onOpenModal={glossary.openManager}
          />
          <AnalysisControlPanel
            segmentsCount={doc.visibleSegments.length}
            uiLang={uiLang}
            isLocalAnalyzing={workspace.isLocalAnalyzing}
            onRunLocalQA={() => void workspace.runLocalChecks()}
            grammar={{
              isLTSupported: grammar.supported,
              isLTLanguageInstalled: grammar.installed,
              isLTAnalyzing: workspace.isLTAnalyzing,
              ltProgress: workspace.ltProgress,
              operationProgress: ltPackageProgress ?? grammar.status?.operationProgress ?? null,
              hasLTUpdate: hasLanguageToolCoreUpdate(grammar.status, ltCatalog),
              onManageLT: guideWorkspace ? undefined : openLanguageToolManager,
              onRunLTQA: () => void workspace.runGrammarChecks(),
              onCancelLTQA: workspace.cancelLanguageToolQA,
            }}
            ai={
              guideWorkspace
                ? undefined
                : {
                    isAIAnalyzing: workspace.isAIAnalyzing,
                    aiProgress: workspace.aiProgress,
                    precision,
                    batchConfig: { batchSize: batchSizeFor(precision) },
                    onPrecisionChange: setPrecision,
                    onRunAIQA: () => aiGate.requestAiRun(),
                    onCancelAIQA: workspace.cancelAIQA,
                  }
            }
          />
          <PageErrorBox error={doc.error} uiLang={uiLang} />
        </aside>
        <main className="min-h-0 min-w-0" aria-busy={doc.parsing}>
          <ResultsView
            {...workspace.viewProps}
            onJumpToSegment={trados.jumpToSegment}
            jumpingSegmentId={trados.jumpingSegmentId}
          />
        </main>
      </div>
      {workspace.ignoredPanelProps && <IgnoredIssuesPanel {...workspace.ignoredPanelProps} />}
      <DocumentNotOpenDialog {...trados.dialogProps} />
      {!guideWorkspace && (
        <LanguageToolManager
          uiLang={uiLang}
          onStatusChange={grammar.setStatus}
          onCatalogChange={setLtCatalog}
          onProgressChange={setLtPackageProgress}
        />
      )}
      {whitelist.dialogs}
      <GlossaryManagerDialog
        isOpen={active && glossary.managerOpen}
        focusRequest={glossary.focusRequest}
        onClose={glossary.closeManager}
        terminology={glossary.terminology}
        termFiles={glossary.termFiles}
        uiLang={uiLang}
        sourceLang={doc.sourceLang}
        targetLang={doc.targetLang}
        onApplyGermanPatterns={glossary.applyPatterns}
        onUpdateTerm={glossary.updateTerm}
        onDeleteTerm={glossary.deleteTerm}
        onAddTerm={glossary.addManualTerm}
      />
      {aiGate.consentDialog}
      <footer className="flex items-center justify-between gap-4 border-t border-black/10 px-4 py-1.5 text-xs text-black/70">
        <div className="flex min-w-0 items-center gap-4">
          <button
            type="button"
            aria-label={localizeText(uiLang, "点击打开当前文件所在文件夹", "Open the current file folder")}
            title={doc.filePath ?? doc.file?.name ?? undefined}
            disabled={!canOpenFolder}
            className="flex min-w-0 items-center gap-1"
            onClick={openCurrentFileFolder}
          >
            <Folder size={12} aria-hidden />
            <span className="truncate">{fileLabel}</span>
          </button>
          <span>
            {getLanguageName(doc.sourceLang, "en")} → {getLanguageName(doc.targetLang, "en")}
          </span>
          <span data-segment-count>
            {doc.visibleSegments.length} {results.segments}
          </span>
        </div>
        <span className="flex min-w-0 items-center gap-2">
          {workspace.isAnalyzing && workspace.statusMessage && (
            <span className="truncate" data-run-status>
              {workspace.statusMessage}
            </span>
          )}
          <span className="h-2 w-2 shrink-0 rounded-full bg-green-500" aria-hidden />
        </span>
      </footer>
    </div>
  );
}
