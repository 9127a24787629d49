import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { segment } from "../results/testFixtures";
import type { Segment } from "../results/model";
import { resultsTexts, checkPageTexts } from "../i18n";
import { useQARunner, type QARunnerInput } from "../results/runner/useQARunner";
import { defaultAiConfig, type AiConfig } from "./config";
import { createAiEngine } from "./aiEngine";
import {
  cutBatches,
  runAiReview,
  runFailureText,
  shownSeverity,
  uniqueSegments,
  type AiForwardRequest,
  type AiRunInput,
  type AiTransport,
} from "./reviewRun";

vi.mock("sonner", () => ({ toast: { success: vi.fn() } }));

const quiet = { warn: vi.fn(), error: vi.fn() };

function config(provider: string, fields: Partial<AiConfig> = {}): AiConfig {
  return { ...defaultAiConfig(), provider, model: provider === "gemini" ? "gemini-3.5-flash" : "m", baseUrl: "https://llm.example/v1", ...fields };
}

function input(aiConfig: AiConfig, fields: Partial<AiRunInput> = {}): AiRunInput {
  return {
    aiConfig,
    precision: 3,
    filePrompt: null,
    customPrompt: "",
    terminology: [],
    qaSettings: { accuracy: true },
    sourceLang: "en",
    targetLang: "de",
    translationDomain: "domain_it",
    regexTerminology: false,
    uiLang: "en",
    ...fields,
  };
}

/** The user message's lines "[ID: Sk] Source: ... | Target: ..." of a chat request. */
function requestLines(request: AiForwardRequest): string[] {
  const body = JSON.parse(request.body);
  const user: string = body.messages ? body.messages[1].content : body.contents[0].parts[0].text;
  return user.split("\n").slice(1);
}

/** A stand-in provider: answers each review request with the issues `answer` builds. */
function provider(answer: (request: AiForwardRequest, lines: string[]) => unknown, status = 200): AiTransport & { calls: AiForwardRequest[] } {
  const calls: AiForwardRequest[] = [];
  const transport = (async (request: AiForwardRequest) => {
    calls.push(request);
    const content = JSON.stringify(answer(request, requestLines(request)));
    const body =
      request.provider === "gemini"
        ? JSON.stringify({ candidates: [{ content: { parts: [{ text: content }] } }] })
        : JSON.stringify({ choices: [{ message: { content } }] });
    return { status, body };
  }) as AiTransport & { calls: AiForwardRequest[] };
  transport.calls = calls;
  return transport;
}

function control() {
  const statuses: string[] = [];
  const progress: { current: number; total: number }[] = [];
  const controller = new AbortController();
  let cancelled = false;
  return {
    statuses,
    progress,
    controller,
    cancel: () => {
      cancelled = true;
      controller.abort();
    },
    run: {
      signal: controller.signal,
      isCancelled: () => cancelled,
      onProgress: (p: { current: number; total: number }) => progress.push(p),
      onStatus: (s: string) => statuses.push(s),
    },
  };
}

const deps = (transport: AiTransport) => ({ transport, hasKey: async () => true, random: () => 0, log: quiet });

afterEach(() => {
  vi.useRealTimers();
});

describe("unique segments and batches", () => {
  it("sends a repeated pair once and gives every repeat the finding", async () => {
    const ten = Array.from({ length: 10 }, (_, i) => segment(String(i + 1), "Same source", "Same target"));
    const transport = provider(() => ({ issues: [{ segmentId: "S1", severity: "major", category: "Accuracy", message: "Meaning changed here." }], summary: "s" }));
    const c = control();
    const result = await runAiReview(ten, input(config("openai")), c.run, deps(transport));
    expect(transport.calls).toHaveLength(1);
    expect(requestLines(transport.calls[0])).toHaveLength(1);
    expect(result.issues.map((issue) => issue.segmentId)).toEqual(ten.map((s) => s.id));
    expect(result.issues.every((issue) => issue.origin === "ai")).toBe(true);
  });

  it("keys repeats so that different pairs never collide", () => {
    const { unique } = uniqueSegments([segment("a", "x|||y", "z"), segment("b", "x", "y|||z"), segment("c", "  ", " ")]);
    expect(unique.map((s) => s.id)).toEqual(["a", "b"]);
  });

  const batchRows: { name: string; lengths: number[]; size: number; budget: number; expected: number[] }[] = [
    { name: "by preset size", lengths: Array(20).fill(10), size: 8, budget: 10_000, expected: [8, 8, 4] },
    { name: "by character budget", lengths: [4000, 4000, 4000], size: 100, budget: 10_000, expected: [2, 1] },
    { name: "an oversized segment alone", lengths: [10, 9000, 10], size: 100, budget: 8_000, expected: [1, 1, 1] },
  ];
  for (const row of batchRows) {
    it(`cuts batches ${row.name}`, () => {
      const segs = row.lengths.map((length) => ({ source: "a".repeat(length), target: "" }));
      expect(cutBatches(segs, row.size, row.budget).map((batch) => batch.length)).toEqual(row.expected);
    });
  }

  it("ends a run over empty segments with the validation summary and no request", async () => {
    const transport = provider(() => ({ issues: [], summary: "" }));
    const c = control();
    const result = await runAiReview([segment("1", " ", ""), segment("2", "", "")], input(config("openai")), c.run, deps(transport));
    expect(transport.calls).toHaveLength(0);
    expect(result).toEqual({ issues: [], summary: `AI returned 0; 0 remained after validation. ${resultsTexts.en.analysisComplete}` });
  });
});

