// The run controls. Only the local rules are offered here; the grammar and AI rows come
// with their engines.
import type { UiLanguage } from "../i18n";

export interface AnalysisControlPanelProps {
  segmentsCount: number;
  uiLang: UiLanguage;
  isLocalAnalyzing: boolean;
  onRunLocalQA?: () => void;
}

export function AnalysisControlPanel({ segmentsCount, isLocalAnalyzing, onRunLocalQA }: AnalysisControlPanelProps) {
  return (
    <section aria-label="Quality Checks" className="flex flex-col gap-2">
      <h2 className="text-xs font-semibold uppercase tracking-wide text-black/60">Quality Checks</h2>
      <h3 className="text-xs text-black/60">Local QA</h3>
      <div className="flex items-center justify-between text-sm">
        <span>Local Rules</span>
        <span data-guide="run-local">
          {isLocalAnalyzing ? (
            <button type="button" disabled className="rounded-md bg-black/10 px-3 py-1 text-xs">
              Checking
            </button>
          ) : (
            <button
              type="button"
              title="Run local rule checks"
              disabled={segmentsCount === 0 || !onRunLocalQA}
              className="rounded-md bg-[#141414] px-3 py-1 text-xs text-white disabled:opacity-40"
              onClick={onRunLocalQA}
            >
              Run
            </button>
          )}
        </span>
      </div>
    </section>
  );
}
