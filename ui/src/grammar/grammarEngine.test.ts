import { beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { segment } from "../results/testFixtures";
import type { QAIssue, RunProgress } from "../results/model";
import { createGrammarEngine, GrammarRunStopped, type GrammarEngineServices } from "./grammarEngine";
import { fallbackLanguageToolStatus, type LtStatus } from "./status";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn() } }));

const installedStatus = (fields: Partial<LtStatus> = {}): LtStatus => ({
  ...fallbackLanguageToolStatus(""),
  error: null,
  installed: true,
  running: true,
  managed: true,
  installedLanguages: ["de"],
  supportedLanguages: ["de-DE", "de-AT", "de-CH"],
  ...fields,
});

const finding = (segmentId: string, message = "m"): QAIssue => ({
  segmentId,
  origin: "languagetool",
  severity: "major",
  category: "LanguageTool Offline · Grammatik",
  message,
  targetHighlight: "x",
  targetHighlightIndex: 0,
});

function harness(services: Partial<GrammarEngineServices>, targetLang = "de-DE") {
  const calls = { start: 0, codes: [] as (string | undefined)[] };
  let clock = 1000;
  const engine = createGrammarEngine(() => ({ targetLang, uiLang: "en" }), {
    getStatus: async () => installedStatus(),
    startServer: async () => {
      calls.start += 1;
      return installedStatus();
    },
    check: async (_segments, _lang, progress, options) => {
      calls.codes.push(options?.languageCode);
      progress?.(2, 2);
      return [finding("1"), finding("1"), finding("2")];
    },
    now: () => (clock += 1234.4),
    ...services,
  });
  const progress: RunProgress[] = [];
  const statuses: string[] = [];
  const controller = new AbortController();
  const run = () =>
    engine([segment("1"), segment("2")], {
      signal: controller.signal,
      onProgress: (p) => progress.push(p),
      onStatus: (s) => statuses.push(s),
    });
  return { run, calls, progress, statuses, controller };
}

describe("grammar run", () => {
  beforeEach(() => vi.clearAllMocks());

  it("checks with the engine code, de-duplicates and announces the result", async () => {
    const h = harness({});
    const issues = await h.run();
    expect(issues.map((i) => i.segmentId)).toEqual(["1", "2"]);
    expect(h.calls.codes).toEqual(["de-DE"]);
    expect(h.calls.start).toBe(0);
    expect(h.progress).toEqual([{ current: 0, total: 0 }, { current: 2, total: 2 }]);
    expect(h.statuses).toEqual([
      "Starting LanguageTool Offline...",
      "Running LanguageTool Offline checks...",
      "Running LanguageTool Offline checks (2/2)...",
    ]);
    expect(toast.success).toHaveBeenCalledWith("🛡️ LanguageTool grammar QA complete (2 segments, 1.2s): 2 issue(s) found.", {
      id: "lt-check-toast",
      duration: 1500,
    });
  });

  it("starts an installed server that is not running", async () => {
    const h = harness({ getStatus: async () => installedStatus({ running: false }) });
    await h.run();
    expect(h.calls.start).toBe(1);
  });

  it.each([
    ["no engine code for the target", "pt-BR", installedStatus(), "No LanguageTool Offline package is available for this target language"],
    ["pack not installed", "en-US", installedStatus({ supportedLanguages: ["de-DE", "en-US"] }), "Install this language pack in the LanguageTool manager first"],
    ["engine not running after the start", "de-DE", installedStatus({ running: false, installed: false }), "LanguageTool Offline engine not ready"],
    ["status unavailable", "de-DE", fallbackLanguageToolStatus("no shell"), "No LanguageTool Offline package is available for this target language"],
  ])("stops when %s", async (_name, target, status, message) => {
    const h = harness({ getStatus: async () => status }, target);
    await expect(h.run()).rejects.toBeInstanceOf(GrammarRunStopped);
    expect(toast.error).toHaveBeenCalledWith(message);
    expect(h.calls.codes).toEqual([]);
  });

  it("shows the core's message when the start or a check fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const failingStart = harness({
      getStatus: async () => installedStatus({ running: false }),
      startServer: () => Promise.reject("LanguageTool 本地服务已启动但未在 16 秒内就绪，请检查 Java 环境或端口占用。"),
    });
    await expect(failingStart.run()).rejects.toBeInstanceOf(GrammarRunStopped);
    expect(toast.error).toHaveBeenCalledWith("LanguageTool: LanguageTool 本地服务已启动但未在 16 秒内就绪，请检查 Java 环境或端口占用。");

    const failingCheck = harness({ check: () => Promise.reject(new Error("LanguageTool returned an invalid or incomplete check result")) });
    await expect(failingCheck.run()).rejects.toBeInstanceOf(GrammarRunStopped);
    expect(toast.error).toHaveBeenCalledWith("LanguageTool: LanguageTool returned an invalid or incomplete check result");
  });

  it("a cancelled run ends silently", async () => {
    const h = harness({});
    h.controller.abort();
    await expect(h.run()).rejects.toMatchObject({ name: "AbortError" });
    expect(toast.success).not.toHaveBeenCalled();
    expect(toast.error).not.toHaveBeenCalled();
  });
});
