// The review workspace: one open translation file with its language pair and domain, the
// run controls, and the file's segments.
import { AlertCircle, Folder } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { listen } from "../bridge";
import { checkPageTexts, localizeText, resultsTexts, useUiLanguage } from "../i18n";
import type { CheckPageSlotProps } from "../app/CheckWorkspace";
import { CheckHeader } from "../app/CheckHeader";
import { getLanguageName } from "../document/languages";
import { AnalysisControlPanel } from "./AnalysisControlPanel";
import { FileLanguagePanel } from "./FileLanguagePanel";
import { hasTranslationExtension, TRANSLATION_DOMAINS, type TranslationDomain } from "./settings";
import { useCheckDocument } from "./useCheckDocument";
import { QA_SETTINGS } from "./settings";
import { createLocalEngine } from "../local-qa/runLocalQAWorker";
import { useResultsWorkspace } from "../results/useResultsWorkspace";
import { ResultsView } from "../results/view/ResultsView";
import { IgnoredIssuesPanel } from "../results/view/IgnoredIssuesPanel";
import { useOverflowMark } from "./useOverflowMark";
import { useGrammarEngine } from "../grammar/useGrammarEngine";

interface DropPayload {
  paths?: string[];
}

export function CheckPage({ active, guideWorkspace, incomingCheckRequest, onIncomingCheckHandled }: CheckPageSlotProps) {
  const [uiLang, setUiLang] = useUiLanguage();
  const texts = checkPageTexts[uiLang];
  const results = resultsTexts[uiLang];
  const resetResults = useRef(() => {});
  const doc = useCheckDocument(uiLang, () => resetResults.current(), guideWorkspace ? "practice" : "check");
  const [domain, setDomain] = useState<TranslationDomain>(TRANSLATION_DOMAINS[0]);
  const grammar = useGrammarEngine(doc.targetLang, uiLang);
  const documentVersion = doc.documentVersion;
  const engines = useMemo(
    () => ({ local: createLocalEngine(documentVersion), grammar: grammar.engine }),
    [documentVersion, grammar.engine],
  );
  const workspace = useResultsWorkspace({
    active: active && !guideWorkspace,
    fileName: doc.file?.name ?? doc.filePath ?? "",
    filePath: doc.filePath,
    segments: doc.segments,
    visibleSegments: doc.visibleSegments,
    parsing: doc.parsing,
    preparing: doc.preparing,
    sourceLang: doc.sourceLang,
    targetLang: doc.targetLang,
    translationDomain: domain,
    qaSettings: QA_SETTINGS,
    uiLang,
    engines,
    syncDocumentBeforeRun: doc.syncDocumentBeforeRun,
    grammar: { supported: grammar.supported, installed: grammar.installed },
  });
  resetResults.current = workspace.reset;
  const handledRequests = useRef(new Set<string>());
  const inspectorRef = useRef<HTMLElement>(null);
  useOverflowMark(inspectorRef);
  const openByPath = useRef(doc.openFileByPath);
  openByPath.current = doc.openFileByPath;

  // Files dropped on the window, while this is the user's active workspace.
  useEffect(() => {
    if (!active || guideWorkspace) return;
    return listen<DropPayload>("sorvantide-drag-drop", (payload) => {
      const first = payload?.paths?.[0];
      if (first && hasTranslationExtension(first)) void openByPath.current(first);
    });
  }, [active, guideWorkspace]);

  // A check request opens its file once per request id.
  useEffect(() => {
    const request = incomingCheckRequest;
    if (!request || handledRequests.current.has(request.requestId)) return;
    handledRequests.current.add(request.requestId);
    void openByPath.current(request.filePath).finally(() => onIncomingCheckHandled(request.requestId));
  }, [incomingCheckRequest, onIncomingCheckHandled]);

  // The core has no command to open a folder yet: the footer button stays disabled.
  const openCurrentFileFolder = undefined;

  const fileLabel = doc.filePath ?? doc.file?.name ?? "—";
  return (
    <div className="flex h-full flex-col bg-[#E4E3E0] text-[#141414]" data-guide-workspace-page={guideWorkspace || undefined}>
      <CheckHeader uiLang={uiLang} setUiLang={setUiLang} onClearAll={doc.clearFile} />
      <div className="flex min-h-0 flex-1">
        <aside ref={inspectorRef} className="sorvantide-check-inspector flex w-80 shrink-0 flex-col gap-5 overflow-y-auto border-r border-black/10 p-4">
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
              operationProgress: grammar.status?.operationProgress ?? null,
              onRunLTQA: () => void workspace.runGrammarChecks(),
              onCancelLTQA: workspace.cancelLanguageToolQA,
            }}
          />
          {doc.error && (
            <div role="alert" className="flex items-start gap-2 rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-700">
              <AlertCircle size={16} aria-hidden />
              <span>{texts[doc.error]}</span>
            </div>
          )}
          {workspace.runError && (
            <div role="alert" className="flex items-start gap-2 rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-700">
              <AlertCircle size={16} aria-hidden />
              <span>{workspace.runError}</span>
            </div>
          )}
        </aside>
        <main className="min-h-0 min-w-0 flex-1 p-3" aria-busy={doc.parsing}>
          <ResultsView {...workspace.viewProps} />
        </main>
        {workspace.ignoredPanelProps && <IgnoredIssuesPanel {...workspace.ignoredPanelProps} />}
      </div>
      <footer className="flex items-center justify-between gap-4 border-t border-black/10 px-4 py-1.5 text-xs text-black/70">
        <div className="flex min-w-0 items-center gap-4">
          <button
            type="button"
            aria-label={localizeText(uiLang, "点击打开当前文件所在文件夹", "Open the current file folder")}
            title={doc.filePath ?? doc.file?.name ?? undefined}
            disabled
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
        <span className="flex items-center gap-2">
          {workspace.isAnalyzing && workspace.statusMessage && <span data-run-status>{workspace.statusMessage}</span>}
          <span className="h-2 w-2 rounded-full bg-green-500" aria-hidden />
        </span>
      </footer>
    </div>
  );
}
