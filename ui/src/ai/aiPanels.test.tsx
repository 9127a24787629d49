import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Invoke } from "../bridge";
import { segment } from "../results/testFixtures";
import { AiDeepPanel } from "./AiDeepPanel";
import { defaultAiConfig, type AiConfig } from "./config";
import { AI_CONSENT_STORAGE_KEY } from "./consent";
import { filterModels, ModelCombobox } from "./ModelCombobox";
import { discoverModels, MODEL_CACHE_STORAGE_KEY, readModelList } from "./models";
import { ModelSettingsPopover, switchProvider } from "./ModelSettingsPopover";
import { useAiRunGate, type AiRunGateInput } from "./useAiRunGate";

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("the AI Deep panel", () => {
  const base = {
    uiLang: "en" as const,
    segmentsCount: 20,
    aiProgress: { current: 0, total: 0 },
    precision: 5,
    batchConfig: { batchSize: 8 },
    onPrecisionChange: vi.fn(),
    onRunAIQA: vi.fn(),
  };

  it("shows the preset limit and runs", () => {
    const onRun = vi.fn();
    render(<AiDeepPanel {...base} isAIAnalyzing={false} onRunAIQA={onRun} />);
    expect(screen.getByText("Up to 8 segments/batch")).toBeTruthy();
    fireEvent.click(screen.getByText("Run AI check"));
    expect(onRun).toHaveBeenCalledTimes(1);
  });

  it("locks the slider and counts batches while a review runs", () => {
    const onCancel = vi.fn();
    const { container } = render(<AiDeepPanel {...base} isAIAnalyzing aiProgress={{ current: 0, total: 3 }} onCancelAIQA={onCancel} />);
    expect((container.querySelector("[data-ai-precision]") as HTMLInputElement).disabled).toBe(true);
    expect(container.querySelector("[data-ai-progress]")?.textContent).toBe("0/3");
    fireEvent.click(container.querySelector("[data-ai-cancel]")!);
    expect(onCancel).toHaveBeenCalled();
  });

  it("disables the run button without segments", () => {
    render(<AiDeepPanel {...base} segmentsCount={0} isAIAnalyzing={false} />);
    expect((screen.getByText("Run AI check") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("consent before an AI review", () => {
  function gate(overrides: Partial<AiRunGateInput> = {}) {
    let version = 7;
    const startRun = vi.fn(async () => {});
    const initial: AiRunGateInput = {
      active: true,
      aiConfig: { ...defaultAiConfig(), provider: "openai", baseUrl: "https://api.openai.com/v1", model: "gpt-4o" },
      uiLang: "en",
      documentVersion: () => version,
      segmentsCount: 3,
      isAIAnalyzing: false,
      startRun,
      ...overrides,
    };
    const hook = renderHook((props: AiRunGateInput) => useAiRunGate(props), { initialProps: initial });
    return { hook, startRun, initial, setVersion: (v: number) => (version = v) };
  }

  function confirm(hook: ReturnType<typeof gate>["hook"]) {
    const view = render(<>{hook.result.current.consentDialog}</>);
    fireEvent.click(view.container.querySelector("[data-consent-agree]")!);
    fireEvent.click(view.container.querySelector("[data-consent-confirm]")!);
    view.unmount();
  }

  it("asks once per service, remembers the agreement and starts with the saved list", () => {
    const { hook, startRun } = gate();
    const subset = [segment("2")];
    act(() => hook.result.current.requestAiRun(subset));
    expect(startRun).not.toHaveBeenCalled();
    expect(hook.result.current.consentDialog).not.toBeNull();
    confirm(hook);
    expect(startRun).toHaveBeenCalledWith(subset);
    expect(JSON.parse(localStorage.getItem(AI_CONSENT_STORAGE_KEY)!)).toEqual([JSON.stringify(["openai", "https://api.openai.com/v1", "gpt-4o"])]);
  });

  it("finds a stored agreement again after switching the model away and back", async () => {
    const { hook, startRun, initial } = gate();
    act(() => hook.result.current.requestAiRun());
    confirm(hook);
    await act(async () => {});
    hook.rerender({ ...initial, aiConfig: { ...initial.aiConfig, model: "gpt-4o-mini" } });
    act(() => hook.result.current.requestAiRun());
    expect(hook.result.current.consentDialog).not.toBeNull();
    hook.rerender({ ...initial });
    expect(hook.result.current.consentDialog).toBeNull();
    act(() => hook.result.current.requestAiRun());
    expect(startRun).toHaveBeenCalledTimes(2);
  });

  it("starts nothing when the document changed before the confirmation", () => {
    const { hook, startRun, setVersion } = gate();
    act(() => hook.result.current.requestAiRun());
    setVersion(0);
    confirm(hook);
    expect(startRun).not.toHaveBeenCalled();
    expect(localStorage.getItem(AI_CONSENT_STORAGE_KEY)).toBeNull();
  });

  it("shows the service without an endpoint line for an address that does not parse", () => {
    const { hook } = gate({ aiConfig: { ...defaultAiConfig(), provider: "custom", baseUrl: "not an address", model: "m1" } });
    act(() => hook.result.current.requestAiRun());
    const view = render(<>{hook.result.current.consentDialog}</>);
    expect(view.container.querySelector("[data-consent-platform]")?.textContent).toBe("Custom");
    expect(view.container.querySelector("[data-consent-model]")?.textContent).toBe("m1");
    expect(view.container.querySelector("[data-consent-endpoint]")).toBeNull();
    expect((view.container.querySelector("[data-consent-confirm]") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("the model list", () => {
  it("puts prefix matches first", () => {
    expect(filterModels(["chatgpt-4o-latest", "gpt-4o", "o3"], "gpt-4")).toEqual(["gpt-4o", "chatgpt-4o-latest"]);
  });

  it("offers a custom model for a name no entry equals", () => {
    const onChange = vi.fn();
    const { container } = render(<ModelCombobox uiLang="en" value="gpt-4o" onChange={onChange} models={["gpt-4o", "chatgpt-4o-latest"]} />);
    const input = container.querySelector("[data-model-input]") as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "gpt-4" } });
    const custom = document.querySelector("[data-custom-model-option]")!;
    expect(custom.textContent).toBe("Use custom model: gpt-4");
    fireEvent.keyDown(input, { key: "ArrowDown" });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith("gpt-4o");
  });

  it("discovers a custom endpoint's models and caches them per address", async () => {
    const fetchModels = vi.fn(async (_provider: string, _baseUrl: string, source: string) =>
      source === "custom" ? { status: 200, body: JSON.stringify({ data: [{ id: "local-a" }, { id: "local-b" }] }) } : { status: 500, body: "" },
    );
    const list = await discoverModels({ provider: "custom", baseUrl: "https://llm.example/v1/chat/completions" }, { fetchModels, hasKey: async () => true });
    expect(list).toEqual(["local-a", "local-b"]);
    expect(fetchModels.mock.calls.map((call) => call[2])).toEqual(["custom"]);
    expect(readModelList("custom", "https://LLM.example/v1/chat/completions/")).toEqual(["local-a", "local-b"]);
    expect(readModelList("custom", "https://other.example")).toEqual([]);
    expect(Object.keys(JSON.parse(localStorage.getItem(MODEL_CACHE_STORAGE_KEY)!))).toEqual(["custom@https://llm.example/v1/chat/completions"]);
  });

  it("takes the directory's ids for OpenAI without their prefix", async () => {
    const directory = { data: [{ id: "openai/gpt-9" }, { id: "openai/gpt-9:free" }, { id: "google/gemini-x" }] };
    const list = await discoverModels(
      { provider: "openai", baseUrl: "https://api.openai.com/v1" },
      { fetchModels: async () => ({ status: 200, body: JSON.stringify(directory) }), hasKey: async () => true },
    );
    expect(list.at(-1)).toBe("gpt-9");
    expect(list).not.toContain("gpt-9:free");
  });
});

describe("the settings popover", () => {
  it("remembers each provider's model across a switch and back", () => {
    const openai: AiConfig = { ...defaultAiConfig(), provider: "openai", model: "gpt-4o-mini", baseUrl: "https://api.openai.com/v1" };
    const deepseek = switchProvider(openai, "deepseek");
    expect(deepseek).toMatchObject({ provider: "deepseek", model: "deepseek-v4-flash", baseUrl: "https://api.deepseek.com" });
    expect(switchProvider(deepseek, "openai")).toMatchObject({ model: "gpt-4o-mini", baseUrl: "https://api.openai.com/v1" });
  });

  it("keeps every character of a key typed one keystroke at a time into a provider without slots", async () => {
    const stored: string[] = [];
    const invoke = (async (name: string, args: Record<string, unknown>) => {
      if (name === "set_provider_api_key_slot") stored.push(args.key as string);
      if (name === "has_provider_api_key") return stored.length > 0;
      return name === "has_provider_api_key_slot" ? false : null;
    }) as unknown as Invoke;
    function Page() {
      const [config, setConfig] = useState<AiConfig>({ ...defaultAiConfig(), provider: "custom", model: "m", baseUrl: "https://llm.example.test/v1" });
      return <ModelSettingsPopover config={config} onChange={setConfig} uiLang="en" invoke={invoke} />;
    }
    const view = render(<Page />);
    fireEvent.click(view.container.querySelector("[data-ai-settings-button]")!);
    const field = () => view.container.querySelector("[data-ai-key]") as HTMLInputElement;
    // Each keystroke adds one character to what the field shows at that moment.
    for (const character of "sk-live") {
      await act(async () => {
        fireEvent.change(field(), { target: { value: field().value + character } });
      });
    }
    expect(field().value).toBe("sk-live");
    expect(stored.at(-1)).toBe("sk-live");
  });

  it("keeps what stands above Refresh models in place while a key and an address are typed", async () => {
    const slots: boolean[] = [];
    const invoke = (async (name: string, args: Record<string, unknown>) => {
      if (name === "set_provider_api_key_slot") slots[args.slot as number] = true;
      if (name === "has_provider_api_key") return slots.length > 0;
      return name === "has_provider_api_key_slot" ? Boolean(slots[args.slot as number]) : null;
    }) as unknown as Invoke;
    function Page() {
      const [config, setConfig] = useState<AiConfig>({ ...defaultAiConfig(), provider: "custom", model: "m", baseUrl: "" });
      return <ModelSettingsPopover config={config} onChange={setConfig} uiLang="en" invoke={invoke} />;
    }
    const view = render(<Page />);
    fireEvent.click(view.container.querySelector("[data-ai-settings-button]")!);
    // How many boxes are drawn before the button (what a recognised brand shows inside its
    // reserved line, and the drawing inside a logo, do not count; the key label may turn
    // into a link in its place).
    const above = () => {
      const refresh = view.container.querySelector("[data-ai-refresh-models]")!;
      return [...view.container.querySelectorAll("[data-ai-settings-panel] *")]
        .filter((element) => element.compareDocumentPosition(refresh) & Node.DOCUMENT_POSITION_FOLLOWING)
        .filter((element) => !element.parentElement?.closest("[data-ai-detected], svg"))
        .length;
    };
    const before = above();
    await act(async () => {
      fireEvent.change(view.container.querySelector("[data-ai-base-url]")!, { target: { value: "https://api.deepseek.com/v1" } });
    });
    expect(view.container.querySelector("[data-ai-detected]")?.textContent).toContain("Detected:");
    await act(async () => {
      fireEvent.change(view.container.querySelector("[data-ai-key]")!, { target: { value: "sk-1" } });
    });
    expect(slots).toEqual([true]);
    expect(view.container.querySelector("[data-ai-key-note]")).not.toBeNull();
    expect(above()).toBe(before);
  });

  it.each([
    ["a NUL character", "sk-ab\u0000cd", "API key must not contain line breaks or NUL characters."],
    ["too many characters", "k".repeat(8193), "API key must not be empty or longer than 8192 characters."],
  ])("shows the core's refusal of a key with %s under the field and claims nothing was stored", async (_, refused, message) => {
    // The core's key check as the key commands apply it.
    const stored = new Map<number, string>();
    const invoke = (async (name: string, args: Record<string, unknown>) => {
      if (name === "set_provider_api_key_slot") {
        const key = String(args.key);
        if (/[\u0000\r\n]/.test(key)) throw { code: "invalid_api_key", message: "API key must not contain line breaks or NUL characters." };
        if (key.length > 8192) throw { code: "invalid_api_key", message: "API key must not be empty or longer than 8192 characters." };
        stored.set(args.slot as number, key);
        return null;
      }
      if (name === "has_provider_api_key") return stored.has(0);
      if (name === "has_provider_api_key_slot") return stored.has(args.slot as number);
      return null;
    }) as unknown as Invoke;
    function Page() {
      const [config, setConfig] = useState<AiConfig>({ ...defaultAiConfig(), provider: "openai", model: "gpt-4o", baseUrl: "https://api.openai.com/v1" });
      return <ModelSettingsPopover config={config} onChange={setConfig} uiLang="en" invoke={invoke} />;
    }
    const view = render(<Page />);
    fireEvent.click(view.container.querySelector("[data-ai-settings-button]")!);
    const field = () => view.container.querySelector("[data-ai-key]") as HTMLInputElement;
    const refusal = () => view.container.querySelector("[data-ai-key-error]");
    const testButton = () => view.container.querySelector("[data-ai-test]") as HTMLButtonElement;
    await act(async () => {
      fireEvent.change(field(), { target: { value: refused } });
    });
    expect(stored.size).toBe(0);
    expect(refusal()?.textContent).toBe(message);
    // The field keeps the text to mend; nothing shows a stored key, and there is nothing to test.
    expect(field().value).toBe(refused);
    expect(field().placeholder).not.toContain("•");
    expect(testButton().disabled).toBe(true);
    // A key the core takes clears the refusal.
    await act(async () => {
      fireEvent.change(field(), { target: { value: "sk-good" } });
    });
    expect(stored.get(0)).toBe("sk-good");
    expect(refusal()).toBeNull();
    expect(testButton().disabled).toBe(false);
  });

  it("stores a typed key in the active slot through the core, and deleting the only slot disables the test", async () => {
    const calls: [string, unknown][] = [];
    const stored = new Map<string, boolean>();
    const invoke = (async (name: string, args: Record<string, unknown>) => {
      calls.push([name, args]);
      if (name === "set_provider_api_key_slot") stored.set("openai", true);
      if (name === "delete_provider_api_key") stored.delete("openai");
      if (name === "has_provider_api_key") return stored.get("openai") ?? false;
      if (name === "has_provider_api_key_slot") return false;
      return null;
    }) as unknown as Invoke;
    let config: AiConfig = { ...defaultAiConfig(), provider: "openai", model: "gpt-4o", baseUrl: "https://api.openai.com/v1" };
    const onChange = vi.fn((next: AiConfig) => (config = next));
    const view = render(<ModelSettingsPopover config={config} onChange={onChange} uiLang="en" invoke={invoke} />);
    fireEvent.click(view.container.querySelector("[data-ai-settings-button]")!);
    await act(async () => {
      fireEvent.change(view.container.querySelector("[data-ai-key]")!, { target: { value: "sk-test" } });
    });
    expect(calls).toContainEqual(["set_provider_api_key_slot", { provider: "openai", slot: 0, key: "sk-test", active: true }]);
    view.rerender(<ModelSettingsPopover config={config} onChange={onChange} uiLang="en" invoke={invoke} />);
    await act(async () => {});
    expect((view.container.querySelector("[data-ai-test]") as HTMLButtonElement).disabled).toBe(false);
    expect(JSON.stringify(config)).not.toContain("sk-test");
    await act(async () => {
      fireEvent.click(view.container.querySelector("[data-ai-delete-key]")!);
    });
    view.rerender(<ModelSettingsPopover config={config} onChange={onChange} uiLang="en" invoke={invoke} />);
    await act(async () => {});
    expect(config.providerApiKeyNotes.openai).toBeUndefined();
    expect((view.container.querySelector("[data-ai-test]") as HTMLButtonElement).disabled).toBe(true);
  });
});
