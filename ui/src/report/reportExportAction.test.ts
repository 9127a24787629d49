// The export action names the AI model in the report only when AI findings are in it.
import { describe, expect, it, vi } from "vitest";
import type { QAIssue } from "../results/model";
import { exportShownReport, reportModelName } from "./reportExportAction";

const exportToHtml = vi.fn().mockResolvedValue("/jobs/QA.html");
vi.mock("./exportHtml", () => ({ exportToHtml: (...args: unknown[]) => exportToHtml(...args) }));

const local: QAIssue = { segmentId: "1", origin: "local", severity: "minor", category: "Numbers", message: "m" };
const ai: QAIssue = { segmentId: "2", origin: "ai", severity: "major", category: "Accuracy", message: "m" };

describe("the report's model name", () => {
  it.each([
    ["AI findings: the model", [local, ai], "gemini-3.5-flash", "gemini", "gemini-3.5-flash"],
    ["AI findings without a model: the provider", [ai], "  ", "openrouter", "openrouter"],
    ["AI findings, nothing set: the default", [ai], "", "", undefined],
    ["no AI findings: the default", [local], "gemini-3.5-flash", "gemini", undefined],
    ["no findings: the default", [], "gemini-3.5-flash", "gemini", undefined],
  ])("%s", (_name, issues, model, provider, expected) => {
    expect(reportModelName(issues as QAIssue[], model, provider)).toBe(expected);
  });

  it("reaches the exporter with the languages and the file path", async () => {
    await exportShownReport({
      analysis: { issues: [local, ai] } as never,
      segments: [],
      fileName: "job.sdlxliff",
      filePath: "/jobs/job.sdlxliff",
      uiLang: "en",
      sourceLang: "en",
      targetLang: "de",
      aiModel: "deepseek-chat",
      aiProvider: "deepseek",
    });
    expect(exportToHtml.mock.calls[0][4]).toEqual({
      sourceLang: "en",
      targetLang: "de",
      sourceFilePath: "/jobs/job.sdlxliff",
      modelName: "deepseek-chat",
    });
  });
});
