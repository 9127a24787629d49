// The check page's HTML export: the findings shown (whitelisted and ignored ones already
// removed) with the document's segments. The exporter is loaded on first use.
import { toast } from "sonner";
import { resultsTexts } from "../i18n/resultsTexts";
import { isUiLanguage, type UiLanguage } from "../i18n/uiLanguage";
import type { QAAnalysis, QAIssue, Segment } from "../results/model";

export interface ReportExportInput {
  analysis: QAAnalysis | null;
  segments: Segment[];
  fileName: string;
  filePath: string | null;
  uiLang: string;
  sourceLang: string;
  targetLang: string;
  /** The AI settings, named in the report when it holds AI findings. */
  aiModel?: string;
  aiProvider?: string;
}

/** The AI settings' model, else their provider, when AI findings are in the report. */
export function reportModelName(issues: readonly QAIssue[], aiModel?: string, aiProvider?: string): string | undefined {
  if (!issues.some((issue) => issue.origin === "ai")) return undefined;
  return aiModel?.trim() || aiProvider?.trim() || undefined;
}

/** The failure's message for the toast, whatever was thrown. */
export function exportErrorText(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string") return error;
  try {
    const json = JSON.stringify(error);
    if (json !== undefined) return json;
  } catch {
    // fall through
  }
  return "Unknown error";
}

export async function exportShownReport(input: ReportExportInput): Promise<string | null> {
  if (!input.analysis) return null;
  const uiLang: UiLanguage = isUiLanguage(input.uiLang) ? input.uiLang : "en";
  try {
    const { exportToHtml } = await import("./exportHtml");
    return await exportToHtml(input.analysis, input.segments, input.fileName || input.filePath || undefined, uiLang, {
      sourceLang: input.sourceLang,
      targetLang: input.targetLang,
      sourceFilePath: input.filePath ?? undefined,
      modelName: reportModelName(input.analysis.issues, input.aiModel, input.aiProvider),
    });
  } catch (error) {
    console.error("HTML Export Error:", error);
    toast.error(resultsTexts[uiLang].exportFailed(exportErrorText(error)));
    return null;
  }
}
