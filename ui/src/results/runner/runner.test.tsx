import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { QAIssue, Segment } from "../model";
import { segment } from "../testFixtures";
import type { AiEngine, GrammarEngine, LocalEngine } from "./engines";
import { reviewableIssues, selectVisibleIssues } from "./visibleIssues";
import { useEngineRunWrappers } from "./useEngineRunWrappers";
import { useQARunner, type QARunnerInput } from "./useQARunner";
import { getIssueKey } from "../issueKey";

vi.mock("sonner", () => ({ toast: { success: vi.fn() } }));

const segments = ["1", "2", "3", "4"].map((id) => segment(id));
const finding = (segmentId: string, message: string, fields: Partial<QAIssue> = {}): QAIssue => ({
  segmentId,
  severity: "major",
  category: "C",
  message,
  ...fields,
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function setup(engines: QARunnerInput["engines"], onError = vi.fn()) {
  const input: QARunnerInput = {
    segments,
    terminology: [],
    qaSettings: {},
    sourceLang: "en",
    targetLang: "de",
    translationDomain: "",
    regexTerminology: false,
    uiLang: "en",
    onError,
    engines,
  };
  return { ...renderHook((props: QARunnerInput) => useQARunner(props), { initialProps: input }), onError };
}

describe("useQARunner", () => {
  it("merges local, grammar and AI findings in that order without de-duplicating across engines", async () => {
    const same = finding("1", "same");
    const local: LocalEngine = async () => [same];
    const grammar: GrammarEngine = async () => [same, { ...same }];
    const ai: AiEngine = async () => ({ issues: [{ ...same, severity: "MAJOR" }], summary: "done" });
    const { result } = setup({ local, grammar, ai });
    await act(() => result.current.runAIQA());
    await act(() => result.current.runLanguageToolQAAction());
    await act(() => result.current.runLocalQA());
    expect(result.current.analysis?.issues.map((i) => i.origin)).toEqual(["local", "languagetool", "ai"]);
    expect(result.current.analysis?.issues[2].severity).toBe("major");
    expect(result.current.analysis?.summary).toBe("done");
    expect([result.current.localIssuesCount, result.current.ltIssuesCount, result.current.aiIssuesCount]).toEqual([1, 1, 1]);
  });

  it("treats an AI run without findings as a result", async () => {
    const { result } = setup({ ai: async () => ({ issues: [], summary: "" }) });
    expect(result.current.analysis).toBeNull();
    await act(() => result.current.runAIQA());
    expect(result.current.hasAIResult).toBe(true);
    expect(result.current.analysis).toEqual({ issues: [], summary: "" });
  });

  it("replaces only the checked segments' findings in a subset run", async () => {
    let answer = [finding("1", "a"), finding("2", "b"), finding("3", "c")];
    const { result } = setup({ ai: async () => ({ issues: answer, summary: "" }) });
    await act(() => result.current.runAIQA());
    answer = [finding("2", "new")];
    await act(() => result.current.runAIQA(segments.slice(0, 3)));
    expect(result.current.analysis?.issues.map((i) => i.message)).toEqual(["new"]);
    answer = [finding("1", "a"), finding("4", "d")];
    await act(() => result.current.runAIQA());
    answer = [finding("4", "d2")];
    await act(() => result.current.runAIQA([segments[3]]));
    expect(result.current.analysis?.issues.map((i) => i.message)).toEqual(["a", "d2"]);
  });

  it("ignores a second local start while one runs and drops a result after reset", async () => {
    const pending = deferred<QAIssue[]>();
    const local = vi.fn<LocalEngine>(() => pending.promise);
    const { result } = setup({ local });
    let first!: Promise<void>;
    act(() => {
      first = result.current.runLocalQA();
    });
    expect(result.current.isLocalAnalyzing).toBe(true);
    expect(result.current.isAnalyzing).toBe(true);
    await act(() => result.current.runLocalQA());
    expect(local).toHaveBeenCalledTimes(1);
    expect(local.mock.calls[0][0].context.sourceContext).toBe(segments);
    act(() => result.current.resetAnalysis());
    pending.resolve([finding("1", "late")]);
    await act(() => first);
    expect(result.current.analysis).toBeNull();
    expect(result.current.localCheckPulse).toBe(0);
    expect(local.mock.calls[0][1].aborted).toBe(true);
  });

  it("cancels the AI review with a message and keeps the cancelled flag", async () => {
    const pending = deferred<{ issues: QAIssue[]; summary: string }>();
    let sawCancel = false;
    const ai: AiEngine = async (_segments, run) => {
      const result = await pending.promise;
      sawCancel = run.isCancelled();
      return result;
    };
    const { result, onError } = setup({ ai });
    let run!: Promise<void>;
    act(() => {
      run = result.current.runAIQA();
    });
    act(() => result.current.cancelAnalysis());
    pending.resolve({ issues: [finding("1", "x")], summary: "s" });
    await act(() => run);
    expect(sawCancel).toBe(true);
    expect(onError).toHaveBeenLastCalledWith("Analysis cancelled by user.");
    expect(result.current.isCancelled).toBe(true);
    expect(result.current.isAIAnalyzing).toBe(false);
    expect(result.current.analysis).toBeNull();
  });

  it("reports grammar progress as the analysis progress while it runs", async () => {
    const pending = deferred<QAIssue[]>();
    const grammar: GrammarEngine = async (_s, run) => {
      run.onProgress({ current: 2, total: 4 });
      return pending.promise;
    };
    const { result } = setup({ grammar });
    let run!: Promise<void>;
    act(() => {
      run = result.current.runLanguageToolQAAction();
    });
    expect(result.current.analysisProgress).toEqual({ current: 2, total: 4 });
    pending.resolve([]);
    await act(() => run);
    expect(result.current.analysisProgress).toEqual({ current: 0, total: 0 });
    expect(result.current.hasLTResult).toBe(true);
  });
});

describe("engine run wrappers", () => {
  function wrappers(installed = true) {
    const resetResultFilters = vi.fn();
    const openPackageManager = vi.fn();
    const runner = {
      isLocalAnalyzing: false,
      isLTAnalyzing: false,
      isAIAnalyzing: false,
      runLocalQA: vi.fn(async (_s?: Segment[]) => {}),
      runLanguageToolQAAction: vi.fn(async (_s?: Segment[]) => {}),
      runAIQA: vi.fn(async (_s?: Segment[]) => {}),
    };
    const hook = renderHook(() =>
      useEngineRunWrappers({
        runner,
        syncDocumentBeforeRun: async () => segments,
        resetResultFilters,
        grammarLanguageInstalled: () => installed,
        openPackageManager,
        canStartAi: () => true,
      }),
    );
    return { ...hook, runner, resetResultFilters, openPackageManager };
  }

  it("resets the filters on each engine's first run only", async () => {
    const { result, resetResultFilters, runner } = wrappers();
    await act(() => result.current.runLocalChecks());
    expect(result.current.engineRunRequest).toEqual({ origin: "local", sequence: 1, resetFilters: true });
    await act(() => result.current.runLocalChecks([segments[1]]));
    expect(result.current.engineRunRequest).toEqual({ origin: "local", sequence: 2, resetFilters: false });
    expect(runner.runLocalQA.mock.calls[1][0]).toEqual([segments[1]]);
    await act(() => result.current.runAiChecks());
    expect(result.current.engineRunRequest).toEqual({ origin: "ai", sequence: 3, resetFilters: true });
    expect(resetResultFilters).toHaveBeenCalledTimes(2);
    act(() => result.current.forgetEngineRuns());
    await act(() => result.current.runLocalChecks());
    expect(result.current.engineRunRequest?.resetFilters).toBe(true);
  });

  // A second R or click while the first start is still re-reading the file: the
  // runner's running flag is not set yet, so only the wrapper can hold it back.
  it.each([
    ["local", "runLocalChecks", "runLocalQA"],
    ["languagetool", "runGrammarChecks", "runLanguageToolQAAction"],
    ["ai", "runAiChecks", "runAIQA"],
  ] as const)("a repeated %s start during the re-read announces, re-reads and runs once", async (origin, start, run) => {
    const reread = deferred<Segment[]>();
    const syncDocumentBeforeRun = vi.fn(() => reread.promise);
    const runner = {
      isLocalAnalyzing: false,
      isLTAnalyzing: false,
      isAIAnalyzing: false,
      runLocalQA: vi.fn(async (_s?: Segment[]) => {}),
      runLanguageToolQAAction: vi.fn(async (_s?: Segment[]) => {}),
      runAIQA: vi.fn(async (_s?: Segment[]) => {}),
    };
    const { result } = renderHook(() =>
      useEngineRunWrappers({
        runner,
        syncDocumentBeforeRun,
        resetResultFilters: () => {},
        grammarLanguageInstalled: () => true,
        canStartAi: () => true,
      }),
    );
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = result.current[start]();
      second = result.current[start]();
    });
    await act(async () => {
      reread.resolve(segments);
      await Promise.all([first, second]);
    });
    expect(syncDocumentBeforeRun).toHaveBeenCalledTimes(1);
    expect(runner[run]).toHaveBeenCalledTimes(1);
    expect(result.current.engineRunRequest).toEqual({ origin, sequence: 1, resetFilters: true });

    // Once the first run is over, the engine starts again.
    await act(() => result.current[start]());
    expect(runner[run]).toHaveBeenCalledTimes(2);
    expect(result.current.engineRunRequest?.sequence).toBe(2);
  });

  it("forgets the run request with the engines run when a document is opened or cleared", async () => {
    const { result } = wrappers();
    await act(() => result.current.runLocalChecks());
    expect(result.current.engineRunRequest).not.toBeNull();
    act(() => result.current.forgetEngineRuns());
    expect(result.current.engineRunRequest).toBeNull();
  });

  it("opens the package manager without resetting filters when the grammar pack is missing", async () => {
    const { result, resetResultFilters, openPackageManager, runner } = wrappers(false);
    await act(() => result.current.runGrammarChecks());
    expect(result.current.engineRunRequest).toEqual({ origin: "languagetool", sequence: 1, resetFilters: false });
    expect(openPackageManager).toHaveBeenCalled();
    expect(resetResultFilters).not.toHaveBeenCalled();
    expect(runner.runLanguageToolQAAction).not.toHaveBeenCalled();
  });
});

