import { describe, expect, it } from "vitest";
import { LOCAL_QA_LANGUAGES, localQATexts } from "../local-qa/localQATexts";
import type { QAIssue } from "../results/model";
import { FOREIGN_WORD_CATEGORIES, whitelistEntryFromIssue } from "./fromIssue";

const issue = (fields: Partial<QAIssue>): QAIssue => ({ segmentId: "1", severity: "minor", category: "", message: "", ...fields });
const category = (language: string, key: string) => {
  const text = localQATexts[language as keyof typeof localQATexts][key];
  return Array.isArray(text) ? text[0] : (text as string);
};

describe("whitelistEntryFromIssue", () => {
  it("recognises a local category shown in any of the seven interface languages", () => {
    const rules = [
      ["uppercase", "uppercase-missing", { sourceHighlight: " RELATED " }, "RELATED", "en"],
      ["camelCase", "camelcase-missing", { sourceHighlight: "SmartLink" }, "SmartLink", "en"],
      ["untranslated", "untranslated", { whitelistExpression: "Hello world", sourceHighlight: "Hello" }, "Hello world", "en"],
      ["repeatedWord", "repeated-word", { targetHighlight: "die die" }, "die die", "de"],
    ] as const;
    for (const language of LOCAL_QA_LANGUAGES) {
      for (const [key, rule, highlights, expression, entryLanguage] of rules) {
        const made = whitelistEntryFromIssue(issue({ origin: "local", category: category(language, key), ...highlights }), "de-DE", "en_US");
        expect(made, `${language} ${key}`).toEqual({ rule, expression, language: entryLanguage });
      }
    }
  });

  it("maps by the engine's rule key too, and leaves the language out when the document has none", () => {
    expect(whitelistEntryFromIssue(issue({ category: "Something else", ruleKey: "nonexistent", sourceHighlight: "X" }))).toBeNull();
    expect(whitelistEntryFromIssue(issue({ category: category("de", "uppercase"), sourceHighlight: "ABC" }))).toEqual({
      rule: "uppercase-missing",
      expression: "ABC",
    });
    expect(whitelistEntryFromIssue(issue({ category: category("en", "untranslated"), sourceHighlight: "Only" }), "de", "en")).toEqual({
      rule: "untranslated",
      expression: "Only",
      language: "en",
    });
  });

  it("makes grammar-engine entries from the category id or the category name", () => {
    const cases: [Partial<QAIssue>, ReturnType<typeof whitelistEntryFromIssue>][] = [
      [
        { origin: "languagetool", category: "LanguageTool Offline · Mögliche Tippfehler", targetHighlight: "Zeugs", ltLanguage: "de-DE" },
        { rule: "lt-typos", expression: "Zeugs", language: "de", categoryName: "Mögliche Tippfehler" },
      ],
      [
        { origin: "languagetool", category: "Possible Typo", targetHighlight: "teh", ltCategoryId: "typos" },
        { rule: "lt-typos", expression: "teh", language: "fr", categoryName: "Possible Typo" },
      ],
      [
        { origin: "languagetool", category: "Recommended/More modern spelling", targetHighlight: "daß" },
        { rule: "lt-recommended-spelling", expression: "daß", language: "fr", categoryName: "Recommended/More modern spelling" },
      ],
      [{ origin: "languagetool", category: "Grammar", targetHighlight: "x", ltCategoryId: "GRAMMAR" }, null],
      [{ origin: "languagetool", category: "Possible Typo", targetHighlight: "  " }, null],
      [{ origin: "ai", category: "Possible Typo", targetHighlight: "x" }, null],
    ];
    for (const [fields, expected] of cases) {
      expect(whitelistEntryFromIssue(issue(fields), "fr", "en"), JSON.stringify(fields)).toEqual(expected);
    }
    expect(whitelistEntryFromIssue(issue({ origin: "languagetool", category: "Possible Typo", targetHighlight: "teh" }))).toBeNull();
  });

  it("gives the foreign-word rule with the source language for every language's category", () => {
    for (const name of FOREIGN_WORD_CATEGORIES) {
      expect(whitelistEntryFromIssue(issue({ category: name, targetHighlight: "Bluetooth" }), "zh", "en")).toEqual({
        rule: "foreign-residual",
        expression: "Bluetooth",
        language: "en",
      });
    }
    expect(whitelistEntryFromIssue(issue({ category: "Number Mismatch", targetHighlight: "5" }), "zh", "en")).toBeNull();
  });
});
