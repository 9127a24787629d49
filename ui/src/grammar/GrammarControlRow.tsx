// The grammar engine's row among the run controls: package progress, the manager entry,
// and the run, progress and cancel buttons of a grammar run.
import { Settings2, X } from "lucide-react";
import { checkPageTexts, localizeText, type UiLanguage } from "../i18n";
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
export function packageProgressLabel(progress: LtPackageProgress, uiLang: UiLanguage = "en"): string {
  const done = progress.overallTotalBytes ? progress.overallDownloadedBytes ?? 0 : progress.downloadedBytes;
  const total = progress.overallTotalBytes || progress.totalBytes;
  const downloading = localizeText(uiLang, "下载中", "Downloading");
  if (!total) return `${downloading}…`;
  return `${downloading} ${Math.min(100, Math.round((done * 100) / total))}%`;
}

export function GrammarControlRow(props: GrammarControlRowProps) {
  const { isLTSupported, isLTLanguageInstalled, isLTAnalyzing, ltProgress, operationProgress, onManageLT } = props;
  if (!isLTSupported && !onManageLT) return null;
  const startsRun = isLTLanguageInstalled || !onManageLT;
  const texts = checkPageTexts[props.uiLang];
  const say = (zh: string, en: string) => localizeText(props.uiLang, zh, en);
  const manage = say("管理 LanguageTool 服务和语言包", "Manage LanguageTool service and language packs");
  return (
    <div className="flex items-center justify-between gap-2 text-sm" data-grammar-row>
      <span>LanguageTool Offline</span>
      <span className="flex items-center gap-1">
        {operationProgress && (
          <span className="text-xs text-black/60" title={operationProgress.message ?? undefined}>
            {packageProgressLabel(operationProgress, props.uiLang)}
          </span>
        )}
        {props.hasLTUpdate && !operationProgress && onManageLT && (
          <button type="button" title={say("LanguageTool 有新版本，打开管理器。", "New LanguageTool version available. Open manager.")} className="rounded-md border border-black/20 px-2 py-0.5 text-[10px]" onClick={(event) => onManageLT(event.currentTarget)}>
            New Version
          </button>
        )}
        {onManageLT && !isLTAnalyzing && (
          <button type="button" title={manage} aria-label={manage} className="rounded-md p-1 hover:bg-black/5" onClick={(event) => onManageLT(event.currentTarget)}>
            <Settings2 size={14} aria-hidden />
          </button>
        )}
        {isLTSupported &&
          (isLTAnalyzing ? (
            <>
              <button type="button" disabled className="rounded-md bg-black/10 px-3 py-1 text-xs" data-grammar-progress>
                {ltProgress.total > 0 ? `${ltProgress.current}/${ltProgress.total}` : say("检查中", "Checking")}
              </button>
              <button type="button" title={texts.cancel} aria-label={texts.cancel} className="rounded-md p-1 hover:bg-black/5" onClick={props.onCancelLTQA}>
                <X size={14} aria-hidden />
              </button>
            </>
          ) : (
            <button
              type="button"
              title={
                isLTLanguageInstalled
                  ? say("运行 LanguageTool Offline 检查", "Run LanguageTool Offline checks")
                  : say("安装此语言包以启用检查", "Install this language pack to enable checks")
              }
              disabled={startsRun && props.segmentsCount === 0}
              className="rounded-md bg-[#141414] px-3 py-1 text-xs text-white disabled:opacity-40"
              data-grammar-run
              onClick={(event) => (startsRun ? props.onRunLTQA() : onManageLT?.(event.currentTarget))}
            >
              {isLTLanguageInstalled ? say("运行", "Run") : say("安装", "Install")}
            </button>
          ))}
      </span>
    </div>
  );
}
