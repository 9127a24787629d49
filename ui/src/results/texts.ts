// Interface-language helpers of the workspace, over the shared phrase tables.
import { fillPlaceholders, localizeText } from "../i18n/localize";

export type UiLang = string;

export function isChineseUi(uiLang: UiLang | undefined): boolean {
  if (!uiLang) return false;
  return uiLang === "zh" || uiLang.startsWith("zh-") || uiLang.startsWith("zh_");
}

/** The phrase in the interface language, from its Chinese and English forms. */
export function zhEn(uiLang: UiLang | undefined, zh: string, en: string): string {
  return localizeText(uiLang, zh, en);
}

export function fillArgs(template: string, ...args: (string | number)[]): string {
  return fillPlaceholders(template, args);
}
