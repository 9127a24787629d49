// The grammar engine's row among the run controls: package progress, the manager entry,
// and the run, progress and cancel buttons of a grammar run.
import { Settings2, X } from "lucide-react";
import { checkPageTexts, type UiLanguage } from "../i18n";
import type { RunProgress } from "../results/model";
import type { LtPackageProgress } from "./status";

export interface GrammarControlRowProps {
  segmentsCount: number;
  uiLang: UiLanguage;
  isLTSupported: boolean;
  isLTLanguageInstalled: boolean;
  isLTAnalyzing: boolean;
  ltProgress: RunProgress;
  operationProgress?: LtPackageProgress | null;
  hasLTUpdate?: boolean;
  onRunLTQA: () => void;
  onCancelLTQA: () => void;
  /** Opens the package manager next to the control that asked. */
  onManageLT?: (anchor: Element | null) => void;
}

/** "Downloading 42%", or "Downloading…" while the size is unknown; a queue's totals win. */
export function packageProgressLabel(progress: LtPackageProgress): string {
  const done = progress.overallTotalBytes ? progress.overallDownloadedBytes ?? 0 : progress.downloadedBytes;
  const total = progress.overallTotalBytes || progress.totalBytes;
  if (!total) return "Downloading…";
  return `Downloading ${Math.min(100, Math.round((done * 100) / total))}%`;
}

export function GrammarControlRow(props: GrammarControlRowProps) {
  const { isLTSupported, isLTLanguageInstalled, isLTAnalyzing, ltProgress, operationProgress, onManageLT } = props;
  if (!isLTSupported && !onManageLT) return null;
  const startsRun = isLTLanguageInstalled || !onManageLT;
  const texts = checkPageTexts[props.uiLang];
  return (
    <div className="flex items-center justify-between gap-2 text-sm" data-grammar-row>
      <span>LanguageTool Offline</span>
      <span className="flex items-center gap-1">
        {operationProgress && (
          <span className="text-xs text-black/60" title={operationProgress.message ?? undefined}>
            {packageProgressLabel(operationProgress)}
          </span>
        )}
        {props.hasLTUpdate && !operationProgress && onManageLT && (
          <button type="button" title="New LanguageTool version available. Open manager." className="rounded-md border border-black/20 px-2 py-0.5 text-[10px]" onClick={(event) => onManageLT(event.currentTarget)}>
            New Version
          </button>
        )}
        {onManageLT && !isLTAnalyzing && (
          <button type="button" title="Manage LanguageTool service and language packs" aria-label="Manage LanguageTool service and language packs" className="rounded-md p-1 hover:bg-black/5" onClick={(event) => onManageLT(event.currentTarget)}>
            <Settings2 size={14} aria-hidden />
          </button>
        )}
        {isLTSupported &&
          (isLTAnalyzing ? (
            <>
              <button type="button" disabled className="rounded-md bg-black/10 px-3 py-1 text-xs" data-grammar-progress>
                {ltProgress.total > 0 ? `${ltProgress.current}/${ltProgress.total}` : "Checking"}
              </button>
              <button type="button" title={texts.cancel} aria-label={texts.cancel} className="rounded-md p-1 hover:bg-black/5" onClick={props.onCancelLTQA}>
                <X size={14} aria-hidden />
              </button>
            </>
          ) : (
            <button
              type="button"
              title={isLTLanguageInstalled ? "Run LanguageTool Offline checks" : "Install this language pack to enable checks"}
              disabled={startsRun && props.segmentsCount === 0}
              className="rounded-md bg-[#141414] px-3 py-1 text-xs text-white disabled:opacity-40"
              data-grammar-run
              onClick={(event) => (startsRun ? props.onRunLTQA() : onManageLT?.(event.currentTarget))}
            >
              {isLTLanguageInstalled ? "Run" : "Install"}
            </button>
          ))}
      </span>
    </div>
  );
}
