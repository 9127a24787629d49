// The run controls: the local rules and, when the grammar engine is offered for the
// target language, its row.
import type { UiLanguage } from "../i18n";
import { GrammarControlRow, type GrammarControlRowProps } from "../grammar/GrammarControlRow";

export interface AnalysisControlPanelProps {
  segmentsCount: number;
  uiLang: UiLanguage;
  isLocalAnalyzing: boolean;
  onRunLocalQA?: () => void;
  grammar?: Omit<GrammarControlRowProps, "segmentsCount" | "uiLang">;
}

export function AnalysisControlPanel({ segmentsCount, uiLang, isLocalAnalyzing, onRunLocalQA, grammar }: AnalysisControlPanelProps) {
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
      {grammar && <GrammarControlRow segmentsCount={segmentsCount} uiLang={uiLang} {...grammar} />}
    </section>
  );
}
