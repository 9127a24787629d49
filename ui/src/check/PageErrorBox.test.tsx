import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { PageErrorBox, pageErrorText } from "./PageErrorBox";
import type { PageError } from "./useCheckDocument";

describe("the check page's error message", () => {
  it.each<[string, PageError, "en" | "de" | "zh", string]>([
    ["a refused name says which types are accepted", { kind: "file" }, "en", "Please upload a valid .sdlxliff or .xliff file."],
    ["a failed open says why", { kind: "open", detail: "Start-end tags mismatch at offset 21" }, "en", "Failed to parse the file. Start-end tags mismatch at offset 21"],
    ["the reason follows the interface language's lead-in", { kind: "open", detail: "The file is not UTF-8" }, "zh", "文件解析失败。 The file is not UTF-8"],
    ["a failure without words keeps the lead-in alone", { kind: "open", detail: "" }, "de", "Die Datei konnte nicht analysiert werden."],
    ["a run error is shown as the engine wrote it", { kind: "run", message: "Analysis cancelled by user." }, "de", "Analysis cancelled by user."],
  ])("%s", (_case, error, uiLang, expected) => {
    expect(pageErrorText(error, uiLang)).toBe(expected);
  });

  it("draws one alert, or none without an error", () => {
    const { container, rerender } = render(<PageErrorBox error={null} uiLang="en" />);
    expect(container.querySelectorAll("[role=alert]")).toHaveLength(0);
    rerender(<PageErrorBox error={{ kind: "open", detail: "Unexpected end of file at offset 9" }} uiLang="en" />);
    const alerts = container.querySelectorAll("[role=alert]");
    expect(alerts).toHaveLength(1);
    expect(alerts[0].textContent).toBe("Failed to parse the file. Unexpected end of file at offset 9");
  });
});
