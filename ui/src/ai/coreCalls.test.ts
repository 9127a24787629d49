import { describe, expect, it, vi } from "vitest";
import type { Invoke } from "../bridge";
import { callAi, coreTransport } from "./coreCalls";

function fakeCore(answer: (name: string, args: Record<string, unknown>) => Promise<unknown>) {
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = vi.fn(async (name: string, args: Record<string, unknown>) => {
    calls.push([name, args]);
    return answer(name, args);
  }) as unknown as Invoke;
  return { invoke, calls };
}

describe("provider requests through the core", () => {
  it("forwards the page's body without any key and returns status and body", async () => {
    const { invoke, calls } = fakeCore(async () => ({ status: 429, body: "{}" }));
    const answer = await coreTransport(invoke)({
      kind: "review",
      provider: "custom",
      model: "m",
      baseUrl: "https://llm.example/v1",
      body: '{"messages":[]}',
      signal: new AbortController().signal,
    });
    expect(answer).toEqual({ status: 429, body: "{}" });
    const [name, args] = calls[0];
    expect(name).toBe("forward_ai_request");
    expect(args).toMatchObject({ provider: "custom", model: "m", baseUrl: "https://llm.example/v1", kind: "review", body: '{"messages":[]}' });
    expect(typeof args.requestId).toBe("string");
    expect(Object.keys(args)).not.toContain("apiKey");
  });

  it("cancels the request in the core when the page aborts it", async () => {
    const { invoke, calls } = fakeCore((name) => (name === "forward_ai_request" ? new Promise(() => {}) : Promise.resolve(null)));
    const controller = new AbortController();
    const pending = coreTransport(invoke)({ kind: "review", provider: "openai", model: "m", baseUrl: "", body: "{}", signal: controller.signal });
    controller.abort(new DOMException("Request timed out", "TimeoutError"));
    await expect(pending).rejects.toMatchObject({ name: "TimeoutError" });
    const forwarded = calls.find(([name]) => name === "forward_ai_request")![1];
    expect(calls.find(([name]) => name === "cancel_ai_request")?.[1]).toEqual({ requestId: forwarded.requestId });
  });

  it("keeps the core's error code, status and retry hint", async () => {
    const { invoke } = fakeCore(async () => Promise.reject({ code: "provider_error", message: "Rate limited", status: 429, retryable: true }));
    await expect(callAi("Reply with OK only.", { provider: "openai", model: "gpt-4o" }, false, invoke)).rejects.toMatchObject({
      message: "Rate limited",
      code: "provider_error",
      status: 429,
      retryable: true,
    });
  });
});
