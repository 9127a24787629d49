// The whitelist exchange file: {format: "sorvantide-whitelist", version: 1, entries}.
// A bare list of entries is read too. Items are checked against the same limits as the
// native store, so an import the page accepts is never refused whole by the store.
import {
  MAX_EXPRESSION_BYTES,
  MAX_WHITELIST_ENTRIES,
  isWhitelistRule,
  normalizeWhitelistEntries,
  normalizeWhitelistLanguage,
  utf8ByteLength,
  type WhitelistEntry,
} from "./model";

export const WHITELIST_FILE_FORMAT = "sorvantide-whitelist";
export const WHITELIST_FILE_NAME = "Sorvantide-whitelist.json";
/** Files larger than this are not read at all. */
export const MAX_WHITELIST_FILE_BYTES = 2 * 1024 * 1024;

export function serializeWhitelistFile(entries: readonly WhitelistEntry[]): string {
  return `${JSON.stringify({ format: WHITELIST_FILE_FORMAT, version: 1, entries }, null, 2)}\n`;
}

function isValidItem(item: unknown): boolean {
  if (typeof item !== "object" || item === null || Array.isArray(item)) return false;
  const record = item as Record<string, unknown>;
  if (!isWhitelistRule(record.rule)) return false;
  const expression = record.expression;
  if (typeof expression !== "string" || !expression.trim() || utf8ByteLength(expression) > MAX_EXPRESSION_BYTES) {
    return false;
  }
  if (record.language !== undefined && record.language !== null) {
    if (typeof record.language !== "string" || !normalizeWhitelistLanguage(record.language)) return false;
  }
  if (record.categoryName !== undefined && record.categoryName !== null && typeof record.categoryName !== "string") {
    return false;
  }
  return true;
}

/** The entries of a whitelist file's text; throws an Error naming what is wrong. */
export function parseWhitelistFile(text: string): WhitelistEntry[] {
  const value: unknown = JSON.parse(text.replace(/^\uFEFF/, ""));
  let items: unknown = value;
  if (!Array.isArray(value) && typeof value === "object" && value !== null) {
    const file = value as Record<string, unknown>;
    if (Object.hasOwn(file, "format") && (file.format !== WHITELIST_FILE_FORMAT || file.version !== 1)) {
      throw new Error("Unsupported whitelist format");
    }
    items = file.entries;
  }
  if (!Array.isArray(items) || items.length > MAX_WHITELIST_ENTRIES) throw new Error("Invalid whitelist file");
  if (!items.every(isValidItem)) throw new Error("Invalid whitelist entry");
  return normalizeWhitelistEntries(items);
}
