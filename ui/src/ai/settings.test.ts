import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Invoke } from "../bridge";
import { apiKeyPage, providerLabel, resolveBrand } from "./branding";
import { AI_CONFIG_STORAGE_KEY, normalizeAiConfig } from "./config";
import { AI_CONSENT_STORAGE_KEY, deriveConsentService, hasStoredConsent, storeConsent } from "./consent";
import { loadAiConfig } from "./useAiConfig";

describe("normalising the AI settings record", () => {
  const rows: { name: string; record: Record<string, unknown>; expected: Record<string, unknown> }[] = [
    { name: "mimo becomes Gemini", record: { provider: "mimo", baseUrl: "https://x", model: "m" }, expected: { provider: "gemini", baseUrl: "", model: "gemini-3.5-flash" } },
    {
      name: "retired Gemini model with a usable remembered one",
      record: { provider: "gemini", model: "gemini-1.5-pro", providerModels: { gemini: "gemini-2.5-pro" } },
      expected: { model: "gemini-2.5-pro", providerModels: { gemini: "gemini-2.5-pro" } },
    },
    {
      name: "retired Gemini model without a usable remembered one",
      record: { provider: "gemini", model: "gemini-1.5-pro", providerModels: { gemini: "gemini-1.5-flash" } },
      expected: { model: "gemini-3.5-flash" },
    },
    { name: "missing provider", record: {}, expected: { provider: "gemini", model: "gemini-3.5-flash" } },
    { name: "other provider takes its remembered model", record: { provider: "openai", model: "", providerModels: { openai: "gpt-4o-mini", x: 3 } }, expected: { model: "gpt-4o-mini", providerModels: { openai: "gpt-4o-mini" } } },
    {
      name: "active index clamped high and low",
      record: { provider: "openai", providerApiKeyNotes: { openai: ["a", 5], deepseek: ["x"] }, activeProviderApiKeyIndexes: { openai: 5, deepseek: -1, gemini: 7 } },
      expected: { providerApiKeyNotes: { openai: ["a", ""], deepseek: ["x"] }, activeProviderApiKeyIndexes: { openai: 1, deepseek: 0, gemini: 7 } },
    },
    { name: "azure config keeps only its version", record: { azureConfig: { apiVersion: "", batchSize: 3 } }, expected: { azureConfig: { apiVersion: "2024-02-15-preview" } } },
    {
      name: "key members become slots and leave the record",
      record: {
        provider: "deepseek",
        apiKey: "sk-top",
        providerApiKeys: { openai: "sk-one" },
        providerApiKeyLists: { gemini: ["g1", 7, "g2"] },
        providerApiKeyNotes: { gemini: ["work"] },
      },
      expected: { providerApiKeyNotes: { gemini: ["work", ""], openai: [""], deepseek: [""] } },
    },
  ];
  for (const row of rows) {
    it(row.name, () => {
      const normalized = normalizeAiConfig(row.record);
      expect(normalized).toMatchObject(row.expected);
      for (const member of ["apiKey", "providerApiKeys", "providerApiKeyLists"]) expect(normalized).not.toHaveProperty(member);
    });
  }

  it("returns a value that is not an object unchanged", () => {
    expect(normalizeAiConfig("text")).toBe("text");
    expect(normalizeAiConfig(null)).toBeNull();
  });
});

describe("brands", () => {
  const rows: [string, string, string][] = [
    ["custom", "https://api.deepseek.example.com/v1", "deepseek"],
    ["custom", "https://llm.internal.example/v1", "custom"],
    ["custom", "https://myres.openai.azure.com/openai", "azure"],
    ["custom", "https://notopenrouter.ai/api", "custom"],
    ["custom", "https://example.com/qwen-7b/", "qwen"],
    ["custom", "https://x.example/v1/models/grok", "xai"],
    ["OpenAI", "", "openai"],
    ["gemini", "https://anything", "gemini"],
  ];
  for (const [provider, url, brand] of rows) {
    it(`${provider} ${url || "(no url)"} -> ${brand}`, () => expect(resolveBrand(provider, url)).toBe(brand));
  }
  it("labels and key pages", () => {
    expect(providerLabel("custom", "https://llm.internal.example")).toBe("Custom");
    expect(apiKeyPage("custom", "api.groq.com/v1")).toBe("https://console.groq.com/keys");
    expect(apiKeyPage("custom", "https://llm.internal.example:8443/v1")).toBe("https://llm.internal.example:8443");
    expect(apiKeyPage("custom", "")).toBeNull();
  });
});

