import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The native store, answered by hand: each call waits until the test settles it.
interface Call {
  name: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}
const calls: Call[] = [];
let desktop = true;
vi.mock("../bridge/ipc", async (original) => ({
  ...(await original<typeof import("../bridge/ipc")>()),
  isDesktopShell: () => desktop,
  invokeCommand: (name: string, args: Record<string, unknown>) =>
    new Promise((resolve, reject) => calls.push({ name, args, resolve, reject })),
}));

const { useWhitelist, NOT_READY_MESSAGE } = await import("./useWhitelist");
const { WHITELIST_STORAGE_KEY } = await import("./store");

const a = { rule: "uppercase-missing", expression: "ABC", language: "en" } as const;
const b = { rule: "uppercase-missing", expression: "DEF", language: "en" } as const;
const c = { rule: "repeated-word", expression: "die die", language: "de" } as const;

const pending = (name: string) => calls.filter((call) => call.name === name);
async function settle(call: Call, value: unknown) {
  await act(async () => call.resolve(value));
}

describe("useWhitelist in the desktop application", () => {
  beforeEach(() => {
    calls.length = 0;
    desktop = true;
    localStorage.clear();
  });
  afterEach(() => vi.restoreAllMocks());

  it("hands the older list over on load and reloads whenever the window gains focus", async () => {
    localStorage.setItem(WHITELIST_STORAGE_KEY, JSON.stringify([a, { rule: "bogus", expression: "x" }]));
    const { result } = renderHook(() => useWhitelist(() => undefined));
    await waitFor(() => expect(pending("load_qa_whitelist")).toHaveLength(1));
    expect(pending("load_qa_whitelist")[0].args).toEqual({ origin: window.location.origin, legacy: [a] });
    await settle(pending("load_qa_whitelist")[0], [a, { ...b, expression: " DEF " }]);
    expect(result.current.whitelist).toEqual([a, b]);

    act(() => void window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(pending("load_qa_whitelist")).toHaveLength(2));
    await settle(pending("load_qa_whitelist")[1], [c]);
    expect(result.current.whitelist).toEqual([c]);
  });

  it("refuses to save or import before the first load succeeded", async () => {
    const errors: unknown[] = [];
    const { result } = renderHook(() => useWhitelist((error) => errors.push(error)));
    await waitFor(() => expect(pending("load_qa_whitelist")).toHaveLength(1));
    let saved!: Promise<boolean>;
    let imported!: Promise<unknown>;
    act(() => {
      saved = result.current.saveWhitelist([a]);
      imported = result.current.importWhitelist([a]);
    });
    await act(async () => pending("load_qa_whitelist")[0].reject("Invalid whitelist entries"));
    await expect(saved).resolves.toBe(false);
    await expect(imported).rejects.toThrow(NOT_READY_MESSAGE);
    expect(errors.map(String)).toEqual(["Invalid whitelist entries", `Error: ${NOT_READY_MESSAGE}`]);
    expect(pending("update_qa_whitelist")).toHaveLength(0);
  });

  it("sends two quick saves one after the other, each with the list held when it was called", async () => {
    const { result } = renderHook(() => useWhitelist(() => undefined));
    await waitFor(() => expect(pending("load_qa_whitelist")).toHaveLength(1));
    await settle(pending("load_qa_whitelist")[0], [a]);

    let first!: Promise<boolean>;
    let second!: Promise<boolean>;
    act(() => {
      first = result.current.saveWhitelist([a, b]);
      second = result.current.saveWhitelist([a, c]);
    });
    await waitFor(() => expect(pending("update_qa_whitelist")).toHaveLength(1));
    expect(pending("update_qa_whitelist")[0].args).toEqual({ previous: [a], next: [a, b] });
    await settle(pending("update_qa_whitelist")[0], [a, b]);
    await waitFor(() => expect(pending("update_qa_whitelist")).toHaveLength(2));
    // The second save was made from the same list as the first: the store merges.
    expect(pending("update_qa_whitelist")[1].args).toEqual({ previous: [a], next: [a, c] });
    await settle(pending("update_qa_whitelist")[1], [a, b, c]);
    await expect(first).resolves.toBe(true);
    await expect(second).resolves.toBe(true);
    expect(result.current.whitelist).toEqual([a, b, c]);
  });
});

describe("useWhitelist in a plain browser", () => {
  beforeEach(() => {
    calls.length = 0;
    desktop = false;
    localStorage.clear();
  });

  it("keeps the list in local storage and counts an import's duplicates", async () => {
    localStorage.setItem(WHITELIST_STORAGE_KEY, JSON.stringify([a]));
    const { result } = renderHook(() => useWhitelist(() => undefined));
    expect(result.current.whitelist).toEqual([a]);
    let outcome: unknown;
    await act(async () => {
      outcome = await result.current.importWhitelist([{ ...a }, b, { ...b, language: "en-GB" }]);
    });
    expect(outcome).toEqual({ entries: [a, b], added: 1, duplicates: 2 });
    await act(async () => void (await result.current.saveWhitelist([b])));
    expect(JSON.parse(localStorage.getItem(WHITELIST_STORAGE_KEY) ?? "")).toEqual([b]);
    expect(calls).toHaveLength(0);
  });
});