describe("parallel batches", () => {
  const many = (count: number) => Array.from({ length: count }, (_, i) => segment(String(i + 1), `source ${i}`, `target ${i}`));

  async function peakInFlight(providerId: string, count: number, precision: number) {
    vi.useFakeTimers();
    let inFlight = 0;
    let peak = 0;
    const starts: number[] = [];
    const transport: AiTransport = async (request) => {
      inFlight += 1;
      peak = Math.max(peak, inFlight);
      starts.push(Date.now());
      await new Promise((resolve) => setTimeout(resolve, 100));
      inFlight -= 1;
      return provider(() => ({ issues: [], summary: "" }))(request);
    };
    const aiConfig = providerId === "azure" ? config("azure", { baseUrl: "https://r.openai.azure.com", model: "d" }) : config(providerId);
    const running = runAiReview(many(count), input(aiConfig, { precision }), control().run, deps(transport));
    await vi.runAllTimersAsync();
    await running;
    return { peak, starts };
  }

  it("runs up to six batches at once for OpenAI-compatible providers", async () => {
    expect((await peakInFlight("openai", 100, 5)).peak).toBe(6);
  });

  it("runs Gemini one batch at a time with an 800 ms pause, two at once above 200 segments", async () => {
    const { peak, starts } = await peakInFlight("gemini", 24, 5);
    expect(peak).toBe(1);
    expect(starts.map((t, i) => (i === 0 ? 0 : t - starts[i - 1]))).toEqual([0, 900, 900]);
    expect((await peakInFlight("gemini", 201, 1)).peak).toBe(2);
  });
});

describe("answers mapped back to segments", () => {
  it("maps short ids without regard to case and counts unknown ones", async () => {
    const segs = [segment("a", "one", "eins"), segment("b", "two", "zwei")];
    const transport = provider(() => ({
      issues: [
        { segmentId: "s2", severity: "HIGH", category: "Accuracy", message: "Number is wrong here." },
        { segmentId: "S99", severity: "major", category: "Accuracy", message: "Unknown segment issue." },
        { segmentId: "a", severity: "weird", category: "Grammar", message: "Own id still maps." },
      ],
      summary: "batch summary",
    }));
    const result = await runAiReview(segs, input(config("openai")), control().run, deps(transport));
    expect(result.issues.map((issue) => [issue.segmentId, issue.severity])).toEqual([
      ["b", "major"],
      ["a", "info"],
    ]);
    expect(result.summary).toBe("AI returned 3; 2 remained after validation; 1 had invalid IDs. batch summary");
  });

  it("maps severity words to a shown class", () => {
    const rows: [string, string][] = [
      ["critical", "critical"],
      ["error", "error"],
      ["warning", "warning"],
      ["high", "major"],
      ["low", "minor"],
      ["unheard-of", "info"],
    ];
    for (const [word, shown] of rows) expect(shownSeverity(word), word).toBe(shown);
  });

  it("keeps first-pass findings when the Azure verifier answers without decisions, and applies decisions when it has them", async () => {
    const segs = [segment("a", "one", "eins"), segment("b", "two", "zwei")];
    const first = {
      issues: [
        { segmentId: "S1", severity: "major", category: "Accuracy", message: "First finding text." },
        { segmentId: "S2", severity: "major", category: "Accuracy", message: "Second finding text." },
      ],
      summary: "",
    };
    vi.useFakeTimers();
    for (const [verdict, expected] of [
      [{ nothing: true }, ["First finding text.", "Second finding text."]],
      [{ decisions: [{ candidateId: "C1", keep: false }, { candidateId: "C2", keep: true, message: " Rewritten message. " }] }, ["Rewritten message."]],
    ] as const) {
      const transport = provider((request) => (request.kind === "verifier" ? verdict : first));
      const azure = config("azure", { baseUrl: "https://res.openai.azure.com", model: "dep" });
      const running = runAiReview(segs, input(azure), control().run, deps(transport));
      await vi.runAllTimersAsync();
      const result = await running;
      expect(result.issues.map((issue) => issue.message)).toEqual(expected);
      expect(transport.calls.map((call) => call.kind)).toEqual(["review", "verifier"]);
    }
  });
});

