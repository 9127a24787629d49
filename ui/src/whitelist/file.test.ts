import { describe, expect, it } from "vitest";
import { parseWhitelistFile, serializeWhitelistFile } from "./file";
import type { WhitelistEntry } from "./model";

const list = (count: number) => Array.from({ length: count }, (_, i) => ({ rule: "untranslated", expression: `w${i}` }));
const wrap = (entries: unknown) => JSON.stringify({ format: "sorvantide-whitelist", version: 1, entries });

describe("parseWhitelistFile", () => {
  it.each([
    ["10,000 entries", wrap(list(10_000)), null],
    ["10,001 entries", wrap(list(10_001)), "Invalid whitelist file"],
    ["an expression of 16,384 UTF-8 bytes", wrap([{ rule: "untranslated", expression: "é".repeat(8192) }]), null],
    // 8,193 UTF-16 units but 16,385 bytes: the native store would refuse the whole import.
    ["an expression of 16,385 UTF-8 bytes", wrap([{ rule: "untranslated", expression: `${"é".repeat(8192)}a` }]), "Invalid whitelist entry"],
    ["a blank expression", wrap([{ rule: "untranslated", expression: "  " }]), "Invalid whitelist entry"],
    ["an unknown rule", wrap([{ rule: "spelling", expression: "x" }]), "Invalid whitelist entry"],
    ["a language that names none", wrap([{ rule: "untranslated", expression: "x", language: "Klingon" }]), "Invalid whitelist entry"],
    ["a category name that is not text", wrap([{ rule: "lt-typos", expression: "x", categoryName: 3 }]), "Invalid whitelist entry"],
    ["another format", JSON.stringify({ format: "other", version: 1, entries: [] }), "Unsupported whitelist format"],
    ["another version", JSON.stringify({ format: "sorvantide-whitelist", version: 2, entries: [] }), "Unsupported whitelist format"],
    ["entries that are no list", wrap({ rule: "untranslated" }), "Invalid whitelist file"],
  ])("%s", (_name, text, error) => {
    if (error) expect(() => parseWhitelistFile(text)).toThrow(error);
    else expect(() => parseWhitelistFile(text)).not.toThrow();
  });

  it("reads a bare list with a byte-order mark and normalises its entries", () => {
    const text = `\uFEFF${JSON.stringify([
      { rule: "lt-typos", expression: " Zeugs ", language: "German", categoryName: " Possible Typo " },
      { rule: "untranslated", expression: "Hello", language: "en_US", categoryName: "dropped" },
      { rule: "untranslated", expression: "Hello", language: "en" },
    ])}`;
    expect(parseWhitelistFile(text)).toEqual([
      { rule: "lt-typos", expression: "Zeugs", language: "de", categoryName: "Possible Typo" },
      { rule: "untranslated", expression: "Hello", language: "en" },
    ]);
  });

  it("reads back what it writes, and the native export's alphabetical form", () => {
    const entries: WhitelistEntry[] = [
      { rule: "uppercase-missing", expression: "RELATED APPLICATIONS", language: "en" },
      { rule: "lt-recommended-spelling", expression: "daß", language: "de", categoryName: "Empfohlene/Modernere Rechtschreibung" },
    ];
    const written = serializeWhitelistFile(entries);
    expect(written.startsWith('{\n  "format": "sorvantide-whitelist",\n  "version": 1,\n  "entries": [')).toBe(true);
    expect(written.endsWith("}\n")).toBe(true);
    expect(parseWhitelistFile(written)).toEqual(entries);
    const native = JSON.stringify({ entries: [{ expression: "daß", language: "de", rule: "lt-typos" }], format: "sorvantide-whitelist", version: 1 }, null, 2);
    expect(parseWhitelistFile(native)).toEqual([{ rule: "lt-typos", expression: "daß", language: "de" }]);
  });
});
