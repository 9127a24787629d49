import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installTooltips, placeTooltip, TIP_ATTRIBUTE } from "./tooltips";

let uninstall: () => void = () => {};

beforeEach(() => {
  vi.useFakeTimers();
  uninstall = installTooltips(document, { delayMs: 500 });
});
afterEach(() => {
  uninstall();
  vi.useRealTimers();
  document.body.innerHTML = "";
});

const tooltip = () => document.querySelector<HTMLElement>('[role="tooltip"]');
const hover = (element: Element, from: Element | null = null) => {
  from?.dispatchEvent(new MouseEvent("pointerout", { bubbles: true, relatedTarget: element }));
  element.dispatchEvent(new MouseEvent("pointerover", { bubbles: true, relatedTarget: from }));
};
const leave = (element: Element) => element.dispatchEvent(new MouseEvent("pointerout", { bubbles: true, relatedTarget: document.body }));

function page() {
  document.body.innerHTML = `
    <button id="run" title="Run local rule checks"><span id="label">Run</span></button>
    <button id="other" title="Run LanguageTool Offline checks">Run</button>`;
  return { run: document.getElementById("run")!, label: document.getElementById("label")!, other: document.getElementById("other")! };
}

describe("page tooltips", () => {
  it("take the title off the hovered control, show it after the delay and give it back on leaving", () => {
    const { run, label } = page();
    hover(label);
    expect(run.hasAttribute("title")).toBe(false);
    expect(run.getAttribute(TIP_ATTRIBUTE)).toBe("Run local rule checks");
    expect(tooltip()).toBeNull();
    vi.advanceTimersByTime(500);
    expect(tooltip()?.textContent).toBe("Run local rule checks");
    expect(getComputedStyle(tooltip()!).pointerEvents).toBe("none");
    expect(run.getAttribute("aria-describedby")).toBe(tooltip()!.id);
    leave(run);
    expect(tooltip()).toBeNull();
    expect(run.getAttribute("title")).toBe("Run local rule checks");
    expect(run.hasAttribute(TIP_ATTRIBUTE)).toBe(false);
  });

  it("moving onto a child of the control keeps the tooltip; moving to another control swaps it", () => {
    const { run, label, other } = page();
    hover(run);
    vi.advanceTimersByTime(500);
    hover(label, run);
    expect(tooltip()?.textContent).toBe("Run local rule checks");
    hover(other, label);
    expect(tooltip()).toBeNull();
    expect(run.getAttribute("title")).toBe("Run local rule checks");
    vi.advanceTimersByTime(500);
    expect(tooltip()?.textContent).toBe("Run LanguageTool Offline checks");
  });

  it.each([
    ["a press on the control", (run: Element) => run.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }))],
    ["a key", () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "r", bubbles: true }))],
    ["a scroll", () => document.dispatchEvent(new Event("scroll"))],
    ["the window losing focus", () => window.dispatchEvent(new Event("blur"))],
  ] as [string, (run: Element) => void][])("close on %s", (_name, act) => {
    const { run } = page();
    hover(run);
    vi.advanceTimersByTime(500);
    expect(tooltip()).not.toBeNull();
    act(run);
    expect(tooltip()).toBeNull();
  });

  it("stay closed after their control was pressed until the pointer leaves it", () => {
    const { run, other } = page();
    hover(run);
    run.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
    vi.advanceTimersByTime(2000);
    expect(tooltip()).toBeNull();
    hover(other, run);
    hover(run, other);
    vi.advanceTimersByTime(500);
    expect(tooltip()?.textContent).toBe("Run local rule checks");
  });

  it("close when a dialog opens and do not show over one", async () => {
    const { run } = page();
    hover(run);
    vi.advanceTimersByTime(500);
    const dialog = document.createElement("div");
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-modal", "true");
    dialog.innerHTML = '<button id="inside" title="Close">x</button>';
    document.body.appendChild(dialog);
    await vi.waitFor(() => expect(tooltip()).toBeNull());
    // Outside the open dialog: nothing; inside it: shown, above the dialog's own level.
    leave(run);
    hover(run);
    vi.advanceTimersByTime(500);
    expect(tooltip()).toBeNull();
    dialog.style.position = "fixed";
    dialog.style.zIndex = "180";
    hover(document.getElementById("inside")!, run);
    vi.advanceTimersByTime(500);
    expect(tooltip()?.textContent).toBe("Close");
    expect(tooltip()!.style.zIndex).toBe("180");
  });

  it("keep a title the page writes after a press away from the web view while the pointer rests there", async () => {
    const { run } = page();
    hover(run);
    run.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
    run.setAttribute("title", "Refresh LanguageTool Offline QA (R)");
    await vi.waitFor(() => expect(run.hasAttribute("title")).toBe(false));
    run.setAttribute("title", "Run LanguageTool Offline checks");
    run.dispatchEvent(new MouseEvent("pointermove", { bubbles: true }));
    expect(run.hasAttribute("title")).toBe(false);
    expect(tooltip()).toBeNull();
    leave(run);
    expect(run.getAttribute("title")).toBe("Run LanguageTool Offline checks");
  });

  it("follow a title the page changes while the control is hovered", async () => {
    const { run } = page();
    hover(run);
    vi.advanceTimersByTime(500);
    run.setAttribute("title", "Install this language pack to enable checks");
    await vi.waitFor(() => expect(tooltip()?.textContent).toBe("Install this language pack to enable checks"));
    expect(run.hasAttribute("title")).toBe(false);
  });
});

describe("placeTooltip", () => {
  const view = { width: 1000, height: 600 };
  it.each([
    ["below the control, centred", { left: 100, top: 100, bottom: 130, width: 60 }, { left: 80, top: 136 }],
    ["kept inside the left edge", { left: 0, top: 100, bottom: 130, width: 20 }, { left: 4, top: 136 }],
    ["kept inside the right edge", { left: 980, top: 100, bottom: 130, width: 20 }, { left: 896, top: 136 }],
    ["above the control near the bottom", { left: 100, top: 570, bottom: 590, width: 60 }, { left: 80, top: 544 }],
  ])("%s", (_name, trigger, expected) => {
    expect(placeTooltip(trigger, { width: 100, height: 20 }, view)).toEqual(expected);
  });
});
