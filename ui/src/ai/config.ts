// The AI settings record the pages keep: provider, model, base URL, key-slot notes and the
// active slot per provider, Azure's API version. No key ever lives here: keys go to the
// operating system's credential store through the core. A record read from older
// storage may still carry key members; normalisation takes them out (see takeLegacyKeys).

export type AiProvider = "gemini" | "openai" | "deepseek" | "openrouter" | "custom" | "azure";

export interface AzureConfig {
  apiVersion: string;
}

export interface AiConfig {
  provider: string;
  baseUrl: string;
  model: string;
  providerModels: Record<string, string>;
  providerApiKeyNotes: Record<string, string[]>;
  activeProviderApiKeyIndexes: Record<string, number>;
  azureConfig: AzureConfig;
  /** Members this page does not know are carried along unchanged. */
  [member: string]: unknown;
}

export const AI_CONFIG_STORAGE_KEY = "vantaproof_ai_config";
export const AI_PROVIDER_CHANGE_EVENT = "sorvantide-ai-provider-change";
export const DEFAULT_AZURE_API_VERSION = "2024-02-15-preview";
export const DEFAULT_GEMINI_MODEL = "gemini-3.5-flash";
export const RETIRED_GEMINI_MODELS: readonly string[] = [
  "gemini-3-flash-preview",
  "gemini-1.5-flash",
  "gemini-1.5-pro",
  "gemini-2.0-flash-exp",
];
/** The members of older records that held keys; they never stay in the record. */
export const KEY_MEMBERS = ["apiKey", "providerApiKeys", "providerApiKeyLists"] as const;

export function defaultAiConfig(): AiConfig {
  return {
    provider: "gemini",
    baseUrl: "",
    model: DEFAULT_GEMINI_MODEL,
    providerModels: { gemini: DEFAULT_GEMINI_MODEL },
    providerApiKeyNotes: {},
    activeProviderApiKeyIndexes: {},
    azureConfig: { apiVersion: DEFAULT_AZURE_API_VERSION },
  };
}

type Loose = Record<string, unknown>;

function isObject(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function isRetired(model: string): boolean {
  return RETIRED_GEMINI_MODELS.includes(model);
}

/** Keys of an older record, per provider: every slot's key (empty texts for empty slots). */
export type LegacyKeys = Record<string, { keys: string[]; active: number }>;

/**
 * The key slots an older record describes: a provider's list when it has one, else one
 * slot for its single key (the top-level `apiKey` counts for the record's own provider).
 */
export function takeLegacyKeys(record: Loose): LegacyKeys {
  const result: LegacyKeys = {};
  const lists = isObject(record.providerApiKeyLists) ? record.providerApiKeyLists : {};
  const singles = isObject(record.providerApiKeys) ? record.providerApiKeys : {};
  const indexes = isObject(record.activeProviderApiKeyIndexes) ? record.activeProviderApiKeyIndexes : {};
  const activeOf = (provider: string) => {
    const index = indexes[provider];
    return typeof index === "number" && Number.isInteger(index) && index >= 0 ? index : 0;
  };
  for (const [provider, list] of Object.entries(lists)) {
    if (!Array.isArray(list)) continue;
    const keys = list.filter((entry): entry is string => typeof entry === "string");
    result[provider] = { keys, active: activeOf(provider) };
  }
  for (const [provider, key] of Object.entries(singles)) {
    if (result[provider] || typeof key !== "string") continue;
    result[provider] = { keys: [key], active: 0 };
  }
  const provider = text(record.provider) || "gemini";
  const apiKey = text(record.apiKey);
  if (!result[provider] && apiKey.trim() !== "") result[provider] = { keys: [apiKey], active: 0 };
  return result;
}

export function hasKeyMembers(record: unknown): boolean {
  return isObject(record) && KEY_MEMBERS.some((member) => member in record);
}

/**
 * The record in its canonical form (defaults filled, retired models replaced, slots
 * aligned, key members dropped). A value that is not an object is returned unchanged.
 */
export function normalizeAiConfig<T>(record: T): T extends Loose ? AiConfig : T;
export function normalizeAiConfig(record: unknown): unknown {
  if (!isObject(record)) return record;
  const next: Loose = { ...record };

  const wasMimo = next.provider === "mimo";
  if (wasMimo) {
    next.provider = "gemini";
    next.baseUrl = "";
  }
  if (typeof next.provider !== "string" || next.provider === "") next.provider = "gemini";
  const provider = next.provider as string;
  if (typeof next.baseUrl !== "string") next.baseUrl = "";

  const models: Record<string, string> = {};
  if (isObject(next.providerModels)) {
    for (const [key, value] of Object.entries(next.providerModels)) if (typeof value === "string") models[key] = value;
  }

  const notes: Record<string, string[]> = {};
  if (isObject(next.providerApiKeyNotes)) {
    for (const [key, list] of Object.entries(next.providerApiKeyNotes)) {
      if (Array.isArray(list)) notes[key] = list.map((note) => (typeof note === "string" ? note : ""));
    }
  }
  if (hasKeyMembers(next)) {
    for (const [key, { keys }] of Object.entries(takeLegacyKeys(next))) {
      const existing = notes[key] ?? [];
      notes[key] = keys.map((_, index) => existing[index] ?? "");
    }
    for (const member of KEY_MEMBERS) delete next[member];
  }

  const indexes: Record<string, number> = {};
  if (isObject(next.activeProviderApiKeyIndexes)) {
    for (const [key, value] of Object.entries(next.activeProviderApiKeyIndexes)) {
      if (typeof value === "number" && Number.isFinite(value)) indexes[key] = value;
    }
  }
  for (const [key, list] of Object.entries(notes)) {
    if (list.length === 0) continue;
    const index = Math.trunc(indexes[key] ?? 0);
    indexes[key] = Math.min(Math.max(index, 0), list.length - 1);
  }

  const model = text(next.model);
  let chosen: string;
  if (provider === "azure") {
    chosen = model || models.azure || "";
  } else if (provider === "gemini") {
    const remembered = models.gemini ?? "";
    chosen =
      wasMimo || model === "" || isRetired(model)
        ? remembered !== "" && !isRetired(remembered)
          ? remembered
          : DEFAULT_GEMINI_MODEL
        : model;
  } else {
    chosen = model || models[provider] || "";
  }
  next.model = chosen;
  models[provider] = chosen;

  const azure = isObject(next.azureConfig) ? next.azureConfig : {};
  next.azureConfig = { apiVersion: text(azure.apiVersion) || DEFAULT_AZURE_API_VERSION };
  next.providerModels = models;
  next.providerApiKeyNotes = notes;
  next.activeProviderApiKeyIndexes = indexes;
  return next;
}

/** The number of key slots of a provider and its active slot (-1 without slots). */
export function keySlots(config: AiConfig, provider = config.provider): { notes: string[]; active: number } {
  const notes = config.providerApiKeyNotes[provider] ?? [];
  if (notes.length === 0) return { notes, active: -1 };
  const active = config.activeProviderApiKeyIndexes[provider] ?? 0;
  return { notes, active: Math.min(Math.max(active, 0), notes.length - 1) };
}
