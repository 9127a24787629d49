import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import * as bridge from "../bridge";
import { motionPreferenceStore } from "../shell/motionPreference";
import { ONBOARDING_COMPLETED_KEY } from "./completionFlag";
import { OnboardingGuide } from "./OnboardingGuide";
import { EMPTY_GUIDE_SNAPSHOT, guideStepStore, guideWorkspaceStore, practiceStepStore, type GuideWorkspaceSnapshot } from "./stores";

function publish(snapshot: Partial<GuideWorkspaceSnapshot>) {
  act(() => guideWorkspaceStore.set({ ...guideWorkspaceStore.get(), ...snapshot }));
}

function nextButton() {
  return document.querySelector<HTMLButtonElement>("[data-guide-next]")!;
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("vantaproof_ui_language", "en");
  guideWorkspaceStore.set(EMPTY_GUIDE_SNAPSHOT);
  practiceStepStore.set(-1);
});
afterEach(cleanup);

describe("OnboardingGuide", () => {
  it("opens by itself once enabled, publishes its page and writes the flag when skipped", () => {
    const view = render(<OnboardingGuide enabled={false} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    view.rerender(<OnboardingGuide enabled />);
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(guideStepStore.get()).toBe(0);
    expect(screen.getByText("Import a document")).toBeTruthy();
    fireEvent.click(screen.getByText("Skip", { selector: "[data-guide-skip]" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(guideStepStore.get()).toBeNull();
    expect(localStorage.getItem(ONBOARDING_COMPLETED_KEY)).toBe("true");
  });

  it("stays closed after it was completed once", () => {
    localStorage.setItem(ONBOARDING_COMPLETED_KEY, "true");
    render(<OnboardingGuide enabled />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("Escape closes it, but not while the glossary manager is open", () => {
    render(<OnboardingGuide enabled />);
    publish({ modalOpen: true });
    fireEvent.keyDown(window, { key: "Escape" });
    publish({ modalOpen: false });
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("walks the pages: import waits for the document, checks move on when a run finishes", () => {
    render(<OnboardingGuide enabled />);
    expect(nextButton().disabled).toBe(true);
    publish({ exampleDocument: true, documentReady: true });
    fireEvent.click(nextButton());
    expect(screen.getByText("Add and edit terminology")).toBeTruthy();
    expect(nextButton().textContent).toBe("Continue without terminology");
    fireEvent.click(nextButton());
    expect(screen.getByText("Choose your checks")).toBeTruthy();
    publish({ checking: true });
    expect(screen.getByText("Choose your checks")).toBeTruthy();
    publish({ checking: false, checked: true, issueCount: 4, revision: guideWorkspaceStore.get().revision + 1 });
    expect(screen.getByText("Review the results")).toBeTruthy();
    expect(nextButton().textContent).toBe("Start practice");
  });

  it("the practice shows its counter and completes only after the refresh's analysis", () => {
    render(<OnboardingGuide enabled />);
    publish({ exampleDocument: true, documentReady: true, checked: true, revision: 1 });
    fireEvent.click(nextButton());
    fireEvent.click(nextButton());
    fireEvent.click(nextButton()); // page 2 -> 3 (a check exists)
    fireEvent.click(nextButton()); // start practice
    expect(practiceStepStore.get()).toBe(0);
    expect(document.querySelector("[data-guide-practice-counter]")?.textContent).toBe("1 / 7");
    expect(document.querySelector("[data-guide-instruction]")?.textContent).toMatch(/^First select the highlighted uppercase category/);
    act(() => practiceStepStore.set(6));
    act(() => practiceStepStore.set(7));
    expect(document.querySelector("[data-guide-instruction]")?.textContent).toMatch(/^Press R to refresh/);
    expect(document.querySelector("[data-guide-backdrop]")).not.toBeNull();
    expect(document.querySelector("[data-guide-highlight]")).toBeNull();
    expect(nextButton().disabled).toBe(true);
    publish({ revision: 2 });
    expect(document.querySelector("[data-guide-instruction]")?.textContent).toMatch(/^Practice complete/);
    expect(nextButton().disabled).toBe(false);
    fireEvent.click(nextButton());
    expect(screen.getByText("Export a report")).toBeTruthy();
    expect(nextButton().textContent).toBe("Get started");
  });

  // The practice at its last step with the refresh's analysis arrived.
  function completePractice() {
    publish({ exampleDocument: true, documentReady: true, checked: true, revision: 1 });
    fireEvent.click(nextButton());
    fireEvent.click(nextButton());
    fireEvent.click(nextButton());
    fireEvent.click(nextButton()); // start practice
    act(() => practiceStepStore.set(6));
    act(() => practiceStepStore.set(7));
    publish({ revision: 2 });
  }

  it.each([
    ["with motion", false],
    ["with reduced motion", true],
  ])("celebrates completion and pulses the highlight %s", (_name, reduced) => {
    vi.useFakeTimers();
    vi.spyOn(motionPreferenceStore, "getSnapshot").mockReturnValue(reduced);
    // A practice target the tracking can measure: the whitelist manager button of step 1.
    const workspace = document.createElement("div");
    workspace.setAttribute("data-guide-workspace", "");
    workspace.innerHTML = `<button data-guide="open-whitelist">Whitelist</button>`;
    document.body.append(workspace);
    workspace.firstElementChild!.getBoundingClientRect = () => DOMRect.fromRect({ x: 300, y: 200, width: 80, height: 24 });
    try {
      render(<OnboardingGuide enabled />);
      publish({ exampleDocument: true, documentReady: true, checked: true, revision: 1 });
      for (let i = 0; i < 4; i++) fireEvent.click(nextButton());
      act(() => practiceStepStore.set(1));
      act(() => void vi.advanceTimersByTime(50));
      const highlight = document.querySelector("[data-guide-highlight]");
      expect(highlight).not.toBeNull();
      expect(highlight!.classList.contains("sorvantide-guide-attention")).toBe(!reduced);

      act(() => practiceStepStore.set(6));
      act(() => practiceStepStore.set(7));
      publish({ revision: 2 });
      act(() => void vi.advanceTimersByTime(50));
      expect(document.querySelectorAll("[data-guide-fireworks] .sorvantide-firework-dot")).toHaveLength(reduced ? 0 : 28);
    } finally {
      workspace.remove();
      vi.useRealTimers();
    }
  });

  it("clears the fireworks after 1.6 s even when the card moves on meanwhile", () => {
    vi.useFakeTimers();
    vi.spyOn(motionPreferenceStore, "getSnapshot").mockReturnValue(false);
    try {
      render(<OnboardingGuide enabled />);
      completePractice();
      act(() => void vi.advanceTimersByTime(50));
      expect(document.querySelector("[data-guide-fireworks]")).not.toBeNull();
      fireEvent.click(nextButton());
      expect(screen.getByText("Export a report")).toBeTruthy();
      act(() => void vi.advanceTimersByTime(1600));
      expect(document.querySelector("[data-guide-fireworks]")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps measuring the card after a dialog hid it, so the last page still aligns its bottom with the target's", () => {
    vi.useFakeTimers();
    // Resize observers as the browser runs them: each reports the size its element has now.
    const observers = new Set<{ callback: () => void }>();
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(readonly callback: () => void) {}
        observe() {
          observers.add(this);
        }
        disconnect() {
          observers.delete(this);
        }
      },
    );
    const reportSizes = () => act(() => observers.forEach((observer) => observer.callback()));
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.isConnected && this.hasAttribute("data-guide-card") ? 200 : 0;
    });
    const workspace = document.createElement("div");
    workspace.setAttribute("data-guide-workspace", "");
    workspace.innerHTML = `<button data-guide="export-report">Export report</button>`;
    document.body.append(workspace);
    workspace.firstElementChild!.getBoundingClientRect = () => DOMRect.fromRect({ x: 900, y: 500, width: 100, height: 30 });
    try {
      render(<OnboardingGuide enabled />);
      publish({ exampleDocument: true, documentReady: true, checked: true, revision: 1 });
      fireEvent.click(nextButton());
      fireEvent.click(nextButton());
      fireEvent.click(nextButton());
      publish({ exampleDocument: false });
      fireEvent.click(nextButton());
      expect(screen.getByText("Export a report")).toBeTruthy();
      // The glossary manager opens and closes: the card leaves and comes back.
      publish({ modalOpen: true });
      expect(document.querySelector("[data-guide-card]")).toBeNull();
      publish({ modalOpen: false });
      act(() => void vi.advanceTimersByTime(50));
      reportSizes();
      // Highlight 895..1005 × 495..535; no room on the right, so left of it, bottoms aligned.
      const card = document.querySelector<HTMLElement>("[data-guide-card]")!;
      expect([card.style.left, card.style.top]).toEqual(["529px", "335px"]);
    } finally {
      workspace.remove();
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
  });

  it("the tray's guide item opens it again after it was completed, at the first page", () => {
    localStorage.setItem(ONBOARDING_COMPLETED_KEY, "true");
    vi.spyOn(bridge, "isDesktopShell").mockReturnValue(true);
    render(<OnboardingGuide enabled />);
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => window.__sorvantideDispatch?.({ kind: "event", name: "app-onboarding-request", payload: null }));
    expect(screen.getByText("Import a document")).toBeTruthy();
    vi.restoreAllMocks();
  });

  it("reopening starts at the first page with the practice reset", () => {
    const view = render(<OnboardingGuide enabled />);
    publish({ exampleDocument: true, documentReady: true });
    fireEvent.click(nextButton());
    act(() => practiceStepStore.set(3));
    fireEvent.click(screen.getByText("Skip", { selector: "[data-guide-skip]" }));
    view.unmount();
    localStorage.removeItem(ONBOARDING_COMPLETED_KEY);
    render(<OnboardingGuide enabled />);
    expect(screen.getByText("Import a document")).toBeTruthy();
    expect(practiceStepStore.get()).toBe(-1);
  });
});
