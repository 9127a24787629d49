// The model catalogue: per-provider defaults and built-in lists, the cache of lists
// fetched from providers, and discovery through the core's forwarding (which adds keys).
import { forwardAiRequest, hasProviderKey, type ModelsSource } from "./coreCalls";
import { DEFAULT_AZURE_API_VERSION } from "./config";

export const MODEL_CACHE_STORAGE_KEY = "sorvantide-ai-cached-models";
export const OPENAI_BASE_URL = "https://api.openai.com/v1";
export const DEEPSEEK_BASE_URL = "https://api.deepseek.com";
export const OPENROUTER_BASE_URL = "https://openrouter.ai/api/v1";

export const PROVIDER_DEFAULTS: Readonly<Record<string, { baseUrl: string; model: string }>> = {
  gemini: { baseUrl: "", model: "gemini-3.5-flash" },
  openai: { baseUrl: OPENAI_BASE_URL, model: "gpt-4o" },
  deepseek: { baseUrl: DEEPSEEK_BASE_URL, model: "deepseek-v4-flash" },
  openrouter: { baseUrl: OPENROUTER_BASE_URL, model: "anthropic/claude-3.7-sonnet" },
  azure: { baseUrl: "", model: "" },
  custom: { baseUrl: "", model: "" },
};
export { DEFAULT_AZURE_API_VERSION };

export const BUILT_IN_MODELS: Readonly<Record<string, readonly string[]>> = {
  openrouter: [
    "anthropic/claude-3.7-sonnet", "deepseek/deepseek-r1", "deepseek/deepseek-chat", "openai/gpt-4o", "google/gemini-2.5-flash",
    "openai/gpt-6-astra", "openai/gpt-6-astra-pro", "openai/gpt-5.6-sol", "openai/gpt-5.6-terra", "openai/gpt-5.6-luna",
    "openai/gpt-chat-latest", "openai/o4-mini", "openai/o3", "openai/o3-mini", "anthropic/claude-sonnet-5", "anthropic/claude-opus-5",
    "anthropic/claude-3.5-sonnet", "deepseek/deepseek-v4-pro", "deepseek/deepseek-v4-flash", "google/gemini-3.8-flash",
    "google/gemini-3.5-flash", "google/gemini-2.5-pro", "meta-llama/llama-3.3-70b-instruct", "qwen/qwen-2.5-72b-instruct",
    "mistralai/mistral-large-2411",
  ],
  openai: [
    "gpt-4o", "gpt-4o-mini", "o3-mini", "chatgpt-4o-latest", "gpt-6-astra", "gpt-6-astra-pro", "gpt-5.6-sol", "gpt-5.6-terra",
    "gpt-5.6-luna", "gpt-chat-latest", "gpt-5.5", "gpt-5.4", "gpt-5.4-mini", "o4-mini", "o3-pro", "o3", "o1-pro", "o1",
    "gpt-4.5-preview", "gpt-4-turbo", "gpt-3.5-turbo",
  ],
  gemini: [
    "gemini-2.5-flash", "gemini-2.5-pro", "gemini-3.5-flash", "gemini-2.0-flash", "gemini-1.5-pro", "gemini-3.8-flash",
    "gemini-3.7-flash", "gemini-3.6-flash", "gemini-3.5-flash-lite", "gemini-3.1-pro-preview", "gemini-2.0-flash-lite",
    "gemini-1.5-flash",
  ],
  deepseek: ["deepseek-chat", "deepseek-reasoner", "deepseek-v4-flash", "deepseek-v4-pro", "deepseek-v3.2", "deepseek-chat-v3.1", "deepseek-r1"],
  azure: ["gpt-4o", "gpt-4o-mini", "o3-mini", "gpt-4", "gpt-4-turbo", "gpt-35-turbo"],
  custom: [],
};

export function modelCacheKey(provider: string, baseUrl: string): string {
  const url = (baseUrl ?? "").trim().replace(/\/+$/, "").toLowerCase();
  return url === "" ? provider.toLowerCase() : `${provider.toLowerCase()}@${url}`;
}

function builtIn(provider: string): string[] {
  return [...(BUILT_IN_MODELS[provider] ?? [])];
}

export function readModelList(provider: string, baseUrl: string, storage: Storage | undefined = globalThis.localStorage): string[] {
  try {
    const cache: unknown = JSON.parse(storage?.getItem(MODEL_CACHE_STORAGE_KEY) ?? "{}");
    const list = cache && typeof cache === "object" ? (cache as Record<string, unknown>)[modelCacheKey(provider, baseUrl)] : undefined;
    if (Array.isArray(list) && list.length > 0) return list.filter((entry): entry is string => typeof entry === "string");
  } catch (error) {
    console.warn("Failed to read cached AI models:", error);
  }
  return builtIn(provider);
}

