import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { QAIssue } from "../results/model";
import { segment } from "../results/testFixtures";
import { useQARunner, type QARunnerInput } from "../results/runner/useQARunner";
import { findingsReplyText } from "./findingsReplyFixture";
import { createLocalEngine, runLocalQAWorker, type Invoke, type LocalQAWorkerArgs } from "./runLocalQAWorker";

vi.mock("sonner", () => ({ toast: { success: vi.fn() } }));

type Call = { name: string; args: Record<string, unknown> };

/** A command layer that records calls and lets the test answer each run by hand. */
function fakeCore() {
  const calls: Call[] = [];
  const pending: Array<{ resolve: (value: unknown) => void; reject: (reason: unknown) => void }> = [];
  const invoke = (<T,>(name: string, args: Record<string, unknown>) => {
    calls.push({ name, args });
    if (name === "cancel_local_qa") return Promise.resolve(true as T);
    return new Promise<T>((resolve, reject) => pending.push({ resolve: resolve as (v: unknown) => void, reject }));
  }) as unknown as Invoke;
  return { calls, pending, invoke };
}

const segments = ["1", "2", "3"].map((id) => segment(id));
const context = {
  regexTerminology: true,
  sourceLang: "en",
  translationDomain: "domain_patent",
  sourceContext: segments,
};
const args: LocalQAWorkerArgs = [segments.slice(1), [], { tags: true }, "de", "de-DE", context];
const issue = (segmentId: string, message: string): QAIssue => ({ segmentId, origin: "local", severity: "critical", category: "C", message });

describe("runLocalQAWorker", () => {
  it("asks the core to check the given segments and resolves with its issues", async () => {
    const core = fakeCore();
    const run = runLocalQAWorker(args, new AbortController().signal, 4, core.invoke);
    expect(core.calls).toHaveLength(1);
    expect(core.calls[0].name).toBe("run_local_qa");
    expect(core.calls[0].args).toMatchObject({
      documentVersion: 4,
      segmentIds: ["2", "3"],
      terminology: [],
      options: { tags: true },
      uiLang: "de",
      targetLang: "de-DE",
      context: { regexTerminology: true, sourceLang: "en", translationDomain: "domain_patent" },
    });
    expect(core.calls[0].args.context).not.toHaveProperty("sourceContext");
    core.pending[0].resolve(findingsReplyText([issue("2", "m")], 4));
    await expect(run).resolves.toEqual([issue("2", "m")]);
  });

  it("names no segments when the run checks the whole document", async () => {
    const cases = [
      { label: "the document's own list", segments, sends: undefined },
      { label: "a copy of the list with the same segments", segments: [...segments], sends: undefined },
      { label: "fewer segments", segments: segments.slice(0, 2), sends: ["1", "2"] },
      { label: "the same ids in new segments (a re-read file)", segments: segments.map((s) => ({ ...s })), sends: ["1", "2", "3"] },
      { label: "the same segments in another order", segments: [segments[1], segments[0], segments[2]], sends: ["2", "1", "3"] },
    ];
    for (const { label, segments: checked, sends } of cases) {
      const core = fakeCore();
      void runLocalQAWorker([checked, [], {}, "en", "de", context], new AbortController().signal, 4, core.invoke);
      expect(core.calls[0].args.segmentIds, label).toEqual(sends);
      expect("segmentIds" in core.calls[0].args, label).toBe(sends !== undefined);
    }
  });

  it("rejects at once when already aborted, without asking the core", async () => {
    const core = fakeCore();
    const controller = new AbortController();
    controller.abort();
    await expect(runLocalQAWorker(args, controller.signal, 4, core.invoke)).rejects.toMatchObject({
      name: "AbortError",
      message: "Local QA cancelled",
    });
    expect(core.calls).toEqual([]);
  });

  it("an abort rejects with the abort error, cancels the same request and ignores the late answer", async () => {
    const core = fakeCore();
    const controller = new AbortController();
    const run = runLocalQAWorker(args, controller.signal, 4, core.invoke);
    controller.abort();
    await expect(run).rejects.toMatchObject({ name: "AbortError", message: "Local QA cancelled" });
    expect(core.calls[1]).toEqual({ name: "cancel_local_qa", args: { requestId: core.calls[0].args.requestId } });
    core.pending[0].reject("Local QA cancelled");
  });

  it("takes the core's cancelled code as the run's abort", async () => {
    const core = fakeCore();
    const run = runLocalQAWorker(args, new AbortController().signal, 4, core.invoke);
    core.pending[0].reject({ code: "cancelled", message: "Local QA cancelled", status: null, retryable: false });
    await expect(run).rejects.toMatchObject({ name: "AbortError", message: "Local QA cancelled" });
  });

  it.each([
    ["an error message from the core", "Segment 7: rule failed", "Segment 7: rule failed"],
    ["an empty rejection", "", "Local QA worker failed"],
  ])("turns %s into an error", async (_label, rejection, message) => {
    const core = fakeCore();
    const run = runLocalQAWorker(args, new AbortController().signal, 4, core.invoke);
    core.pending[0].reject(rejection);
    await expect(run).rejects.toThrow(message);
  });

  it("rejects a reply without an issue list as unreadable", async () => {
    const core = fakeCore();
    const run = runLocalQAWorker(args, new AbortController().signal, 4, core.invoke);
    core.pending[0].resolve({ nothing: true });
    await expect(run).rejects.toThrow("Could not read local QA worker result");
  });

  it("gives every run its own request id", async () => {
    const core = fakeCore();
    void runLocalQAWorker(args, new AbortController().signal, 4, core.invoke);
    void runLocalQAWorker(args, new AbortController().signal, 4, core.invoke);
    expect(core.calls[0].args.requestId).not.toBe(core.calls[1].args.requestId);
  });
});

