// Interface-language helpers of the workspace.

export type UiLang = string;

export function isChineseUi(uiLang: UiLang | undefined): boolean {
  if (!uiLang) return false;
  return uiLang === "zh" || uiLang.startsWith("zh-") || uiLang.startsWith("zh_");
}

/** Picks the Chinese or the English phrase of a pair. */
export function zhEn(uiLang: UiLang | undefined, zh: string, en: string): string {
  return isChineseUi(uiLang) ? zh : en;
}

export function fillArgs(template: string, ...args: (string | number)[]): string {
  return template.replace(/\{(\d+)\}/g, (whole, n: string) => (Number(n) < args.length ? String(args[Number(n)]) : whole));
}
