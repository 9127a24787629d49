// The local rules' texts in the seven interface languages. They come from the same data
// file the core's engine is built from, so a category the engine writes in any language
// can be traced back to its text key and rule here.
import table from "../../../src/local_qa/texts/local_qa_texts.json";

export type LocalQALanguage = "en" | "zh" | "de" | "ja" | "ko" | "fr" | "es";
export const LOCAL_QA_LANGUAGES = table.languages as LocalQALanguage[];

type Entry = { args: string[] } & Record<LocalQALanguage, string | string[]>;
const entries: Record<string, Entry> = { ...table.localQATexts, ...table.familyTexts } as Record<string, Entry>;

/** A text entry: a text, a [category, message] pair, or a text function of its arguments. */
export type LocalQAText = string | [string, string] | ((...args: unknown[]) => string);

function fill(text: string, values: readonly unknown[]): string {
  return text.replace(/\{(\d+)\}/g, (placeholder, index: string) => {
    const value = values[Number(index)];
    return value === null || value === undefined ? placeholder : String(value);
  });
}

function entrySet(language: LocalQALanguage): Record<string, LocalQAText> {
  const set: Record<string, LocalQAText> = {};
  for (const [key, entry] of Object.entries(table.localQATexts as Record<string, Entry>)) {
    const text = entry[language];
    if (Array.isArray(text)) set[key] = [text[0], text[1]];
    else if (entry.args.length > 0 || key.endsWith("Suggestion")) set[key] = (...args: unknown[]) => fill(text, args);
    else set[key] = text;
  }
  return set;
}

/** `localQATexts[uiLang]`: each language's entry set. */
export const localQATexts: Record<LocalQALanguage, Record<string, LocalQAText>> = Object.fromEntries(
  LOCAL_QA_LANGUAGES.map((language) => [language, entrySet(language)]),
) as Record<LocalQALanguage, Record<string, LocalQAText>>;

/** `spacingIssueTexts[uiLang]`: the folded spacing category and the parentheses message. */
export const spacingIssueTexts = table.spacingIssueTexts as Record<LocalQALanguage, [string, string]>;

/** The texts of one key in every language (for a pair entry, its category). */
export function titlesOf(key: string): string[] {
  const entry = entries[key];
  if (!entry) return [];
  return LOCAL_QA_LANGUAGES.map((language) => {
    const text = entry[language];
    return Array.isArray(text) ? text[0] : text;
  });
}

/** The text key whose category text (in any language) is `category`, or null. */
export function textKeyOfCategory(category: string | undefined): string | null {
  if (!category) return null;
  const wanted = category.trim();
  for (const key of Object.keys(entries)) {
    if (titlesOf(key).includes(wanted)) return key;
  }
  return null;
}

/** Rule keys by the text key of their category (several rules may share one). */
export const ruleCategories = table.rules as Record<string, string>;
