// The check page's fixed options and its list of translation domains.
import type { CheckPageTexts } from "../i18n";

/** The QA options passed to every run; fixed, with no control in the interface. */
export interface QASettings {
  accuracy: boolean;
  grammar: boolean;
  terminology: boolean;
  spacing: boolean;
  omissions: boolean;
  fluency: boolean;
  tone: boolean;
  sourceErrors: boolean;
  numeric: boolean;
  allUpperCase: boolean;
  camelCase: boolean;
  alphaNumeric: boolean;
  numericSymbol: boolean;
  symbol: boolean;
  consistency: boolean;
  measurements: boolean;
  punctuation: boolean;
  unitSpace: boolean;
  tags: boolean;
  ignoreCfStyle: boolean;
  languageToolOffline: boolean;
}

export const QA_SETTINGS: Readonly<QASettings> = Object.freeze({
  accuracy: true,
  grammar: true,
  terminology: true,
  spacing: true,
  omissions: true,
  fluency: true,
  tone: true,
  sourceErrors: true,
  numeric: true,
  allUpperCase: true,
  camelCase: true,
  alphaNumeric: true,
  numericSymbol: true,
  symbol: true,
  consistency: true,
  measurements: true,
  punctuation: true,
  unitSpace: false,
  tags: true,
  ignoreCfStyle: true,
  languageToolOffline: true,
});

/** Translation domains in picker order; the first is the default. */
export const TRANSLATION_DOMAINS = [
  "domain_patent",
  "domain_it",
  "domain_legal",
  "domain_medical",
  "domain_marketing",
  "domain_finance",
  "domain_engineering",
  "domain_gaming",
  "domain_ecommerce",
  "domain_mechanical",
  "domain_general",
] as const satisfies readonly (keyof CheckPageTexts)[];

export type TranslationDomain = (typeof TRANSLATION_DOMAINS)[number];

export const DEFAULT_SOURCE_LANG = "en";
export const DEFAULT_TARGET_LANG = "zh";
export const FALLBACK_FILE_NAME = "document.sdlxliff";

/** Whether a path or name ends in .sdlxliff or .xliff, letter case ignored. */
export function hasTranslationExtension(name: string): boolean {
  return /\.(sdlxliff|xliff)$/i.test(name);
}

/** The last path component (split at "/" or "\"), or the fallback name. */
export function fileNameOfPath(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] || FALLBACK_FILE_NAME;
}
