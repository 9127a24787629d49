// Which brand a provider and base URL stand for: its label, its logo and the page where
// the user gets an API key. A custom endpoint is recognised by its host or by a brand
// word in its address; anything else is "Custom".

export type BrandId =
  | "azure"
  | "openrouter"
  | "claude"
  | "deepseek"
  | "gemini"
  | "glm"
  | "kimi"
  | "minimax"
  | "qwen"
  | "xai"
  | "openai"
  | "custom";

interface BrandRow {
  id: Exclude<BrandId, "custom">;
  label: string;
  /** Host names, or host suffixes when they start with a dot. */
  hosts: readonly string[];
  token?: string;
  keyPage: string;
}

// Tried in this order: the first row that matches wins.
const BRANDS: readonly BrandRow[] = [
  { id: "azure", label: "Azure", hosts: [".openai.azure.com", ".cognitiveservices.azure.com"], keyPage: "https://portal.azure.com/" },
  { id: "openrouter", label: "OpenRouter", hosts: ["openrouter.ai"], keyPage: "https://openrouter.ai/keys" },
  { id: "claude", label: "Claude", hosts: ["api.anthropic.com", "claude.ai"], keyPage: "https://console.anthropic.com/settings/keys" },
  { id: "deepseek", label: "DeepSeek", hosts: ["api.deepseek.com"], token: "deepseek", keyPage: "https://platform.deepseek.com/api_keys" },
  {
    id: "gemini",
    label: "Gemini",
    hosts: ["generativelanguage.googleapis.com", "aiplatform.googleapis.com"],
    token: "gemini",
    keyPage: "https://aistudio.google.com/app/apikey",
  },
  { id: "glm", label: "GLM", hosts: ["open.bigmodel.cn", "bigmodel.cn", "api.z.ai"], token: "glm", keyPage: "https://open.bigmodel.cn/usercenter/apikeys" },
  { id: "kimi", label: "Kimi", hosts: ["api.moonshot.cn", "api.moonshot.ai", "api.kimi.com"], token: "kimi", keyPage: "https://platform.moonshot.cn/console/api-keys" },
  {
    id: "minimax",
    label: "MiniMax",
    hosts: ["api.minimax.chat", "api.minimaxi.com", "api.minimax.io"],
    token: "minimax",
    keyPage: "https://platform.minimaxi.com/user-center/basic-information/interface-key",
  },
  { id: "qwen", label: "Qwen", hosts: ["dashscope.aliyuncs.com", "dashscope-intl.aliyuncs.com"], token: "qwen", keyPage: "https://dashscope.console.aliyun.com/apiKey" },
  { id: "xai", label: "xAI", hosts: ["api.x.ai"], token: "grok", keyPage: "https://console.x.ai/" },
  { id: "openai", label: "OpenAI", hosts: ["api.openai.com"], token: "openai", keyPage: "https://platform.openai.com/api-keys" },
];

const OTHER_KEY_PAGES: readonly (readonly [string, string])[] = [
  ["siliconflow", "https://cloud.siliconflow.cn/account/ak"],
  ["groq", "https://console.groq.com/keys"],
  ["together", "https://api.together.ai/settings/api-keys"],
  ["mistral", "https://console.mistral.ai/api-keys"],
  ["perplexity", "https://www.perplexity.ai/settings/api"],
];

export const BRAND_LABELS: Readonly<Record<BrandId, string>> = {
  ...(Object.fromEntries(BRANDS.map((row) => [row.id, row.label])) as Record<Exclude<BrandId, "custom">, string>),
  custom: "Custom",
};

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// A host matches when it is followed by "/" or the end; a full host name must also stand
// at the start or after a dot, so "notopenrouter.ai" is not OpenRouter.
function hostPattern(host: string): RegExp {
  const lead = host.startsWith(".") ? "" : "(?:^|\\.)";
  return new RegExp(`${lead}${escapeRegExp(host)}(?:/|$)`);
}

function tokenPattern(token: string): RegExp {
  return new RegExp(`(?:^|[./_-])${escapeRegExp(token)}(?:[./_-]|$)`);
}

const MATCHERS = BRANDS.map((row) => ({
  id: row.id,
  patterns: [...row.hosts.map(hostPattern), ...(row.token ? [tokenPattern(row.token)] : [])],
}));

/** The brand a base URL names, or null. */
export function detectBrand(baseUrl: string | null | undefined): Exclude<BrandId, "custom"> | null {
  if (!baseUrl) return null;
  let address = baseUrl.trim().toLowerCase();
  address = address.replace(/^(?:https?:)?\/\//, "");
  address = address.split(/[?#]/, 1)[0] ?? "";
  if (address === "") return null;
  for (const matcher of MATCHERS) {
    if (matcher.patterns.some((pattern) => pattern.test(address))) return matcher.id;
  }
  return null;
}

export function resolveBrand(provider: string, baseUrl: string | null | undefined): BrandId {
  const id = provider.toLowerCase();
  if (id !== "custom" && BRANDS.some((row) => row.id === id)) return id as BrandId;
  return detectBrand(baseUrl) ?? "custom";
}

export function providerLabel(provider: string, baseUrl: string | null | undefined): string {
  return BRAND_LABELS[resolveBrand(provider, baseUrl)];
}

/** The page where the user creates an API key, or null when none is known. */
export function apiKeyPage(provider: string, baseUrl: string | null | undefined): string | null {
  const brand = resolveBrand(provider, baseUrl);
  const row = BRANDS.find((candidate) => candidate.id === brand);
  if (row) return row.keyPage;
  const trimmed = (baseUrl ?? "").trim();
  if (trimmed === "") return null;
  let url: URL;
  try {
    url = new URL(trimmed.startsWith("http") ? trimmed : `https://${trimmed}`);
  } catch {
    return null;
  }
  const host = url.hostname.toLowerCase();
  const known = OTHER_KEY_PAGES.find(([word]) => host.includes(word));
  return known ? known[1] : `${url.protocol}//${url.host}`;
}

/** Picker entries, in order. */
export const PROVIDER_PICKER: readonly { id: string; label: string }[] = [
  { id: "gemini", label: "Google Gemini" },
  { id: "openai", label: "OpenAI" },
  { id: "deepseek", label: "DeepSeek" },
  { id: "openrouter", label: "OpenRouter" },
  { id: "custom", label: "Custom API" },
];
