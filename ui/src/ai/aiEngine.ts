// The AI engine the run hook calls: the review run with the check page's AI settings and
// the core as transport.
import type { AiEngine } from "../results/runner/engines";
import type { AiConfig } from "./config";
import { coreTransport, hasProviderKey } from "./coreCalls";
import type { AiCategoryFlags } from "./prompts";
import { runAiReview, type AiRunDependencies } from "./reviewRun";
import type { AiTerm } from "./terms";

export interface AiEngineSettings {
  aiConfig: AiConfig;
  precision: number;
  filePrompt: string | null;
  customPrompt: string;
}

export function createAiEngine(
  settings: () => AiEngineSettings,
  deps: AiRunDependencies = { transport: coreTransport(), hasKey: (provider) => hasProviderKey(provider) },
): AiEngine {
  return (segments, run) => {
    const { aiConfig, precision, filePrompt, customPrompt } = settings();
    const context = run.context;
    return runAiReview(
      segments,
      {
        aiConfig,
        precision,
        filePrompt,
        customPrompt,
        terminology: (context.terminology ?? []) as AiTerm[],
        qaSettings: (context.qaSettings ?? {}) as AiCategoryFlags,
        sourceLang: context.sourceLang,
        targetLang: context.targetLang,
        translationDomain: context.translationDomain,
        regexTerminology: context.regexTerminology,
        uiLang: context.uiLang,
      },
      run,
      deps,
    );
  };
}
