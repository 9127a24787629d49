import { describe, expect, it } from "vitest";
import {
  filterLanguageOptions,
  getLanguageName,
  isDocumentLanguage,
  isPickerLanguage,
  LANGUAGE_CODES,
  languageOptions,
  normalizeLanguageCode,
} from "./languages";
import { LANGUAGE_LIST_RULE, OPTION_LIST_RULE, placeList } from "./pickerGeometry";

describe("language names and codes", () => {
  it("names codes in the interface language with the English table as fallback", () => {
    expect(LANGUAGE_CODES).toHaveLength(184);
    expect(getLanguageName("ZH", "en")).toBe("Chinese");
    expect(getLanguageName("xx", "en")).toBe("xx");
    expect(getLanguageName("de", "de")).toBe(new Intl.DisplayNames(["de"], { type: "language" }).of("de"));
    expect(normalizeLanguageCode(" pt_BR ")).toBe("pt");
    expect(isPickerLanguage(" pt_BR ")).toBe(true);
    expect(isDocumentLanguage("EN")).toBe(true);
    expect(isDocumentLanguage("en-US")).toBe(false);
  });

  it("filters by prefix of name or code, else by containment", () => {
    const options = languageOptions("en");
    const names = (search: string) => filterLanguageOptions(options, search).map((o) => o.name);
    expect(names("ge")).toEqual(expect.arrayContaining(["German", "Georgian"]));
    expect(names("ge").every((n) => n.toLowerCase().startsWith("ge"))).toBe(true);
    expect(names("zh")).toContain("Chinese");
    expect(names("ish")).toEqual(expect.arrayContaining(["English", "Spanish", "Polish"]));
    expect(names("  ")).toHaveLength(options.length);
    // Sorted by name, accents and letter case ignored.
    const sorted = [...options].sort((a, b) => new Intl.Collator("en", { sensitivity: "base" }).compare(a.name, b.name));
    expect(options).toEqual(sorted);
  });
});

describe("picker placement", () => {
  it("opens under the button, at least the minimum width, kept 8 px inside the window", () => {
    const table = [
      { what: "room to spare", button: { left: 100, bottom: 50, width: 120 }, rule: LANGUAGE_LIST_RULE, expected: { left: 100, top: 54, width: 180, maxHeight: 360 } },
      { what: "near the right edge", button: { left: 950, bottom: 50, width: 120 }, rule: LANGUAGE_LIST_RULE, expected: { left: 812, top: 54, width: 180, maxHeight: 360 } },
      { what: "past the left edge", button: { left: -20, bottom: 50, width: 300 }, rule: OPTION_LIST_RULE, expected: { left: 8, top: 54, width: 300, maxHeight: 420 } },
      { what: "low on the page", button: { left: 10, bottom: 700, width: 100 }, rule: LANGUAGE_LIST_RULE, expected: { left: 10, top: 704, width: 180, maxHeight: 160 } },
      { what: "some room below", button: { left: 10, bottom: 500, width: 100 }, rule: OPTION_LIST_RULE, expected: { left: 10, top: 504, width: 220, maxHeight: 248 } },
    ];
    for (const c of table) expect(placeList(c.button, 1000, 768, c.rule), c.what).toEqual(c.expected);
  });
});