describe("retries and failures", () => {
  it("backs off on 429 four times (3, 6, 12, 24 s) and then shows the quota text", async () => {
    vi.useFakeTimers();
    const transport = provider(() => ({ error: { message: "Too many requests" } }), 429);
    const c = control();
    const running = runAiReview([segment("1")], input(config("openai")), c.run, deps(transport));
    const outcome = running.catch((error: Error) => error.message);
    for (const wait of [3000, 6000, 12000, 24000]) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      const before = transport.calls.length;
      await vi.advanceTimersByTimeAsync(1);
      expect(transport.calls.length).toBe(before + 1);
    }
    expect(await outcome).toBe(resultsTexts.en.quotaError);
    expect(transport.calls).toHaveLength(5);
    expect(c.statuses.filter((s) => s.startsWith("Retrying"))).toEqual(["Retrying in 3s...", "Retrying in 6s...", "Retrying in 12s...", "Retrying in 24s..."]);
  });

  it("gives up a silent try after 180 s and retries it", async () => {
    vi.useFakeTimers();
    let tries = 0;
    const transport: AiTransport = (request) => {
      tries += 1;
      if (tries > 1) return provider(() => ({ issues: [], summary: "second try" }))(request);
      return new Promise((_resolve, reject) => request.signal.addEventListener("abort", () => reject(request.signal.reason)));
    };
    const c = control();
    const running = runAiReview([segment("1")], input(config("openai")), c.run, deps(transport));
    await vi.advanceTimersByTimeAsync(179_999);
    expect(tries).toBe(1);
    await vi.advanceTimersByTimeAsync(1 + 3000);
    const result = await running;
    expect(tries).toBe(2);
    expect(result.summary).toContain("second try");
  });

  it("does not retry a Gemini 401 and names Gemini in the invalid-key text", async () => {
    const transport = provider(() => ({ error: { message: "API key not valid" } }), 401);
    const error = await runAiReview([segment("1")], input(config("gemini")), control().run, deps(transport)).catch((e: Error) => e.message);
    expect(transport.calls).toHaveLength(1);
    expect(error).toBe(resultsTexts.en.invalidKey("Gemini"));
  });

  it("fails the first Gemini batch when no key is stored", async () => {
    const transport = provider(() => ({ issues: [] }));
    const error = await runAiReview([segment("1")], input(config("gemini")), control().run, { ...deps(transport), hasKey: async () => false }).catch(
      (e: Error) => e.message,
    );
    expect(error).toBe("Please enter your Gemini API Key in Model Settings.");
    expect(transport.calls).toHaveLength(0);
  });

  it("fails a batch whose answer is no JSON with the truncated-batch text", async () => {
    const transport: AiTransport = async () => ({ status: 200, body: JSON.stringify({ choices: [{ message: { content: "no json here" } }] }) });
    const error = await runAiReview([segment("1")], input(config("openai")), control().run, deps(transport)).catch((e: Error) => e.message);
    expect(error).toBe(resultsTexts.en.truncatedBatch(1));
  });

  // A 2xx answer that holds no text, or an error, fails its batch with its reason: it must
  // never pass as a clean batch ("AI returned 0; ... Analysis complete.").
  const emptyAnswerRows: { name: string; provider: string; body: string; shown: string }[] = [
    {
      name: "Gemini prompt blocked, no candidates",
      provider: "gemini",
      body: JSON.stringify({ promptFeedback: { blockReason: "SAFETY" } }),
      shown: "Gemini returned no text. The prompt may have been blocked.",
    },
    {
      name: "Gemini candidate stopped for safety without content",
      provider: "gemini",
      body: JSON.stringify({ candidates: [{ finishReason: "SAFETY" }] }),
      shown: "Gemini returned no text. The prompt may have been blocked.",
    },
    {
      name: "OpenAI refusal with content null",
      provider: "openai",
      body: JSON.stringify({ choices: [{ message: { content: null, refusal: "I can't help with that." }, finish_reason: "stop" }] }),
      shown: "The provider returned no text response.",
    },
    {
      name: "DeepSeek empty content",
      provider: "deepseek",
      body: JSON.stringify({ choices: [{ message: { content: "" } }] }),
      shown: "DeepSeek returned no text response.",
    },
    {
      name: "Azure without choices",
      provider: "azure",
      body: JSON.stringify({ choices: [] }),
      shown: "Azure OpenAI returned no text response.",
    },
    {
      name: "error body with status 200",
      provider: "openrouter",
      body: JSON.stringify({ error: { message: "Provider returned error", code: 400 } }),
      shown: "API Error 400: Provider returned error",
    },
    {
      name: "error body without a code or message",
      provider: "custom",
      body: JSON.stringify({ error: "upstream closed" }),
      shown: 'API Error 200: "upstream closed"',
    },
    {
      name: "Gemini error body with status 200",
      provider: "gemini",
      body: JSON.stringify({ error: { code: 400, message: "User location is not supported", status: "FAILED_PRECONDITION" } }),
      shown: 'Gemini API Error: 200 {"error":{"code":400,"message":"User location is not supported","status":"FAILED_PRECONDITION"}}',
    },
    {
      name: "an HTML page from a proxy",
      provider: "openai",
      body: "<!DOCTYPE html><html><body><h1>Access denied by gateway policy</h1></body></html>",
      shown: "The provider's answer could not be read (HTTP 200): <!DOCTYPE html><html><body><h1>Access denied by gateway policy</h1></body></html>",
    },
  ];
  for (const row of emptyAnswerRows) {
    it(`fails the batch when a 2xx answer holds no text: ${row.name}`, async () => {
      vi.useFakeTimers();
      const calls: AiForwardRequest[] = [];
      const transport: AiTransport = async (request) => {
        calls.push(request);
        return { status: 200, body: row.body };
      };
      const aiConfig = row.provider === "azure" ? config("azure", { baseUrl: "https://r.openai.azure.com", model: "d" }) : config(row.provider);
      const outcome = runAiReview([segment("1"), segment("2", "other", "andere")], input(aiConfig, { precision: 5 }), control().run, deps(transport)).then(
        (result) => `published: ${result.summary}`,
        (e: Error) => e.message,
      );
      await vi.runAllTimersAsync();
      expect(await outcome).toBe(row.shown);
      expect(calls.map((call) => call.kind)).toEqual(["review"]);
    });
  }

  it("retries an error body with status 200 that names a rate limit, then shows the quota text", async () => {
    vi.useFakeTimers();
    const transport = provider(() => ({}));
    const limited: AiTransport = async (request) => {
      await transport(request);
      return { status: 200, body: JSON.stringify({ error: { message: "Rate limit exceeded", code: 429 } }) };
    };
    const outcome = runAiReview([segment("1")], input(config("openrouter")), control().run, deps(limited)).catch((e: Error) => e.message);
    await vi.runAllTimersAsync();
    expect(await outcome).toBe(resultsTexts.en.quotaError);
    expect(transport.calls).toHaveLength(5);
  });

  it("a failing answer ends a run of several batches and shows the failure, not a summary", async () => {
    const segs = Array.from({ length: 20 }, (_, i) => segment(String(i + 1), `source ${i}`, `target ${i}`));
    let calls = 0;
    const transport: AiTransport = async (request) => {
      calls += 1;
      if (calls === 2) return { status: 200, body: JSON.stringify({ choices: [{ message: { content: null } }] }) };
      return provider(() => ({ issues: [], summary: "fine" }))(request);
    };
    const c = control();
    const error = await runAiReview(segs, input(config("openai"), { precision: 5 }), c.run, { ...deps(transport) }).catch((e: Error) => e.message);
    expect(error).toBe("The provider returned no text response.");
  });

  it("ends at once with Cancelled when cancelled during a back-off wait", async () => {
    vi.useFakeTimers();
    const transport = provider(() => ({}), 503);
    const c = control();
    const outcome = runAiReview([segment("1")], input(config("openai")), c.run, deps(transport)).catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(1000);
    c.cancel();
    expect(await outcome).toBe("Cancelled");
    expect(transport.calls).toHaveLength(1);
  });

  it("asks for the Azure endpoint and deployment before sending anything", async () => {
    const transport = provider(() => ({}));
    const error = await runAiReview([segment("1")], input(config("azure", { baseUrl: "", model: "x" })), control().run, deps(transport)).catch(
      (e: Error) => e.message,
    );
    expect(error).toBe("Enter the Azure resource endpoint and deployment name.");
    expect(transport.calls).toHaveLength(0);
  });

  const failureRows: [string, string][] = [
    ["HTTP 429 Too Many Requests", resultsTexts.en.quotaError],
    ["RESOURCE_EXHAUSTED", resultsTexts.en.quotaError],
    ["402 Payment Required", checkPageTexts.en.errorBalance],
    ["Insufficient Balance", checkPageTexts.en.errorBalance],
    ["socket closed", `${checkPageTexts.en.errorAI} (socket closed)`],
  ];
  for (const [message, shown] of failureRows) {
    it(`shows a failure outside the batches: ${message}`, () => {
      expect(runFailureText(message, "en")).toBe(shown);
    });
  }
});

