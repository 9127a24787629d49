// The whitelist's entries as the pages hold them: the seven rules, language
// normalisation, "same entry", the reader of stored lists and the limits the native
// store enforces (kept identical here so the pages never accept what the store refuses).
import { ENGLISH_LANGUAGE_NAMES } from "../document/languages";

export const WHITELIST_RULES = [
  "foreign-residual",
  "uppercase-missing",
  "camelcase-missing",
  "untranslated",
  "repeated-word",
  "lt-typos",
  "lt-recommended-spelling",
] as const;

export type WhitelistRule = (typeof WHITELIST_RULES)[number];

export interface WhitelistEntry {
  rule: WhitelistRule;
  expression: string;
  language?: string;
  categoryName?: string;
}

export interface WhitelistImportResult {
  entries: WhitelistEntry[];
  added: number;
  duplicates: number;
}

export const LOCAL_WHITELIST_RULES: readonly WhitelistRule[] = [
  "foreign-residual",
  "uppercase-missing",
  "camelcase-missing",
  "untranslated",
  "repeated-word",
];
export const GRAMMAR_WHITELIST_RULES: readonly WhitelistRule[] = ["lt-typos", "lt-recommended-spelling"];

/** The store's limits: entries per list, and bytes of an expression in UTF-8 (untrimmed). */
export const MAX_WHITELIST_ENTRIES = 10_000;
export const MAX_EXPRESSION_BYTES = 16_384;

const RULE_SET = new Set<string>(WHITELIST_RULES);

export function isWhitelistRule(value: unknown): value is WhitelistRule {
  return typeof value === "string" && RULE_SET.has(value);
}

export function isGrammarRule(rule: WhitelistRule): boolean {
  return rule === "lt-typos" || rule === "lt-recommended-spelling";
}

/** Rules whose expression comes from the target text. */
export function isTargetLanguageRule(rule: WhitelistRule): boolean {
  return rule === "repeated-word" || isGrammarRule(rule);
}

/** UTF-8 length without encoding the text. */
export function utf8ByteLength(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

const codeByEnglishName = new Map(Object.entries(ENGLISH_LANGUAGE_NAMES).map(([code, name]) => [name.toLowerCase(), code]));

// A document has few language values and every issue asks about them: answers are kept.
const normalizedLanguages = new Map<string, string | undefined>();

/** An ISO 639-1 code from a code, a locale ("de-DE", "pt_BR") or an English name; else undefined. */
export function normalizeWhitelistLanguage(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  if (normalizedLanguages.has(value)) return normalizedLanguages.get(value);
  const text = value.trim().toLowerCase().replace(/_/g, "-");
  const code = text.split("-")[0];
  const normalized = !text
    ? undefined
    : Object.prototype.hasOwnProperty.call(ENGLISH_LANGUAGE_NAMES, code)
      ? code
      : codeByEnglishName.get(text);
  if (normalizedLanguages.size < 1024) normalizedLanguages.set(value, normalized);
  return normalized;
}

export function sameWhitelistEntry(a: WhitelistEntry, b: WhitelistEntry): boolean {
  return (
    a.rule === b.rule &&
    a.expression === b.expression &&
    normalizeWhitelistLanguage(a.language) === normalizeWhitelistLanguage(b.language)
  );
}

/** A key equal for exactly the entries that are the same entry. */
export function whitelistEntryKey(entry: WhitelistEntry): string {
  return `${entry.rule}\u0000${normalizeWhitelistLanguage(entry.language) ?? ""}\u0000${entry.expression}`;
}

/** One stored item in the pages' form, or null when it cannot be one. */
export function normalizeWhitelistItem(item: unknown): WhitelistEntry | null {
  if (typeof item !== "object" || item === null || Array.isArray(item)) return null;
  const record = item as Record<string, unknown>;
  if (!isWhitelistRule(record.rule) || typeof record.expression !== "string") return null;
  const expression = record.expression.trim();
  if (!expression) return null;
  const entry: WhitelistEntry = { rule: record.rule, expression };
  const language = normalizeWhitelistLanguage(record.language);
  if (language) entry.language = language;
  if (isGrammarRule(record.rule) && typeof record.categoryName === "string" && record.categoryName.trim()) {
    entry.categoryName = record.categoryName.trim();
  }
  return entry;
}

/** Normalises a list of items: unusable ones and repeats of an earlier entry are left out. */
export function normalizeWhitelistEntries(items: unknown): WhitelistEntry[] {
  if (!Array.isArray(items)) return [];
  const kept: WhitelistEntry[] = [];
  const seen = new Set<string>();
  for (const item of items) {
    const entry = normalizeWhitelistItem(item);
    if (!entry) continue;
    const key = whitelistEntryKey(entry);
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(entry);
  }
  return kept;
}

/** The reader of a stored list's text: anything unreadable gives an empty list. */
export function normalizeWhitelistList(text: string | null | undefined): WhitelistEntry[] {
  try {
    return normalizeWhitelistEntries(JSON.parse(text && text.trim() ? text : "[]"));
  } catch {
    return [];
  }
}

/** The grammar engine's category name shown for an entry. */
export function whitelistCategoryLabel(rule: WhitelistRule, language: string | undefined, categoryName?: string): string {
  const named = categoryName?.trim();
  if (named) return named;
  const typos = rule === "lt-typos";
  const code = normalizeWhitelistLanguage(language);
  if (code === "de") return typos ? "Mögliche Tippfehler" : "Empfohlene/Modernere Rechtschreibung";
  if (code === "en") return typos ? "Possible Typo" : "Recommended/More modern spelling";
  return typos ? "TYPOS" : "EMPFOHLENE_RECHTSCHREIBUNG";
}
