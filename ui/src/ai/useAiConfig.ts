// The check page's AI settings: loaded from local storage and the predecessor's settings
// file, saved to both, and announced to every holder with a page event. Keys found in an
// older record go to the credential store through the core and never stay in the pages.
import { useCallback, useEffect, useRef, useState } from "react";
import { callCommand, type Invoke } from "../bridge";
import {
  AI_CONFIG_STORAGE_KEY,
  AI_PROVIDER_CHANGE_EVENT,
  defaultAiConfig,
  hasKeyMembers,
  normalizeAiConfig,
  takeLegacyKeys,
  type AiConfig,
} from "./config";

type Loose = Record<string, unknown>;

function isObject(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

interface StoredRecord {
  record: AiConfig | null;
  legacy: Loose | null;
}

function readStoredRecord(storage: Storage | undefined, logFailure: boolean): StoredRecord {
  const raw = storage?.getItem(AI_CONFIG_STORAGE_KEY);
  if (!raw) return { record: null, legacy: null };
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!isObject(parsed)) return { record: null, legacy: null };
    return { record: normalizeAiConfig(parsed), legacy: hasKeyMembers(parsed) ? parsed : null };
  } catch (error) {
    if (logFailure) console.error("Failed to load AI config from localStorage", error);
    return { record: null, legacy: null };
  }
}

function overlay(state: AiConfig, record: AiConfig): AiConfig {
  return { ...state, ...record, azureConfig: record.azureConfig ?? state.azureConfig };
}

/** Hands an older record's keys to the credential store as key slots. */
export async function storeLegacyKeys(record: Loose, invoke: Invoke = callCommand): Promise<void> {
  for (const [provider, { keys, active }] of Object.entries(takeLegacyKeys(record))) {
    const activeSlot = Math.min(Math.max(active, 0), Math.max(keys.length - 1, 0));
    for (let slot = 0; slot < keys.length; slot += 1) {
      const key = keys[slot].trim();
      if (key === "") continue;
      await invoke("set_provider_api_key_slot", { provider, slot, key, active: slot === activeSlot }).catch(() => {});
    }
  }
}

export async function loadAiConfig(invoke: Invoke = callCommand, storage: Storage | undefined = globalThis.localStorage): Promise<AiConfig> {
  let state = defaultAiConfig();
  const stored = readStoredRecord(storage, true);
  if (stored.record) state = overlay(state, stored.record);
  if (stored.legacy) {
    await storeLegacyKeys(stored.legacy, invoke);
    try {
      storage?.setItem(AI_CONFIG_STORAGE_KEY, JSON.stringify(stored.record));
    } catch {
      // The next load tries again.
    }
  }
  // The predecessor's web-storage keys, taken over before its file is read; the result
  // and any failure are ignored.
  await invoke("migrate_vantaproof_webview_keys").catch(() => {});
  let file: unknown;
  try {
    file = await invoke("load_vantaproof_ai_config");
  } catch {
    return state;
  }
  if (!isObject(file) || Object.keys(file).length === 0) return state;
  const fromFile = normalizeAiConfig(file);
  const local = stored.record;
  const merged = normalizeAiConfig({
    ...fromFile,
    ...(local ?? {}),
    providerModels: { ...fromFile.providerModels, ...(local?.providerModels ?? {}) },
  });
  await invoke("save_vantaproof_ai_config", { config: merged }).catch(() => {});
  if (!local) await invoke("import_vantaproof_config").catch(() => {});
  return merged;
}

// One load per page load, shared by every holder of the hook.
let sharedLoad: Promise<AiConfig> | null = null;

export function resetSharedAiConfigLoad(): void {
  sharedLoad = null;
}

export function useAiConfig(invoke: Invoke = callCommand) {
  const [aiConfig, setAiConfig] = useState<AiConfig>(() => {
    const stored = readStoredRecord(globalThis.localStorage, false).record;
    return stored ? overlay(defaultAiConfig(), stored) : defaultAiConfig();
  });
  const invokeRef = useRef(invoke);
  invokeRef.current = invoke;

  useEffect(() => {
    let live = true;
    sharedLoad ??= loadAiConfig(invokeRef.current);
    sharedLoad.then((loaded) => live && setAiConfig(loaded)).catch(() => {});
    const onChange = () => {
      const stored = readStoredRecord(globalThis.localStorage, false).record;
      if (stored) setAiConfig((state) => overlay(state, stored));
    };
    window.addEventListener(AI_PROVIDER_CHANGE_EVENT, onChange);
    return () => {
      live = false;
      window.removeEventListener(AI_PROVIDER_CHANGE_EVENT, onChange);
    };
  }, []);

  const saveAiConfig = useCallback((record: AiConfig) => {
    const next = normalizeAiConfig(record);
    setAiConfig(next);
    try {
      globalThis.localStorage?.setItem(AI_CONFIG_STORAGE_KEY, JSON.stringify(next));
    } catch {
      // Storage full or unavailable: the predecessor's file still gets the record.
    }
    window.dispatchEvent(new CustomEvent(AI_PROVIDER_CHANGE_EVENT, { detail: next.provider }));
    void invokeRef.current("save_vantaproof_ai_config", { config: next }).catch(() => {});
  }, []);

  return { aiConfig, saveAiConfig };
}