describe("the AI engine inside the run hook", () => {
  function setup(segs: Segment[], transport: AiTransport, providerId = "openai") {
    const engine = createAiEngine(() => ({ aiConfig: config(providerId), precision: 3, filePrompt: null, customPrompt: "" }), {
      transport,
      hasKey: async () => true,
      random: () => 0,
      log: quiet,
    });
    const onError = vi.fn();
    const props: QARunnerInput = {
      segments: segs,
      terminology: [],
      qaSettings: { accuracy: true },
      sourceLang: "en",
      targetLang: "de",
      translationDomain: "domain_it",
      regexTerminology: false,
      uiLang: "en",
      onError,
      engines: { ai: engine },
    };
    return { ...renderHook((p: QARunnerInput) => useQARunner(p), { initialProps: props }), onError };
  }

  it("a refresh over three segments of fifty changes only those three segments' findings", async () => {
    const fifty = Array.from({ length: 50 }, (_, i) => segment(String(i + 1)));
    let round = 0;
    const transport = provider((_request, lines) => ({
      issues: lines.map((_, i) => ({ segmentId: `S${i + 1}`, severity: "major", category: "Accuracy", message: `Round ${round} finding.` })),
      summary: "",
    }));
    const { result } = setup(fifty, transport);
    await act(() => result.current.runAIQA(fifty));
    expect(result.current.aiIssuesCount).toBe(50);
    round = 1;
    await act(() => result.current.runAIQA(fifty.slice(0, 3)));
    const messages = result.current.analysis!.issues.map((issue) => `${issue.segmentId}:${issue.message}`);
    expect(messages.filter((m) => m.endsWith("Round 1 finding."))).toEqual(["1:Round 1 finding.", "2:Round 1 finding.", "3:Round 1 finding."]);
    expect(messages).toHaveLength(50);
  });

  it("a blocked Gemini answer shows its reason in the error box and records no result", async () => {
    const segs = [segment("1"), segment("2")];
    const transport: AiTransport = async () => ({ status: 200, body: JSON.stringify({ promptFeedback: { blockReason: "PROHIBITED_CONTENT" } }) });
    const { result, onError } = setup(segs, transport, "gemini");
    await act(() => result.current.runAIQA(segs));
    expect(onError).toHaveBeenLastCalledWith("Gemini returned no text. The prompt may have been blocked.");
    expect(result.current.hasAIResult).toBe(false);
    expect(result.current.analysis?.summary ?? "").not.toContain("Analysis complete");
  });

  it("a cancelled refresh keeps the findings from before and shows the cancel notice", async () => {
    const segs = [segment("1"), segment("2")];
    let hold = false;
    const transport: AiTransport = (request) =>
      hold
        ? new Promise((_resolve, reject) => request.signal.addEventListener("abort", () => reject(new DOMException("Aborted", "AbortError"))))
        : provider(() => ({ issues: [{ segmentId: "S1", severity: "minor", category: "Grammar", message: "Kept from before." }], summary: "" }))(request);
    const { result, onError } = setup(segs, transport);
    await act(() => result.current.runAIQA(segs));
    hold = true;
    let running!: Promise<void>;
    act(() => {
      running = result.current.runAIQA([segs[0]]);
    });
    act(() => result.current.cancelAIQA());
    await act(() => running);
    expect(result.current.analysis!.issues.map((issue) => issue.message)).toEqual(["Kept from before."]);
    expect(onError).toHaveBeenLastCalledWith(checkPageTexts.en.cancelled);
    expect(result.current.isAIAnalyzing).toBe(false);
  });
});