export function storeModelList(provider: string, list: string[], baseUrl: string, storage: Storage | undefined = globalThis.localStorage): void {
  try {
    let cache: Record<string, unknown> = {};
    try {
      const parsed: unknown = JSON.parse(storage?.getItem(MODEL_CACHE_STORAGE_KEY) ?? "{}");
      if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) cache = parsed as Record<string, unknown>;
    } catch {
      // A damaged cache is replaced.
    }
    cache[modelCacheKey(provider, baseUrl)] = list;
    storage?.setItem(MODEL_CACHE_STORAGE_KEY, JSON.stringify(cache));
  } catch (error) {
    console.warn("Failed to save cached AI models:", error);
  }
}

type Fetcher = (source: ModelsSource, signal: AbortSignal) => Promise<unknown>;

export interface DiscoveryDependencies {
  fetchModels: (provider: string, baseUrl: string, source: ModelsSource, signal: AbortSignal) => Promise<{ status: number; body: string }>;
  hasKey: (provider: string) => Promise<boolean>;
  storage?: Storage;
  timeoutMs?: number;
}

const defaultDiscovery: DiscoveryDependencies = {
  fetchModels: (provider, baseUrl, modelsSource, signal) =>
    forwardAiRequest({ provider, model: "", baseUrl, kind: "models", modelsSource }, signal),
  hasKey: (provider) => hasProviderKey(provider),
};

function isOfficial(baseUrl: string): boolean {
  const url = baseUrl.trim().replace(/\/+$/, "").toLowerCase();
  return url.startsWith("https://api.openai.com") || url.startsWith("https://openrouter.ai");
}

function ids(value: unknown, member: "data" | "models", field: "id" | "name"): string[] {
  const list = (value as Record<string, unknown> | null)?.[member];
  if (!Array.isArray(list)) return [];
  return list.map((entry) => (entry as Record<string, unknown>)?.[field]).filter((id): id is string => typeof id === "string" && id !== "");
}

const DIRECTORY_PREFIX: Readonly<Record<string, string>> = { openai: "openai/", gemini: "google/", deepseek: "deepseek/" };

/** Asks the provider (and the public directory) for models; falls back to the known list. */
export async function discoverModels({ provider, baseUrl }: { provider: string; baseUrl: string }, deps: DiscoveryDependencies = defaultDiscovery): Promise<string[]> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new DOMException("Model discovery timed out", "TimeoutError")), deps.timeoutMs ?? 12_000);
  const fetchJson: Fetcher = async (source, signal) => {
    const answer = await deps.fetchModels(provider, baseUrl, source, signal);
    if (answer.status < 200 || answer.status >= 300) throw new Error(`HTTP ${answer.status}`);
    return JSON.parse(answer.body);
  };
  let found: string[] = [];
  try {
    const hasKey = await deps.hasKey(provider).catch(() => false);
    if (found.length === 0 && baseUrl.trim() !== "" && !isOfficial(baseUrl) && provider !== "gemini" && hasKey) {
      try {
        found = ids(await fetchJson("custom", controller.signal), "data", "id");
      } catch (error) {
        console.warn("Direct custom endpoint /models fetch failed, falling back:", error);
      }
    }
    if (found.length === 0 && provider === "gemini" && hasKey) {
      try {
        const value = (await fetchJson("gemini", controller.signal)) as { models?: unknown };
        const models = Array.isArray(value?.models) ? value.models : [];
        found = models
          .filter((model) => Array.isArray(model?.supportedGenerationMethods) && model.supportedGenerationMethods.includes("generateContent"))
          .map((model) => (typeof model?.name === "string" ? model.name.replace(/^models\//, "") : ""))
          .filter((name) => name !== "");
      } catch (error) {
        console.warn("Gemini direct models fetch failed:", error);
      }
    }
    if (found.length === 0 && (provider === "openrouter" || provider in DIRECTORY_PREFIX)) {
      try {
        const all = ids(await fetchJson("openrouter", controller.signal), "data", "id").filter((id) => !id.includes(":batch") && !id.includes(":free"));
        const prefix = DIRECTORY_PREFIX[provider];
        found = provider === "openrouter" ? all : all.filter((id) => id.startsWith(prefix)).map((id) => id.slice(prefix.length));
      } catch (error) {
        console.warn("OpenRouter directory fetch failed:", error);
      }
    }
  } finally {
    clearTimeout(timer);
  }
  const result = [...new Set([...builtIn(provider), ...found])];
  if (result.length > 0) {
    storeModelList(provider, result, baseUrl, deps.storage);
    return result;
  }
  return readModelList(provider, baseUrl, deps.storage);
}
