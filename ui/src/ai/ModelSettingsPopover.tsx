// The header's AI settings: provider, base URL (Azure: endpoint and API version), the
// provider's key slots, the model and a connection test. Every change saves at once.
// Keys typed here go straight to the credential store through the core; the page keeps
// none (the field's text lives only in this component while it is shown).
import { useCallback, useEffect, useRef, useState } from "react";
import { Eye, EyeOff, Loader2, PlugZap, Plus, Trash2, X } from "lucide-react";
import { callCommand, type Invoke } from "../bridge";
import { checkPageTexts, formatLocalizedText, isUiLanguage, localizeText } from "../i18n";
import { openExternalUrl } from "../shell/openExternalUrl";
import { apiKeyPage, BRAND_LABELS, detectBrand, PROVIDER_PICKER, providerLabel, resolveBrand } from "./branding";
import { DEFAULT_AZURE_API_VERSION, keySlots, type AiConfig } from "./config";
import { callAi, toAiError } from "./coreCalls";
import { ModelCombobox } from "./ModelCombobox";
import { discoverModels, PROVIDER_DEFAULTS, readModelList } from "./models";
import { ProviderLogo } from "./ProviderLogo";

export interface ModelSettingsPopoverProps {
  config: AiConfig;
  onChange: (record: AiConfig) => void;
  uiLang: string;
  mode?: "check";
  invoke?: Invoke;
}

const TEST_TEXTS: Record<string, [string, string, string, string]> = {
  zh: ["测试连接", "测试中", "连接成功", "测试失败"],
  en: ["Test connection", "Testing", "Connected", "Test failed"],
  de: ["Verbindung testen", "Wird getestet", "Verbunden", "Test fehlgeschlagen"],
  ja: ["接続テスト", "テスト中", "接続成功", "テスト失敗"],
  ko: ["연결 테스트", "테스트 중", "연결됨", "테스트 실패"],
  fr: ["Tester la connexion", "Test en cours", "Connecté", "Échec du test"],
  es: ["Probar conexión", "Probando", "Conectado", "Error de conexión"],
};

/** Saves the record to the predecessor's file, then times one short prompt. */
export async function testAiConnection(record: AiConfig, invoke: Invoke = callCommand): Promise<{ latencyMs: number }> {
  try {
    await invoke("save_vantaproof_ai_config", { config: record });
  } catch (reason) {
    throw toAiError(reason);
  }
  const started = performance.now();
  await callAi(
    "Reply with OK only.",
    {
      provider: record.provider,
      model: record.model,
      baseURL: record.baseUrl,
      apiVersion: record.provider === "azure" ? record.azureConfig?.apiVersion : undefined,
    },
    false,
    invoke,
  );
  return { latencyMs: Math.round(performance.now() - started) };
}

/** Switches provider: the current model is remembered, the next one's restored or defaulted. */
export function switchProvider(config: AiConfig, next: string): AiConfig {
  const models = { ...config.providerModels, [config.provider]: config.model };
  const defaults = PROVIDER_DEFAULTS[next] ?? { baseUrl: "", model: "" };
  const record: AiConfig = { ...config, provider: next, providerModels: models, model: models[next] || defaults.model, baseUrl: defaults.baseUrl };
  if (next === "azure") record.azureConfig = { ...config.azureConfig, apiVersion: DEFAULT_AZURE_API_VERSION };
  return record;
}

type TestState = { kind: "idle" } | { kind: "testing" } | { kind: "ok"; latencyMs: number } | { kind: "failed"; message: string };
type RefreshState = "idle" | "loading" | "done" | "failed";

