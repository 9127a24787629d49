import { describe, expect, it } from "vitest";
import { formatLocalizedText, localizeText } from "./localize";

describe("localizeText", () => {
  it.each([
    ["en", "Close"],
    ["zh", "关闭"],
    ["", "关闭"],
    [undefined, "关闭"],
    ["de", "Schließen"],
    ["ja", "閉じる"],
    ["ko", "닫기"],
    ["fr", "Fermer"],
    ["es", "Cerrar"],
    ["pt", "Close"],
    ["constructor", "Close"],
  ])("%s gives %s for 关闭 / Close", (language, expected) => {
    expect(localizeText(language, "关闭", "Close")).toBe(expected);
  });

  it("falls back to the English phrase for a phrase missing from the table", () => {
    expect(localizeText("de", "未知", "Not a table phrase")).toBe("Not a table phrase");
  });
});

describe("formatLocalizedText", () => {
  it.each([
    ["fills the first placeholder and leaves one without a value", ["en", 3], "Item 3/{1}"],
    ["fills 0 and empty text", ["en", 0, ""], "Item 0/"],
    ["leaves null and undefined placeholders as written", ["en", null, undefined], "Item {0}/{1}"],
    ["uses the Chinese phrase", ["zh", 2, 5], "第 2/5 项"],
    ["uses the translated phrase", ["de", 2, 5], "Eintrag 2/5"],
  ])("%s", (_name, [language, ...values], expected) => {
    expect(formatLocalizedText(language as string, "第 {0}/{1} 项", "Item {0}/{1}", ...values)).toBe(expected);
  });

  it("replaces in one pass: a value that looks like a placeholder is not filled again", () => {
    expect(formatLocalizedText("en", "", "{0} segments: #{1}", "{1}", 7)).toBe("{1} segments: #7");
  });

  it("fills a placeholder used twice and ignores extra values", () => {
    expect(formatLocalizedText("en", "", "{0} and {0}", "a", "b")).toBe("a and a");
  });

  it("keeps named placeholders for their own callers", () => {
    expect(formatLocalizedText("en", "", "Involves {count} segments", 4)).toBe("Involves {count} segments");
  });
});
