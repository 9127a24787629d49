import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { useRef } from "react";
import { nextZoomPercent, useSegmentZoom, zoomActionForKey } from "./useSegmentZoom";

const key = (init: Partial<KeyboardEventInit> & { key: string; defaultPrevented?: boolean }) => ({
  code: "",
  ctrlKey: true,
  altKey: false,
  metaKey: false,
  isComposing: false,
  defaultPrevented: false,
  ...init,
});

describe("zoom keys", () => {
  it.each([
    ["Ctrl +", key({ key: "+" }), 1],
    ["Ctrl =", key({ key: "=" }), 1],
    ["Ctrl numpad plus", key({ key: "+", code: "NumpadAdd" }), 1],
    ["Ctrl -", key({ key: "-" }), -1],
    ["Ctrl _", key({ key: "_" }), -1],
    ["Ctrl numpad minus", key({ key: "-", code: "NumpadSubtract" }), -1],
    ["Ctrl 0", key({ key: "0" }), "reset"],
    ["= without Ctrl", key({ key: "=", ctrlKey: false }), null],
    ["Ctrl Alt =", key({ key: "=", altKey: true }), null],
    ["Ctrl Meta =", key({ key: "=", metaKey: true }), null],
    ["Ctrl = while composing", key({ key: "=", isComposing: true }), null],
    ["Ctrl = already handled", key({ key: "=", defaultPrevented: true }), null],
    ["Ctrl 1", key({ key: "1" }), null],
  ])("%s", (_name, event, expected) => {
    expect(zoomActionForKey(event as never)).toBe(expected);
  });

  it("steps by 10 within 50 to 200 %", () => {
    let percent = 100;
    for (let i = 0; i < 11; i++) percent = nextZoomPercent(percent, 1);
    expect(percent).toBe(200);
    expect(nextZoomPercent(50, -1)).toBe(50);
    expect(nextZoomPercent(130, "reset")).toBe(100);
  });
});

function ZoomProbe() {
  const ref = useRef<HTMLDivElement>(null);
  const zoom = useSegmentZoom(ref, true);
  return (
    <div>
      <div ref={ref} data-testid="segments" />
      <output data-testid="percent">{zoom.percent}</output>
      <output data-testid="indicator">{String(zoom.showIndicator)}</output>
      <input data-testid="field" />
    </div>
  );
}

describe("useSegmentZoom", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    document.body.innerHTML = "";
    vi.useRealTimers();
  });

  const press = (target: EventTarget, init: KeyboardEventInit) => {
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ctrlKey: true, ...init });
    act(() => void target.dispatchEvent(event));
    return event;
  };

  it("zooms on Ctrl keys, swallows them, and shows the indicator for 900 ms after the last change", () => {
    const view = render(<ZoomProbe />);
    const event = press(document.body, { key: "=" });
    press(document.body, { key: "=" });
    expect(view.getByTestId("percent").textContent).toBe("120");
    expect(event.defaultPrevented).toBe(true);
    expect(view.getByTestId("indicator").textContent).toBe("true");
    act(() => void vi.advanceTimersByTime(899));
    expect(view.getByTestId("indicator").textContent).toBe("true");
    act(() => void vi.advanceTimersByTime(1));
    expect(view.getByTestId("indicator").textContent).toBe("false");
    press(document.body, { key: "0" });
    expect(view.getByTestId("percent").textContent).toBe("100");
  });

  it("leaves keys alone while typing in a field or while a dialog is open", () => {
    const view = render(<ZoomProbe />);
    const typed = press(view.getByTestId("field"), { key: "=" });
    expect(typed.defaultPrevented).toBe(false);

    const dialog = document.createElement("div");
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-modal", "true");
    document.body.append(dialog);
    press(document.body, { key: "=" });
    expect(view.getByTestId("percent").textContent).toBe("100");

    dialog.setAttribute("hidden", ""); // a hidden dialog does not count
    press(document.body, { key: "=" });
    expect(view.getByTestId("percent").textContent).toBe("110");
  });

  it("does nothing while the zoomed area is inside an aria-hidden workspace", () => {
    const view = render(<ZoomProbe />);
    view.container.setAttribute("aria-hidden", "true");
    press(document.body, { key: "=" });
    expect(view.getByTestId("percent").textContent).toBe("100");
  });
});