describe("consent per service", () => {
  beforeEach(() => localStorage.clear());

  it("derives one key per provider, address and model", () => {
    const a = deriveConsentService({ provider: "openai", baseUrl: "https://api.openai.com/v1/", model: " gpt-4o " });
    const b = deriveConsentService({ provider: "openai", baseUrl: "https://api.openai.com/v1", model: "gpt-4o" });
    expect(a.key).toBe(b.key);
    expect(a.key).toBe(JSON.stringify(["openai", "https://api.openai.com/v1", "gpt-4o"]));
    expect(deriveConsentService({ provider: "custom", baseUrl: "not a url", model: "m" }).endpoint).toBe("");
    expect(deriveConsentService({ provider: "gemini", baseUrl: "https://ignored", model: "gemini-x" }).endpoint).toBe("https://generativelanguage.googleapis.com");
  });

  it("remembers agreed keys without repeats and reads damaged storage as none", () => {
    storeConsent("k1");
    storeConsent("k2");
    storeConsent("k1");
    expect(JSON.parse(localStorage.getItem(AI_CONSENT_STORAGE_KEY)!)).toEqual(["k1", "k2"]);
    expect(hasStoredConsent("k2")).toBe(true);
    localStorage.setItem(AI_CONSENT_STORAGE_KEY, "{broken");
    expect(hasStoredConsent("k2")).toBe(false);
    storeConsent("k3");
    expect(JSON.parse(localStorage.getItem(AI_CONSENT_STORAGE_KEY)!)).toEqual(["k3"]);
  });
});

describe("loading the settings", () => {
  beforeEach(() => localStorage.clear());

  function fakeCore(file: unknown) {
    const calls: [string, unknown][] = [];
    const invoke = vi.fn(async (name: string, args?: unknown) => {
      calls.push([name, args]);
      if (name === "load_vantaproof_ai_config") return file;
      return null;
    }) as unknown as Invoke;
    return { invoke, calls };
  }

  it("moves keys of a stored record to the credential store and writes the record back without them", async () => {
    localStorage.setItem(
      AI_CONFIG_STORAGE_KEY,
      JSON.stringify({ provider: "openai", model: "gpt-4o", providerApiKeyLists: { openai: ["k0", "k1"] }, activeProviderApiKeyIndexes: { openai: 1 } }),
    );
    const { invoke, calls } = fakeCore({});
    const loaded = await loadAiConfig(invoke, localStorage);
    expect(calls.filter(([name]) => name === "set_provider_api_key_slot").map(([, args]) => args)).toEqual([
      { provider: "openai", slot: 0, key: "k0", active: false },
      { provider: "openai", slot: 1, key: "k1", active: true },
    ]);
    expect(localStorage.getItem(AI_CONFIG_STORAGE_KEY)).not.toContain("k0");
    expect(loaded.providerApiKeyNotes.openai).toEqual(["", ""]);
  });

  it("takes over the predecessor's file on a first start and imports its key", async () => {
    const { invoke, calls } = fakeCore({ provider: "deepseek", model: "deepseek-chat", baseUrl: "https://api.deepseek.com" });
    const loaded = await loadAiConfig(invoke, localStorage);
    expect(loaded).toMatchObject({ provider: "deepseek", model: "deepseek-chat", baseUrl: "https://api.deepseek.com" });
    expect(calls.map(([name]) => name)).toEqual([
      "migrate_vantaproof_webview_keys",
      "load_vantaproof_ai_config",
      "save_vantaproof_ai_config",
      "import_vantaproof_config",
    ]);
  });
});
