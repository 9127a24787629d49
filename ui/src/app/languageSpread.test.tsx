import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, within } from "@testing-library/react";
import { CheckWorkspace } from "./CheckWorkspace";
import { UI_LANGUAGE_STORAGE_KEY } from "../i18n";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("interface language across the workspace", () => {
  it("a change in the guide's header reaches the hidden user workspace at once, and is saved", () => {
    localStorage.setItem(UI_LANGUAGE_STORAGE_KEY, "en");
    const view = render(<CheckWorkspace guideOpen incomingCheckRequest={null} onIncomingCheckHandled={() => {}} />);
    const guide = within(view.container.querySelector<HTMLElement>("[data-guide-workspace]")!);
    const user = view.container.querySelector<HTMLElement>("[data-user-workspace]")!;
    expect(user.textContent).toContain("Clear all content");

    fireEvent.click(guide.getByRole("button", { name: "Interface language" }));
    fireEvent.click(guide.getByRole("menuitemradio", { name: "Español" }));

    expect(user.textContent).toContain("Borrar todo el contenido");
    expect(user.textContent).toContain("Aún no hay segmentos");
    expect(localStorage.getItem(UI_LANGUAGE_STORAGE_KEY)).toBe("es");
    expect(document.documentElement.lang).toBe("es");
  });

  it("follows a language saved by another page of the same origin", () => {
    localStorage.setItem(UI_LANGUAGE_STORAGE_KEY, "en");
    const view = render(<CheckWorkspace incomingCheckRequest={null} onIncomingCheckHandled={() => {}} />);
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: UI_LANGUAGE_STORAGE_KEY, newValue: "ko" }));
    });
    expect(view.container.textContent).toContain("모든 내용 지우기");
  });
});