describe("the run hook with the core-backed engine", () => {
  function setup(invoke: Invoke, onError = vi.fn()) {
    const input: QARunnerInput = {
      segments,
      terminology: [],
      qaSettings: { tags: true },
      sourceLang: "en",
      targetLang: "de",
      translationDomain: "domain_patent",
      regexTerminology: true,
      uiLang: "en",
      onError,
      engines: { local: createLocalEngine(() => 4, invoke) },
    };
    return { ...renderHook((props: QARunnerInput) => useQARunner(props), { initialProps: input }), onError };
  }

  it("runs once for two quick clicks and replaces only the re-checked segments' issues", async () => {
    const core = fakeCore();
    const { result } = setup(core.invoke);
    let first!: Promise<void>;
    act(() => {
      first = result.current.runLocalQA();
      void result.current.runLocalQA();
    });
    expect(core.calls.filter((c) => c.name === "run_local_qa")).toHaveLength(1);
    await act(async () => {
      core.pending[0].resolve(findingsReplyText([issue("1", "a"), issue("2", "b"), issue("3", "c")]));
      await first;
    });
    expect(result.current.localIssuesCount).toBe(3);

    let partial!: Promise<void>;
    act(() => {
      partial = result.current.runLocalQA([segments[1]]);
    });
    expect(core.calls.at(-1)?.args.segmentIds).toEqual(["2"]);
    await act(async () => {
      core.pending[1].resolve(findingsReplyText([issue("2", "b2")]));
      await partial;
    });
    expect(result.current.analysis?.issues.map((i) => i.message)).toEqual(["a", "c", "b2"]);
  });

  it("a failed run logs the error and shows the generic message in the interface language", async () => {
    const core = fakeCore();
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { result, onError } = setup(core.invoke);
    let run!: Promise<void>;
    act(() => {
      run = result.current.runLocalQA();
    });
    await act(async () => {
      core.pending[0].reject("inline tags failed on segment 2: boom");
      await run;
    });
    expect(onError).toHaveBeenLastCalledWith("Local checks failed. Please try again.");
    expect(logged).toHaveBeenCalledWith("runLocalQA error:", expect.any(Error));
    expect(result.current.isLocalAnalyzing).toBe(false);
  });

  it("a reset during a run drops its answer and reports no error", async () => {
    const core = fakeCore();
    const { result, onError } = setup(core.invoke);
    let run!: Promise<void>;
    act(() => {
      run = result.current.runLocalQA();
    });
    act(() => result.current.resetLocalQA());
    await act(async () => {
      core.pending[0].resolve(findingsReplyText([issue("1", "late")]));
      await run;
    });
    expect(core.calls.map((c) => c.name)).toEqual(["run_local_qa", "cancel_local_qa"]);
    expect(result.current.localIssuesCount).toBe(0);
    expect(onError).not.toHaveBeenCalled();
  });
});
