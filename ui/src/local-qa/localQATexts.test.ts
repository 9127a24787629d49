import { describe, expect, it } from "vitest";
import { localQATexts, ruleCategories, spacingIssueTexts, textKeyOfCategory, titlesOf } from "./localQATexts";

describe("localQATexts", () => {
  it("gives texts, pairs and text functions per language", () => {
    const numberMessage = localQATexts.de.numberMessage as (...args: unknown[]) => string;
    expect(numberMessage(12)).toBe("Der Ausgangstext enthält die Zahl „12“, die in der Übersetzung fehlt.");
    expect(localQATexts.en.empty).toEqual(["Empty Translation", "Source has content, but the target translation is empty."]);
    expect(localQATexts.zh.tags).toBe("标签错误");
    expect((localQATexts.en.termPatternSuggestion as () => string)()).toBe("Recommended alternatives:");
    expect(spacingIssueTexts.ja[0]).toBe("スペースの問題");
  });

  it("maps a category in any language back to its text key and rules", () => {
    expect(textKeyOfCategory("Tag-Abweichung")).toBe("tags");
    expect(textKeyOfCategory(" 译文为空 ")).toBe("empty");
    expect(textKeyOfCategory("Something else")).toBeNull();
    expect(titlesOf("uppercase")).toHaveLength(7);
    expect(ruleCategories.empty_translation).toBe("empty");
  });
});
