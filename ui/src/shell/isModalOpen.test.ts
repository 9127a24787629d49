import { afterEach, describe, expect, it } from "vitest";
import { isModalOpen } from "./isModalOpen";

afterEach(() => (document.body.innerHTML = ""));

describe("isModalOpen", () => {
  it.each([
    ["nothing", "<div></div>", false],
    ["an open dialog element", "<dialog open></dialog>", true],
    ["a closed dialog element", "<dialog></dialog>", false],
    ["a guide modal", "<div data-guide-modal></div>", true],
    ["an aria modal dialog", '<div role="dialog" aria-modal="true"></div>', true],
    ["a non-modal dialog role", '<div role="dialog"></div>', false],
    ["a modal inside a hidden workspace", '<div hidden><div data-guide-modal></div></div>', false],
    ["a modal inside an aria-hidden workspace", '<div aria-hidden="true"><dialog open></dialog></div>', false],
    ["one hidden and one shown modal", '<div hidden><dialog open></dialog></div><div data-guide-modal></div>', true],
  ])("%s", (_name, markup, expected) => {
    document.body.innerHTML = markup;
    expect(isModalOpen()).toBe(expected);
  });

  it("takes a selector of its own", () => {
    document.body.innerHTML = '<div class="sheet"></div>';
    expect(isModalOpen(".sheet")).toBe(true);
  });
});
