import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { CHECK_INTERVAL_MS, UpdateController, type UpdateServices } from "./UpdateController";
import type { Release, UpdateStatus } from "./updateTypes";
import { publishUiLanguage } from "../i18n";

const release = (overrides: Partial<Release> = {}): Release => ({
  version: "1.3.0",
  url: "https://updates.example/download/sorvantide/1.3.0/Sorvantide.exe",
  file_name: "Sorvantide.exe",
  size: 4096,
  sha256: "ab".repeat(32),
  notes: "Line one\nLine two",
  mandatory: false,
  ...overrides,
});

const status = (overrides: Partial<UpdateStatus> = {}): UpdateStatus => ({
  development: false,
  current_version: "1.2.9",
  recognized: true,
  latest: release(),
  update_available: true,
  ...overrides,
});

/** A core stand-in: answers per command, and delivers events to the listeners. */
function fakeCore(answers: Record<string, (args: unknown) => Promise<unknown>> = {}) {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const calls: Array<{ name: string; args: unknown }> = [];
  const invoke = vi.fn(async (name: string, args?: unknown) => {
    calls.push({ name, args });
    const answer = answers[name];
    return answer ? answer(args) : null;
  });
  const services: UpdateServices = {
    insideApp: () => true,
    invoke: invoke as unknown as UpdateServices["invoke"],
    listen: <T,>(event: string, handler: (payload: T) => void) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler as (payload: unknown) => void);
      listeners.set(event, set);
      return () => set.delete(handler as (payload: unknown) => void);
    },
  };
  const emit = (event: string, payload: unknown = null) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  };
  const named = (name: string) => calls.filter((call) => call.name === name);
  return { services, invoke, emit, named, calls, listeners };
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  window.localStorage.setItem("vantaproof_ui_language", "en");
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("UpdateController schedule", () => {
  it("does nothing outside the application", async () => {
    const core = fakeCore();
    const { container } = render(
      <UpdateController enabled services={{ ...core.services, insideApp: () => false }} />,
    );
    await advance(CHECK_INTERVAL_MS + 5_000);
    core.emit("app-update-request");
    expect(core.invoke).not.toHaveBeenCalled();
    expect(core.listeners.size).toBe(0);
    expect(container.innerHTML).toBe("");
  });

  it("checks 2 s after enabling, then every 360 minutes; the guide cancels and re-arms the first check", async () => {
    const core = fakeCore({ check_app_update: async () => status({ update_available: false, latest: null }) });
    const view = render(<UpdateController enabled={false} services={core.services} />);
    await advance(10_000);
    expect(core.named("check_app_update")).toHaveLength(0);

    view.rerender(<UpdateController enabled services={core.services} />);
    await advance(1_000);
    view.rerender(<UpdateController enabled paused services={core.services} />);
    await advance(5_000);
    expect(core.named("check_app_update")).toHaveLength(0);

    view.rerender(<UpdateController enabled paused={false} services={core.services} />);
    await advance(1_999);
    expect(core.named("check_app_update")).toHaveLength(0);
    await advance(1);
    expect(core.named("check_app_update")).toHaveLength(1);
    await advance(CHECK_INTERVAL_MS);
    expect(core.named("check_app_update")).toHaveLength(2);
  });
});

