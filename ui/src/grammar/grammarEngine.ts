// The grammar run the check page's run hook starts: status and server first, then the
// document block by block, with the status line, progress and toasts of the run. A run
// that cannot go on reports why in a toast and stores nothing.
import { toast } from "sonner";
import { rejectionMessage } from "../bridge";
import { formatLocalizedText, localizeText } from "../i18n";
import type { QAIssue, Segment } from "../results/model";
import type { GrammarEngine, RunReporting } from "../results/runner/engines";
import { isAbortError } from "../results/runner/engines";
import { normalizeGrammarIssues } from "../results/runner/merge";
import { resolveLanguageToolLanguage, resolveLanguageToolPackCode, runLanguageToolChecks } from "./languageTool";
import { getLanguageToolStatus, startLanguageToolServer, type LtStatus } from "./status";

export interface GrammarRunContext {
  targetLang: string;
  uiLang: string;
}

export interface GrammarEngineServices {
  getStatus: () => Promise<LtStatus>;
  startServer: () => Promise<LtStatus>;
  check: typeof runLanguageToolChecks;
  now: () => number;
}

const defaultServices: GrammarEngineServices = {
  getStatus: getLanguageToolStatus,
  startServer: startLanguageToolServer,
  check: runLanguageToolChecks,
  now: () => performance.now(),
};

/** Thrown after the run has told the user why it stopped; the hook keeps its findings. */
export class GrammarRunStopped extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = "GrammarRunStopped";
  }
}

function cancelled(): DOMException {
  return new DOMException("The grammar run was cancelled", "AbortError");
}

export function createGrammarEngine(context: () => GrammarRunContext, services: GrammarEngineServices = defaultServices): GrammarEngine {
  return async (segments: Segment[], run: RunReporting): Promise<QAIssue[]> => {
    const { targetLang, uiLang } = context();
    const stop = (chinese: string, english: string): never => {
      const text = localizeText(uiLang, chinese, english);
      toast.error(text);
      throw new GrammarRunStopped(text);
    };
    const checkLive = () => {
      if (run.signal.aborted) throw cancelled();
    };
    run.onProgress({ current: 0, total: 0 });
    run.onStatus(localizeText(uiLang, "正在启动 LanguageTool Offline...", "Starting LanguageTool Offline..."));
    const started = services.now();
    try {
      let status = await services.getStatus();
      checkLive();
      const languageCode = resolveLanguageToolLanguage(targetLang, status.supportedLanguages);
      const packCode = resolveLanguageToolPackCode(targetLang, status.supportedLanguages);
      if (!languageCode) {
        stop("当前译文语种没有可用的 LanguageTool Offline 语言包", "No LanguageTool Offline package is available for this target language");
      }
      if (!packCode || !status.installedLanguages.includes(packCode)) {
        stop("请先在 LanguageTool 管理器中安装当前语言包", "Install this language pack in the LanguageTool manager first");
      }
      if (!status.running && status.installed) {
        status = await services.startServer();
        checkLive();
      }
      if (!status.running) stop("LanguageTool Offline 服务未就绪，请检查扩展目录", "LanguageTool Offline engine not ready");

      run.onStatus(localizeText(uiLang, "正在执行 LanguageTool Offline 检查...", "Running LanguageTool Offline checks..."));
      const issues = await services.check(
        segments,
        targetLang,
        (current, total) => {
          if (run.signal.aborted) return;
          run.onProgress({ current, total });
          run.onStatus(
            formatLocalizedText(uiLang, "正在执行 LanguageTool Offline 检查 ({0}/{1})...", "Running LanguageTool Offline checks ({0}/{1})...", current, total),
          );
        },
        { languageCode: languageCode as string, signal: run.signal },
      );
      checkLive();
      const unique = normalizeGrammarIssues(issues);
      const seconds = (Math.round(services.now() - started) / 1000).toFixed(1);
      toast.success(
        formatLocalizedText(
          uiLang,
          "🛡️ LanguageTool Offline 审查完成（{0} 句段，耗时 {1}s），检出 {2} 处问题。",
          "🛡️ LanguageTool grammar QA complete ({0} segments, {1}s): {2} issue(s) found.",
          segments.length,
          seconds,
          unique.length,
        ),
        { id: "lt-check-toast", duration: 1500 },
      );
      return unique;
    } catch (error) {
      if (error instanceof GrammarRunStopped || run.signal.aborted || isAbortError(error)) throw error;
      console.error("LanguageTool QA Error:", error);
      toast.error(`LanguageTool: ${rejectionMessage(error)}`);
      throw new GrammarRunStopped(rejectionMessage(error));
    }
  };
}
