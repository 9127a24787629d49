// Display texts of the whitelist: rule labels and language names.
import { getLanguageName } from "../document/languages";
import { localizeText } from "../i18n/localize";
import { localQATexts, type LocalQALanguage, LOCAL_QA_LANGUAGES } from "../local-qa/localQATexts";
import { whitelistCategoryLabel, type WhitelistEntry, type WhitelistRule } from "./model";

const RULE_TEXT_KEYS: Partial<Record<WhitelistRule, string>> = {
  "uppercase-missing": "uppercase",
  "camelcase-missing": "camelCase",
  untranslated: "untranslated",
  "repeated-word": "repeatedWord",
};

function ruleText(uiLang: string, key: string): string {
  const language = (LOCAL_QA_LANGUAGES as string[]).includes(uiLang) ? (uiLang as LocalQALanguage) : "en";
  const text = localQATexts[language][key];
  return Array.isArray(text) ? text[0] : typeof text === "string" ? text : key;
}

/** A rule's label as lists and the add form show it (no "Local" / "LT" prefix). */
export function ruleLabel(rule: WhitelistRule, uiLang: string, language?: string, categoryName?: string): string {
  if (rule === "foreign-residual") return localizeText(uiLang, "疑似外语残留", "Possible untranslated foreign word");
  const key = RULE_TEXT_KEYS[rule];
  if (key) return ruleText(uiLang, key);
  return whitelistCategoryLabel(rule, language, categoryName);
}

export function entryRuleLabel(entry: WhitelistEntry, uiLang: string): string {
  return ruleLabel(entry.rule, uiLang, entry.language, entry.categoryName);
}

export function languageLabel(code: string | undefined, uiLang: string): string {
  return code ? getLanguageName(code, uiLang) : localizeText(uiLang, "未指定语言", "Unspecified language");
}