describe("UpdateController dialog", () => {
  it("opens by itself once per release, and again when it turns mandatory", async () => {
    let answer = status();
    const core = fakeCore({ check_app_update: async () => answer });
    render(<UpdateController enabled services={core.services} />);
    await advance(2_000);
    expect(screen.getByRole("heading", { name: "Sorvantide updates" })).toBeTruthy();
    expect(core.named("show_update_window")).toHaveLength(1);
    expect(screen.getByTestId("update-status-line").textContent).toBe("Update available \u00b7 1.3.0");
    expect(screen.getByText("Sorvantide 1.2.9 \u2192 1.3.0")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    expect(screen.queryByRole("heading")).toBeNull();
    await advance(CHECK_INTERVAL_MS);
    expect(screen.queryByRole("heading")).toBeNull();

    answer = status({ latest: release({ mandatory: true }) });
    await advance(CHECK_INTERVAL_MS);
    expect(screen.getByRole("heading", { name: "Required Sorvantide update" })).toBeTruthy();
    expect(core.named("show_update_window")).toHaveLength(2);
  });

  it("keeps a mandatory release on screen and offers retry after a failed installation", async () => {
    const core = fakeCore({
      check_app_update: async () => status({ latest: release({ mandatory: true }) }),
      install_app_update: async () => {
        throw "下载文件校验失败，请重新下载。";
      },
    });
    render(<UpdateController enabled services={core.services} />);
    await advance(2_000);
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Later" })).toBeNull();
    const dialog = document.querySelector("dialog") as HTMLDialogElement;
    fireEvent(dialog, new Event("cancel", { cancelable: true }));
    expect(screen.getByRole("heading", { name: "Required Sorvantide update" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Confirm and update" }));
    await settle();
    expect(core.named("install_app_update")[0]?.args).toEqual({ expectedSha256: "ab".repeat(32) });
    expect(screen.getByRole("alert").textContent).toBe("下载文件校验失败，请重新下载。");
    expect(screen.getByRole("button", { name: "Retry update" })).toBeTruthy();
  });

  it("after a failed optional installation it offers a new check and never claims to be up to date", async () => {
    const core = fakeCore({
      check_app_update: async () => status(),
      install_app_update: async () => {
        throw "";
      },
    });
    render(<UpdateController enabled services={core.services} />);
    await advance(2_000);
    fireEvent.click(screen.getByRole("button", { name: "Update and restart" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Update failed. Please try again later.");
    expect(screen.getByTestId("update-status-line").textContent).not.toBe("You are up to date.");
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Update and restart" })).toBeNull();
  });

  it("shows download progress, ignoring a zero total and capping at 100", async () => {
    let finish: () => void = () => {};
    const core = fakeCore({
      check_app_update: async () => status(),
      install_app_update: () => new Promise<null>((resolve) => (finish = () => resolve(null))),
    });
    render(<UpdateController enabled services={core.services} />);
    await advance(2_000);
    fireEvent.click(screen.getByRole("button", { name: "Update and restart" }));
    await settle();
    expect(screen.getByTestId("update-status-line").textContent).toBe("Downloading and verifying…");
    await act(async () => core.emit("app-update-progress", { downloaded: 1024, total: 4096 }));
    expect(screen.getByText("25%")).toBeTruthy();
    await act(async () => core.emit("app-update-progress", { downloaded: 9, total: 0 }));
    expect(screen.getByText("25%")).toBeTruthy();
    await act(async () => core.emit("app-update-progress", { downloaded: 5000, total: 4096 }));
    expect(screen.getByText("100%")).toBeTruthy();
    // Escape and the close button do nothing while installing.
    fireEvent(document.querySelector("dialog") as HTMLDialogElement, new Event("cancel", { cancelable: true }));
    expect((screen.getByRole("button", { name: "Close" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish());
  });

  it("status lines: unknown build even with a release; none for a recognised build without one", async () => {
    let answer = status({ recognized: false, current_version: null, update_available: false });
    const core = fakeCore({ check_app_update: async () => answer });
    render(<UpdateController enabled services={core.services} />);
    await act(async () => core.emit("app-update-request"));
    await settle();
    expect(screen.getByTestId("update-status-line").textContent).toBe(
      "This executable has no registered version. Automatic updates are unavailable.",
    );
    answer = status({ latest: null, update_available: false });
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    await settle();
    expect(screen.getByTestId("update-status-line").textContent).toBe("No release published yet.");
  });
});

describe("UpdateController and the tray", () => {
  it("ignores tray requests while paused or installing, and opens the dialog with a check otherwise", async () => {
    let finish: () => void = () => {};
    const core = fakeCore({
      check_app_update: async () => status(),
      install_app_update: () => new Promise<null>((resolve) => (finish = () => resolve(null))),
    });
    const view = render(<UpdateController enabled paused services={core.services} />);
    await act(async () => core.emit("app-update-request"));
    expect(core.named("check_app_update")).toHaveLength(0);

    view.rerender(<UpdateController enabled services={core.services} />);
    await act(async () => core.emit("app-update-request"));
    await settle();
    expect(core.named("check_app_update")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Update and restart" }));
    await settle();
    await act(async () => core.emit("app-update-request"));
    await advance(2_000);
    expect(core.named("check_app_update")).toHaveLength(1);
    await act(async () => finish());
  });

  it("keeps the tray's texts and states in step, and follows the language without a new check", async () => {
    const core = fakeCore({ check_app_update: async () => status() });
    render(<UpdateController enabled services={core.services} />);
    await settle();
    const last = () => core.named("sync_update_tray").at(-1)?.args as {
      labels: Record<string, string>;
      enabled: boolean;
      guideEnabled: boolean;
    };
    expect(last().labels).toMatchObject({ version: "Version", check: "Check for updates", uiLanguage: "en" });
    expect(last().enabled).toBe(true);

    await advance(2_000);
    expect(last().labels.check).toBe("Update available \u00b7 1.3.0");
    const checks = core.named("check_app_update").length;

    await act(async () => publishUiLanguage("de"));
    expect(last().labels).toMatchObject({ version: "Version", unknown: "Noch nicht erkannt", uiLanguage: "de" });
    expect(last().labels.check).toBe("Update verfügbar \u00b7 1.3.0");
    expect(screen.getByRole("button", { name: "Später" })).toBeTruthy();
    expect(core.named("check_app_update")).toHaveLength(checks);
  });

  it("disables the tray's check item while paused or checking, and both items during an installation", async () => {
    let finish: () => void = () => {};
    let answer: (value: UpdateStatus) => void = () => {};
    const core = fakeCore({
      check_app_update: () => new Promise<UpdateStatus>((resolve) => (answer = resolve)),
      install_app_update: () => new Promise<null>((resolve) => (finish = () => resolve(null))),
    });
    const view = render(<UpdateController enabled paused services={core.services} />);
    await settle();
    const last = () =>
      core.named("sync_update_tray").at(-1)?.args as { labels: Record<string, string>; enabled: boolean; guideEnabled: boolean };
    expect(last()).toMatchObject({ enabled: false, guideEnabled: true });
    view.rerender(<UpdateController enabled services={core.services} />);
    await advance(2_000);
    expect(last()).toMatchObject({ labels: { check: "Checking…" }, enabled: false, guideEnabled: true });
    await act(async () => answer(status()));
    expect(last()).toMatchObject({ labels: { check: "Update available \u00b7 1.3.0" }, enabled: true, guideEnabled: true });
    fireEvent.click(screen.getByRole("button", { name: "Update and restart" }));
    await settle();
    expect(last()).toMatchObject({ enabled: false, guideEnabled: false });
    await act(async () => finish());
  });
});
