// Phrase lookups: every call passes the Chinese and the English phrase; the other five
// languages come from the phrase table, keyed by the English phrase.
import { uiPhraseTable, PHRASE_COLUMNS } from "./uiPhraseTable";

export function localizeText(language: string | null | undefined, chinese: string, english: string): string {
  if (!language || language === "zh") return chinese;
  if (!Object.hasOwn(PHRASE_COLUMNS, language)) return english;
  const column = PHRASE_COLUMNS[language as keyof typeof PHRASE_COLUMNS];
  // Every phrase the pages pass is in the table; should one be missing, English is safe.
  return uiPhraseTable.get(english)?.[column] ?? english;
}

/** Fills "{n}" with the n-th value in one pass; missing, null or undefined values leave it. */
export function fillPlaceholders(text: string, values: readonly unknown[]): string {
  return text.replace(/\{(\d+)\}/g, (placeholder, index: string) => {
    const value = values[Number(index)];
    return value === null || value === undefined ? placeholder : String(value);
  });
}

export function formatLocalizedText(
  language: string | null | undefined,
  chinese: string,
  english: string,
  ...values: unknown[]
): string {
  return fillPlaceholders(localizeText(language, chinese, english), values);
}