export function ModelSettingsPopover({ config, onChange, uiLang, invoke = callCommand }: ModelSettingsPopoverProps) {
  const lang = isUiLanguage(uiLang) ? uiLang : "en";
  const texts = checkPageTexts[lang];
  const say = (zh: string, en: string) => localizeText(uiLang, zh, en);
  const [open, setOpen] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const provider = config.provider;
  const brand = resolveBrand(provider, config.baseUrl);
  const label = providerLabel(provider, config.baseUrl);
  const { notes, active } = keySlots(config);
  const [slotHasKey, setSlotHasKey] = useState<boolean[]>([]);
  // Without slots a key may still come from the provider's environment variable.
  const [providerHasKey, setProviderHasKey] = useState(false);
  const [keyText, setKeyText] = useState("");
  const [showKey, setShowKey] = useState(false);
  const [models, setModels] = useState<string[]>(() => readModelList(provider, config.baseUrl));
  const [refresh, setRefresh] = useState<{ state: RefreshState; count: number }>({ state: "idle", count: 0 });
  const [test, setTest] = useState<TestState>({ kind: "idle" });
  // The core's refusal of the key last typed (the field keeps the text so it can be mended).
  const [keyError, setKeyError] = useState<string | null>(null);
  const keyWrites = useRef(0);
  const configRef = useRef(config);
  configRef.current = config;

  // Outside presses close the panel, except inside the model list's floating layer.
  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Element;
      if (panel.current?.contains(target) || button.current?.contains(target)) return;
      if (target.closest?.("[data-sorvantide-combobox]")) return;
      setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  // Which slots hold a key: asked of the core whenever the slots or the provider change.
  const slotCount = notes.length;
  const reloadSlots = useCallback(async () => {
    const current = configRef.current;
    const { notes: currentNotes, active: currentActive } = keySlots(current);
    const flags = await Promise.all(
      currentNotes.map((_, slot) =>
        (slot === currentActive
          ? invoke("has_provider_api_key", { provider: current.provider })
          : invoke("has_provider_api_key_slot", { provider: current.provider, slot })
        ).catch(() => false),
      ),
    );
    setSlotHasKey(flags);
    setProviderHasKey(
      currentNotes.length > 0 ? flags[currentActive] === true : await invoke("has_provider_api_key", { provider: current.provider }).catch(() => false),
    );
  }, [invoke]);
  useEffect(() => {
    if (open) void reloadSlots();
  }, [open, provider, slotCount, active, reloadSlots]);

  useEffect(() => {
    setModels(readModelList(provider, config.baseUrl));
  }, [provider, config.baseUrl]);
  useEffect(() => {
    setTest({ kind: "idle" });
  }, [provider, config.baseUrl, config.model, active]);
  // The key field empties when another provider or slot is shown; not when the first
  // keystroke made the provider's first slot, or the rest of the key would go into it
  // without the characters typed so far.
  const slotMadeByTyping = useRef(false);
  useEffect(() => {
    if (slotMadeByTyping.current) {
      slotMadeByTyping.current = false;
      return;
    }
    setKeyText("");
    setShowKey(false);
    setKeyError(null);
  }, [provider, active]);

  const save = (record: AiConfig) => onChange(record);
  const activeHasKey = active >= 0 ? slotHasKey[active] === true : providerHasKey;

  const setNotes = (nextNotes: string[], nextActive: number): AiConfig => {
    const record = {
      ...config,
      providerApiKeyNotes: { ...config.providerApiKeyNotes, [provider]: nextNotes },
      activeProviderApiKeyIndexes: { ...config.activeProviderApiKeyIndexes, [provider]: nextActive },
    };
    if (nextNotes.length === 0) {
      delete record.providerApiKeyNotes[provider];
      delete record.activeProviderApiKeyIndexes[provider];
    }
    return record;
  };

  const addSlot = async () => {
    const nextNotes = [...notes, ""];
    const slot = nextNotes.length - 1;
    save(setNotes(nextNotes, slot));
    await invoke("activate_provider_api_key_slot", { provider, slot }).catch(() => false);
    void reloadSlots();
  };

  const deleteSlot = async () => {
    if (active < 0) return;
    await invoke("delete_provider_api_key_slot", { provider, slot: active, slotCount: notes.length }).catch(() => {});
    const nextNotes = notes.filter((_, index) => index !== active);
    const nextActive = nextNotes.length === 0 ? 0 : Math.min(active, nextNotes.length - 1);
    if (nextNotes.length === 0) await invoke("delete_provider_api_key", { provider }).catch(() => {});
    else await invoke("activate_provider_api_key_slot", { provider, slot: nextActive }).catch(() => false);
    save(setNotes(nextNotes, nextActive));
    void reloadSlots();
  };

  const chooseSlot = async (slot: number) => {
    save(setNotes(notes, slot));
    await invoke("activate_provider_api_key_slot", { provider, slot }).catch(() => false);
    void reloadSlots();
  };

  const typeKey = async (text: string) => {
    setKeyText(text);
    setTest({ kind: "idle" });
    // Keystrokes answer in any order; only the last one's answer is shown.
    const write = ++keyWrites.current;
    let slots = notes;
    let slot = active;
    if (slot < 0) {
      // Typing without a slot makes the first one.
      slots = [""];
      slot = 0;
      slotMadeByTyping.current = true;
      save(setNotes(slots, 0));
    }
    if (text.trim() === "") {
      // Erasing one slot alone: a slot count just past it moves no other slot.
      await invoke("delete_provider_api_key_slot", { provider, slot, slotCount: slot + 1 }).catch(() => {});
      await invoke("delete_provider_api_key", { provider }).catch(() => {});
      if (write === keyWrites.current) setKeyError(null);
    } else {
      const refusal = await invoke("set_provider_api_key_slot", { provider, slot, key: text, active: true }).then(
        () => null,
        (reason) => toAiError(reason).message.slice(0, 240),
      );
      if (write === keyWrites.current) setKeyError(refusal);
    }
    void reloadSlots();
  };

  const refreshModels = async () => {
    setRefresh({ state: "loading", count: 0 });
    const list = await discoverModels({ provider, baseUrl: config.baseUrl }).catch(() => [] as string[]);
    if (list.length === 0) {
      setRefresh({ state: "failed", count: 0 });
    } else {
      setModels(list);
      setRefresh({ state: "done", count: list.length });
      if (!configRef.current.model) save({ ...configRef.current, model: list[0], providerModels: { ...configRef.current.providerModels, [provider]: list[0] } });
    }
    setTimeout(() => setRefresh((state) => (state.state === "loading" ? state : { state: "idle", count: 0 })), 3000);
  };

  const runTest = async () => {
    setTest({ kind: "testing" });
    const record = { ...config, batchSize: 5, azureConfig: { ...config.azureConfig, batchSize: 5 } } as AiConfig;
    try {
      const { latencyMs } = await testAiConnection(record, invoke);
      setTest({ kind: "ok", latencyMs });
    } catch (error) {
      setTest({ kind: "failed", message: toAiError(error).message.slice(0, 240) });
    }
  };

  const [testLabel, testingLabel, okLabel, failedLabel] = TEST_TEXTS[lang];
  const keyPage = apiKeyPage(provider, config.baseUrl);
  const detected = provider === "custom" ? detectBrand(config.baseUrl) : null;

  return (
    <div className="relative">
      <button
        ref={button}
        type="button"
        title={texts.modelSettings}
        className="flex h-8 items-center gap-1.5 rounded-md border border-black/20 px-2 text-[11px] font-semibold"
        onClick={() => setOpen((o) => !o)}
        data-ai-settings-button
      >
        <ProviderLogo brand={brand} />
        <span className="max-w-[120px] truncate">{label}</span>
      </button>
      {open && (
        <div
          ref={panel}
          role="dialog"
          aria-label={texts.modelSettings}
          className="absolute right-0 top-10 z-50 flex w-[380px] flex-col gap-3 rounded-xl border border-black/10 bg-white p-4 text-xs text-[#141414] shadow-xl"
          data-ai-settings-panel
        >
          <div className="flex items-center justify-between gap-2">
            <h2 className="text-sm font-semibold">{texts.modelSettings}</h2>
            <div className="flex items-center gap-1">
              <button
                type="button"
                disabled={test.kind === "testing" || !activeHasKey}
                className="flex items-center gap-1 rounded-md border border-black/20 px-2 py-1 disabled:opacity-40"
                onClick={() => void runTest()}
                data-ai-test
              >
                {test.kind === "testing" ? <Loader2 size={12} className="animate-spin text-blue-600" aria-hidden /> : <PlugZap size={12} className="text-blue-600" aria-hidden />}
                <span data-ai-test-label>
                  {test.kind === "testing" ? testingLabel : test.kind === "ok" ? `${okLabel} · ${test.latencyMs} ms` : test.kind === "failed" ? failedLabel : testLabel}
                </span>
              </button>
              <button type="button" aria-label={say("关闭", "Close")} title={say("关闭", "Close")} onClick={() => setOpen(false)}>
                <X size={14} aria-hidden />
              </button>
            </div>
          </div>
          {test.kind === "failed" && (
            <div className="rounded-md border border-red-300 bg-red-50 p-2 text-red-800" data-ai-test-error>
              {test.message}
            </div>
          )}
          <div className="grid grid-cols-2 gap-1" role="radiogroup">
            {PROVIDER_PICKER.map((entry) => {
              const selected = entry.id === provider;
              const shownBrand = entry.id === "custom" && selected && detected ? detected : resolveBrand(entry.id, "");
              const text = entry.id === "custom" && selected && detected ? `${BRAND_LABELS[detected]} · Custom` : entry.label;
              return (
                <button
                  key={entry.id}
                  type="button"
                  role="radio"
                  aria-checked={selected}
                  className={`flex items-center gap-1.5 rounded-md border px-2 py-1.5 ${entry.id === "custom" ? "col-span-2" : ""} ${selected ? "border-[#141414] bg-black/5" : "border-black/15"}`}
                  onClick={() => !selected && save(switchProvider(config, entry.id))}
                  data-provider={entry.id}
                >
                  <ProviderLogo brand={shownBrand} />
                  {text}
                </button>
              );
            })}
          </div>
          {provider !== "gemini" && (
            <label className="flex flex-col gap-1">
              <span>{provider === "azure" ? say("Azure 资源端点", "Resource Endpoint URL") : texts.baseUrl}</span>
              <input
                type="url"
                value={config.baseUrl}
                placeholder={provider === "azure" ? "https://your-resource.openai.azure.com" : "https://api.example.com/v1"}
                className="rounded-md border border-black/20 px-2 py-1"
                onChange={(event) => save({ ...config, baseUrl: event.target.value })}
                data-ai-base-url
              />
              {provider === "custom" && (
                // Kept in place (empty) until a brand is recognised, so typing an address does not move what follows.
                <span className="flex min-h-4 items-center gap-1 text-black/60" data-ai-detected>
                  {detected && (
                    <>
                      {say("已识别：", "Detected:")} <ProviderLogo brand={detected} size={12} /> {BRAND_LABELS[detected]}
                    </>
                  )}
                </span>
              )}
            </label>
          )}
          {provider === "azure" && (
            <label className="flex flex-col gap-1">
              <span>{say("API 版本", "API Version")}</span>
              <input
                type="text"
                value={config.azureConfig?.apiVersion ?? ""}
                placeholder={DEFAULT_AZURE_API_VERSION}
                className="rounded-md border border-black/20 px-2 py-1"
                onChange={(event) => save({ ...config, azureConfig: { ...config.azureConfig, apiVersion: event.target.value } })}
              />
              <span className="text-black/50">
                {say("例如：", "For example: ")}2024-02-15-preview · 2024-06-01 · 2024-10-21
              </span>
            </label>
          )}
          <div className="flex flex-col gap-1">
            {/* Labels keep to one line; in a long language the buttons move below the label. */}
            <div className="flex flex-wrap items-center justify-between gap-1 whitespace-nowrap">
              {keyPage ? (
                <button
                  type="button"
                  className="text-left text-blue-700 underline"
                  title={formatLocalizedText(uiLang, "在浏览器中打开 {0} API 密钥获取页面", "Open the {0} API key page in your browser", label)}
                  onClick={() => void openExternalUrl(keyPage, invoke)}
                >
                  {texts.apiKey}
                </button>
              ) : (
                <span>{texts.apiKey}</span>
              )}
              <span className="flex gap-1">
                <button type="button" className="flex items-center gap-0.5 rounded border border-black/15 px-1.5 py-0.5" onClick={() => void addSlot()} data-ai-add-key>
                  <Plus size={11} aria-hidden />
                  {say("添加密钥", "Add key")}
                </button>
                <button
                  type="button"
                  disabled={notes.length === 0}
                  className="flex items-center gap-0.5 rounded border border-black/15 px-1.5 py-0.5 disabled:opacity-40"
                  onClick={() => void deleteSlot()}
                  data-ai-delete-key
                >
                  <Trash2 size={11} aria-hidden />
                  {say("删除当前密钥", "Delete current key")}
                </button>
              </span>
            </div>
            {notes.length >= 2 && (
              <select
                value={active}
                className="rounded-md border border-black/20 px-1 py-1"
                onChange={(event) => void chooseSlot(Number(event.target.value))}
                data-ai-key-slot
              >
                {notes.map((note, slot) => (
                  <option key={slot} value={slot}>
                    {`${note || `${say("密钥", "Key")} ${slot + 1}`} · ${slotHasKey[slot] ? "••••" : say("未填写", "Empty")}`}
                  </option>
                ))}
              </select>
            )}
            <div className="relative flex items-center">
              <input
                type={showKey ? "text" : "password"}
                autoComplete="off"
                spellCheck={false}
                value={keyText}
                placeholder={
                  activeHasKey ? "••••••••" : provider === "gemini" ? say("请输入 Gemini API 密钥", "Enter Gemini API key") : say("API 密钥 / 订阅密钥", "API Key / Subscription Key")
                }
                className="w-full rounded-md border border-black/20 px-2 py-1 pr-12"
                onChange={(event) => void typeKey(event.target.value)}
                data-ai-key
              />
              <button type="button" className="absolute right-6 text-black/50" aria-label={showKey ? "Hide" : "Show"} onClick={() => setShowKey((s) => !s)}>
                {showKey ? <EyeOff size={12} aria-hidden /> : <Eye size={12} aria-hidden />}
              </button>
              <button type="button" className="absolute right-1 text-black/50" aria-label="Clear" onClick={() => void typeKey("")}>
                <X size={12} aria-hidden />
              </button>
            </div>
            {keyError !== null && (
              <div className="rounded-md border border-red-300 bg-red-50 p-2 text-red-800" data-ai-key-error>
                {keyError}
              </div>
            )}
            {/* The note's place is kept while there is no slot yet, so the first key typed
                does not push the buttons below it away from the pointer. */}
            <input
              type="text"
              maxLength={80}
              value={active >= 0 ? notes[active] ?? "" : ""}
              placeholder={`${say("备注", "Note")} · ${say("例如：公司账号、备用密钥", "e.g. Work account or backup key")}`}
              className={`rounded-md border border-black/20 px-2 py-1${active >= 0 ? "" : " invisible"}`}
              disabled={active < 0}
              aria-hidden={active < 0 || undefined}
              tabIndex={active >= 0 ? undefined : -1}
              onChange={(event) => save(setNotes(notes.map((note, index) => (index === active ? event.target.value.slice(0, 80) : note)), active))}
              data-ai-key-note={active >= 0 ? "" : undefined}
            />
          </div>
          <div className="flex flex-col gap-1">
            <div className="flex items-center justify-between">
              <span>{provider === "azure" ? say("部署名称", "Deployment Name") : texts.modelName}</span>
              {provider !== "azure" && (
                <button
                  type="button"
                  className="text-blue-700"
                  title={say("从服务商实时拉取最新可用模型列表", "Fetch the latest available models from the provider")}
                  disabled={refresh.state === "loading"}
                  onClick={() => void refreshModels()}
                  data-ai-refresh-models
                >
                  {refresh.state === "loading"
                    ? say("获取中…", "Loading…")
                    : refresh.state === "done"
                      ? formatLocalizedText(uiLang, "已更新 ({0})", "Updated ({0})", refresh.count)
                      : refresh.state === "failed"
                        ? say("获取失败", "Could not fetch models")
                        : say("刷新模型", "Refresh models")}
                </button>
              )}
            </div>
            <ModelCombobox
              uiLang={uiLang}
              value={config.model}
              models={models}
              placeholder={provider === "azure" ? say("输入 Azure 部署名 (例如: gpt-4o)…", "Enter Azure deployment name…") : say("搜索或输入模型名称…", "Search or enter a model name…")}
              onChange={(model) => save({ ...config, model, providerModels: { ...config.providerModels, [provider]: model } })}
            />
          </div>
        </div>
      )}
    </div>
  );
}
