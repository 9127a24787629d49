import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { QAIssue } from "../model";
import { SuggestionDiff } from "./DiffViews";
import { renderHighlightedText } from "./renderHighlightedText";
import { suggestionDiffParts } from "./suggestionDiff";

afterEach(cleanup);

describe("suggestion diff", () => {
  it("marks only the changed words of a close suggestion", () => {
    const parts = suggestionDiffParts("The pump starts quickly.", "The pump starts slowly.");
    expect(parts).toEqual([
      { text: "The pump starts ", changed: false },
      { text: "slowly", changed: true },
      { text: ".", changed: false },
    ]);
  });

  it("shows a suggestion that shares too little with the target unchanged", () => {
    expect(suggestionDiffParts("Totally different words here", "Nothing alike at all, friend")).toBeNull();
    const { container } = render(<SuggestionDiff target="abc def" suggestion="xyz uvw" uiLang="en" />);
    expect(container.textContent).toBe("Suggestion: xyz uvw");
    expect(container.querySelector("mark, del")).toBeNull();
  });

  it("shows a deletion struck through when nothing replaces it", () => {
    const parts = suggestionDiffParts("The big red pump starts.", "The red pump starts.");
    expect(parts?.filter((p) => p.removed).map((p) => p.text.trim())).toEqual(["big"]);
  });
});

describe("renderHighlightedText", () => {
  const finding = (fields: Partial<QAIssue>): QAIssue => ({ segmentId: "1", severity: "minor", category: "X", message: "", ...fields });

  it("marks the blank before punctuation inside a spacing finding's range", () => {
    const text = "Hallo ; Welt";
    const spacing = finding({ category: "Spacing issue", targetHighlight: "o ;", targetHighlightIndex: 4 });
    const { container } = render(<p>{renderHighlightedText(text, [spacing], "target", "en")}</p>);
    expect(container.querySelector("strong .abnormal-space-dot")?.getAttribute("title")).toBe("Extra space before punctuation “;”");
    expect(container.textContent).toBe(text);
  });

  it("dims the highlights of findings other than the focused one", () => {
    const a = finding({ targetHighlight: "Hallo" });
    const b = finding({ targetHighlight: "Welt" });
    const { container } = render(<p>{renderHighlightedText("Hallo Welt", [a, b], "target", "en", b)}</p>);
    const marks = [...container.querySelectorAll("strong")].map((el) => [el.textContent, el.className.includes("dimmed")]);
    expect(marks).toEqual([["Hallo", true], ["Welt", false]]);
  });
});