describe("selectVisibleIssues", () => {
  it("drops hidden segments, ignored and whitelisted findings and fills the grammar language", () => {
    const kept = finding("1", "kept", { origin: "languagetool" });
    const ignored = finding("1", "ignored");
    const hiddenSegment = finding("9", "elsewhere");
    const whitelisted = finding("2", "wl");
    const visible = selectVisibleIssues(
      { issues: [kept, ignored, hiddenSegment, whitelisted], summary: "" },
      new Set([getIssueKey(ignored)]),
      segments,
      (issue) => issue.message === "wl",
      "de",
    );
    expect(visible).toEqual([{ ...kept, ltLanguage: "de" }]);
  });

  it("gives the analysis' own list when every finding stays as it is", () => {
    const issues = [finding("1", "a"), finding("2", "b", { origin: "languagetool", ltLanguage: "fr" })];
    expect(reviewableIssues({ issues, summary: "" }, segments, undefined, "de")).toBe(issues);
    expect(reviewableIssues({ issues, summary: "" }, segments, () => false, "de")).toBe(issues);
    const withGrammar = [...issues, finding("3", "c", { origin: "languagetool" })];
    expect(reviewableIssues({ issues: withGrammar, summary: "" }, segments, undefined, "de")).not.toBe(withGrammar);
  });
});
