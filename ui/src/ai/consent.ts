// Consent per AI service: a provider, its address and the model. An agreement holds for
// that combination only and is remembered in local storage.
import { providerLabel } from "./branding";
import type { AiConfig } from "./config";

export const AI_CONSENT_STORAGE_KEY = "sorvantide-ai-data-consent-v1";
const GEMINI_ORIGIN = "https://generativelanguage.googleapis.com";

export interface AiConsentService {
  provider: string;
  endpoint: string;
  model: string;
  key: string;
  label: string;
}

function endpointOf(config: Pick<AiConfig, "provider" | "baseUrl">): string {
  if (config.provider === "gemini") return GEMINI_ORIGIN;
  try {
    const url = new URL((config.baseUrl ?? "").trim());
    return `${url.origin}${url.pathname.replace(/\/+$/, "")}`;
  } catch {
    return "";
  }
}

export function deriveConsentService(config: Pick<AiConfig, "provider" | "baseUrl" | "model">): AiConsentService {
  const endpoint = endpointOf(config);
  const model = (config.model ?? "").trim();
  return {
    provider: config.provider,
    endpoint,
    model,
    key: JSON.stringify([config.provider, endpoint, model]),
    label: providerLabel(config.provider, config.baseUrl),
  };
}

function readStored(storage: Storage | undefined): string[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(AI_CONSENT_STORAGE_KEY) ?? "null");
    return Array.isArray(parsed) ? parsed.filter((entry): entry is string => typeof entry === "string") : [];
  } catch {
    return [];
  }
}

export function hasStoredConsent(key: string, storage: Storage | undefined = globalThis.localStorage): boolean {
  return readStored(storage).includes(key);
}

export function storeConsent(key: string, storage: Storage | undefined = globalThis.localStorage): void {
  try {
    const keys = readStored(storage);
    if (!keys.includes(key)) keys.push(key);
    storage?.setItem(AI_CONSENT_STORAGE_KEY, JSON.stringify(keys));
  } catch {
    // A failed write costs only a second question on the next start.
  }
}
