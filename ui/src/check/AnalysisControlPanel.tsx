// The run controls: the local rules, the grammar engine's row when it is offered for the
// target language, and the AI Deep section.
import { localizeText, type UiLanguage } from "../i18n";
import { GrammarControlRow, type GrammarControlRowProps } from "../grammar/GrammarControlRow";
import { AiDeepPanel, type AiDeepPanelProps } from "../ai/AiDeepPanel";

export interface AnalysisControlPanelProps {
  segmentsCount: number;
  uiLang: UiLanguage;
  isLocalAnalyzing: boolean;
  onRunLocalQA?: () => void;
  grammar?: Omit<GrammarControlRowProps, "segmentsCount" | "uiLang">;
  ai?: Omit<AiDeepPanelProps, "segmentsCount" | "uiLang">;
}

export function AnalysisControlPanel({ segmentsCount, uiLang, isLocalAnalyzing, onRunLocalQA, grammar, ai }: AnalysisControlPanelProps) {
  const say = (zh: string, en: string) => localizeText(uiLang, zh, en);
  const heading = say("质量检查", "Quality Checks");
  return (
    <section aria-label={heading} className="sorvantide-inspector-section flex flex-col gap-2">
      <h2 className="text-xs font-semibold uppercase tracking-wide text-black/60">{heading}</h2>
      <h3 className="text-xs text-black/60">{say("本地 QA", "Local QA")}</h3>
      <div className="flex items-center justify-between gap-2 text-sm">
        <span className="min-w-0">{say("本地规则", "Local Rules")}</span>
        <span data-guide="run-local" className="shrink-0">
          {isLocalAnalyzing ? (
            <button type="button" disabled className="rounded-md bg-black/10 px-3 py-1 text-xs whitespace-nowrap">
              {say("检查中", "Checking")}
            </button>
          ) : (
            <button
              type="button"
              title={say("运行本地规则检查", "Run local rule checks")}
              disabled={segmentsCount === 0 || !onRunLocalQA}
              className="rounded-md bg-[#141414] px-3 py-1 text-xs whitespace-nowrap text-white disabled:opacity-40"
              onClick={onRunLocalQA}
            >
              {say("运行", "Run")}
            </button>
          )}
        </span>
      </div>
      {grammar && <GrammarControlRow segmentsCount={segmentsCount} uiLang={uiLang} {...grammar} />}
      {ai && <AiDeepPanel segmentsCount={segmentsCount} uiLang={uiLang} {...ai} />}
    </section>
  );
}
