import { describe, expect, it } from "vitest";
import { parseProgressText } from "./resultsTexts";

describe("parseProgressText", () => {
  it("shows the bytes while reading, and the segments too once parsing", () => {
    const cases: [Parameters<typeof parseProgressText>[0], string, string][] = [
      [{ phase: "reading", bytesRead: 16_777_216, totalBytes: 516_832_042, segmentsParsed: 0 }, "en", "16.8 / 516.8 MB"],
      [{ phase: "parsing", bytesRead: 120_500_000, totalBytes: 516_832_042, segmentsParsed: 230_000 }, "en", "120.5 / 516.8 MB · 230,000 segments"],
      [{ phase: "parsing", bytesRead: 120_500_000, totalBytes: 516_832_042, segmentsParsed: 230_000 }, "de", "120,5 / 516,8 MB · 230.000 Segmente"],
      // Never more than the whole file.
      [{ phase: "parsing", bytesRead: 9_000_000, totalBytes: 8_000_000, segmentsParsed: 5 }, "xx", "8.0 / 8.0 MB · 5 segments"],
    ];
    for (const [progress, lang, text] of cases) expect(parseProgressText(progress, lang), lang).toBe(text);
  });
});
