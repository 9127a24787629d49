// The interface language: its seven codes, how the pages choose one at start, and how a
// change is saved and announced to every part of the page.

export const UI_LANGUAGES = ["zh", "en", "de", "ja", "ko", "fr", "es"] as const;
export type UiLanguage = (typeof UI_LANGUAGES)[number];

/** The switch's labels, shown the same in every interface language. */
export const UI_LANGUAGE_LABELS: Record<UiLanguage, string> = {
  zh: "中文",
  en: "English",
  de: "Deutsch",
  ja: "日本語",
  ko: "한국어",
  fr: "Français",
  es: "Español",
};

/** Local storage key holding the last chosen language (shared with the predecessor). */
export const UI_LANGUAGE_STORAGE_KEY = "vantaproof_ui_language";
/** Page event announcing a new interface language; its detail is the code. */
export const UI_LANGUAGE_CHANGE_EVENT = "sorvantide-ui-language-change";

export function isUiLanguage(value: unknown): value is UiLanguage {
  return typeof value === "string" && (UI_LANGUAGES as readonly string[]).includes(value);
}

/** "pt-BR" -> "pt", " ZH_tw " -> "zh". */
function languagePart(tag: unknown): string {
  if (typeof tag !== "string") return "";
  return tag.trim().toLowerCase().split(/[-_]/, 1)[0] ?? "";
}

interface NavigatorLanguages {
  languages?: readonly string[];
  language?: string;
}

/** The first preferred language of the system that the interface speaks, else English. */
export function detectUiLanguage(nav: NavigatorLanguages | undefined = globalThis.navigator): UiLanguage {
  if (!nav) return "en";
  const candidates = [...(nav.languages ?? []), nav.language];
  for (const candidate of candidates) {
    const code = languagePart(candidate);
    if (isUiLanguage(code)) return code;
  }
  return "en";
}

function readStoredLanguage(): string | null {
  try {
    return window.localStorage.getItem(UI_LANGUAGE_STORAGE_KEY);
  } catch {
    return null;
  }
}

/** The stored language when it is one of the seven codes, else the detected one. */
export function readUiLanguage(): UiLanguage {
  const stored = readStoredLanguage();
  return isUiLanguage(stored) ? stored : detectUiLanguage();
}

/** Saves the language, marks the document with it and tells the rest of the page. */
export function publishUiLanguage(language: UiLanguage): void {
  try {
    window.localStorage.setItem(UI_LANGUAGE_STORAGE_KEY, language);
  } catch {
    // Storage may be full or disabled; the page still follows the choice for this load.
  }
  document.documentElement.lang = language;
  window.dispatchEvent(new CustomEvent<UiLanguage>(UI_LANGUAGE_CHANGE_EVENT, { detail: language }));
}

/**
 * Calls `onLanguage` with every valid language announced in this page or saved by another
 * page of the same origin. Returns the function that stops listening.
 */
export function subscribeUiLanguage(onLanguage: (language: UiLanguage) => void): () => void {
  const onPageEvent = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (isUiLanguage(detail)) onLanguage(detail);
  };
  const onStorage = (event: StorageEvent) => {
    if (event.key === UI_LANGUAGE_STORAGE_KEY && isUiLanguage(event.newValue)) onLanguage(event.newValue);
  };
  window.addEventListener(UI_LANGUAGE_CHANGE_EVENT, onPageEvent);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(UI_LANGUAGE_CHANGE_EVENT, onPageEvent);
    window.removeEventListener("storage", onStorage);
  };
}
