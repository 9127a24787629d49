import { describe, expect, it } from "vitest";
import { checkPageTexts } from "./checkPageTexts";
import { resultsTexts } from "./resultsTexts";
import { UI_LANGUAGES } from "./uiLanguage";
import { PHRASE_COLUMNS, uiPhraseRows, uiPhraseTable } from "./uiPhraseTable";

const placeholders = (text: string) => (text.match(/\{[A-Za-z0-9]+\}/g) ?? []).sort();
const edges = (text: string) => [/^\s/.test(text), /\s$/.test(text)];

describe("uiPhraseTable", () => {
  it("holds every phrase once", () => {
    expect(uiPhraseTable.size).toBe(uiPhraseRows.length);
  });

  it("has five non-empty translations per phrase, with its placeholders and its edge spaces", () => {
    const faults: string[] = [];
    for (const [english, ...translations] of uiPhraseRows) {
      if (translations.length !== 5) faults.push(`${english}: ${translations.length} translations`);
      translations.forEach((translation, column) => {
        const where = `${english} [${Object.keys(PHRASE_COLUMNS)[column]}]`;
        if (!translation.trim()) faults.push(`${where}: empty`);
        if (placeholders(translation).join() !== placeholders(english).join()) faults.push(`${where}: placeholders differ`);
        if (edges(translation).join() !== edges(english).join()) faults.push(`${where}: leading/trailing space differs`);
      });
    }
    expect(faults).toEqual([]);
  });

  it("keeps the tab character of the tab phrase", () => {
    const row = uiPhraseTable.get("Tab (\t)");
    expect(row?.every((translation) => translation.includes("\t"))).toBe(true);
  });
});

// Every record must offer what the English record offers, of the same shape.
function shapeOf(value: unknown): unknown {
  if (typeof value === "function") return `function/${value.length}`;
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, shapeOf(inner)]));
  }
  return typeof value;
}

describe.each([
  ["checkPageTexts", checkPageTexts],
  ["resultsTexts", resultsTexts],
])("%s", (_name, table) => {
  it.each(UI_LANGUAGES)("the %s record has the English record's keys and kinds", (language) => {
    expect(shapeOf(table[language])).toEqual(shapeOf(table.en));
  });
});

describe("resultsTexts built texts", () => {
  it.each(UI_LANGUAGES)("%s keeps the argument in every built text", (language) => {
    const texts = resultsTexts[language];
    for (const build of [texts.exportFailed, texts.invalidKey, texts.truncatedBatch, texts.localAnalysisComplete, texts.ignoredCount]) {
      expect(build("§ARG§" as never)).toContain("§ARG§");
    }
  });

  it("builds the English texts as written", () => {
    expect(resultsTexts.en.invalidKey("Gemini")).toBe("Gemini API key is invalid or authentication failed. Check the key in Model Settings.");
    expect(resultsTexts.en.truncatedBatch(3)).toBe("Batch 3 failed because the AI response was incomplete. Please retry.");
    expect(resultsTexts.en.ignoredCount(2)).toBe("2 ignored");
  });
});
