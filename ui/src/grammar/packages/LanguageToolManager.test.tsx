import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fallbackLanguageToolStatus } from "../status";
import type { LtPackageCatalog, LtPackageProgress, LtStatus } from "../statusTypes";
import { LanguageToolManager, dragPosition, placePanel, sharedActionWidth, zoomOrigin } from "./LanguageToolManager";
import { openLanguageToolManager, type PackageCommands } from "./packageCommands";

const toasts: { kind: string; text: string }[] = [];
vi.mock("sonner", () => ({
  toast: {
    success: (text: string) => toasts.push({ kind: "success", text }),
    error: (text: string) => toasts.push({ kind: "error", text }),
  },
}));

afterEach(() => {
  cleanup();
  toasts.length = 0;
});

const catalog: LtPackageCatalog = {
  schemaVersion: 1,
  platform: "windows-x64",
  languageToolVersion: "6.6",
  generatedAt: null,
  components: ["core", "de", "en"].map((id) => ({
    id,
    type: id === "core" ? "core" : "language",
    languageToolVersion: "6.6",
    packageVersion: "6.6.1",
    fileName: id === "core" ? "core.zip" : `lang-${id}.zip`,
    sizeBytes: 100,
    uncompressedSizeBytes: 200,
    sha256: "a".repeat(64),
    url: "",
    languages: [],
    displayNames: {},
  })),
};

function status(extra: Partial<LtStatus> = {}): LtStatus {
  return { ...fallbackLanguageToolStatus(""), error: null, ...extra };
}

// A fake core: commands resolve at once unless a test says otherwise; progress events
// are delivered through `emit`.
function fakeCore(statuses: LtStatus[]) {
  let progressListener: ((p: LtPackageProgress) => void) | null = null;
  // Each read takes the next status; the last one stays.
  const getStatus = vi.fn(async () => (statuses.length > 1 ? statuses.shift()! : statuses[0]));
  const commands: PackageCommands = {
    getLanguageToolCatalog: vi.fn(async () => catalog),
    installLanguageToolPackage: vi.fn(async () => null),
    installLanguageToolPackageFromArchive: vi.fn(async () => null),
    installLanguageToolQueue: vi.fn(async () => ({ installed: [], skipped: ["de"], coreUpdated: false })),
    cancelLanguageToolOperation: vi.fn(async () => true),
    removeLanguageToolLanguage: vi.fn(async () => null),
    uninstallLanguageTool: vi.fn(async () => null),
    reinstallLanguageTool: vi.fn(async () => null),
    migrateLegacyLanguageTool: vi.fn(async () => null),
    listenLanguageToolProgress: vi.fn(async (callback) => {
      progressListener = callback;
      return () => (progressListener = null);
    }),
  };
  return { commands, getStatus, emit: (p: LtPackageProgress) => act(() => progressListener?.(p)) };
}

function renderManager(core: ReturnType<typeof fakeCore>, extra: { pickArchive?: () => Promise<string | null> } = {}) {
  const onStatusChange = vi.fn();
  render(
    <>
      <button type="button">anchor</button>
      <LanguageToolManager uiLang="en" onStatusChange={onStatusChange} commands={core.commands} getStatus={core.getStatus} confirm={() => true} {...extra} />
    </>,
  );
  return { onStatusChange, anchor: screen.getByRole("button", { name: "anchor" }) };
}

describe("the package manager", () => {
  it("opens at its anchor and closes when the same anchor asks again", async () => {
    const core = fakeCore([status()]);
    const { anchor, onStatusChange } = renderManager(core);
    act(() => openLanguageToolManager(anchor));
    expect(await screen.findByRole("dialog", { name: "LanguageTool" })).toBeTruthy();
    await waitFor(() => expect(onStatusChange).toHaveBeenCalled());
    act(() => openLanguageToolManager(anchor));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("installs the Core and reads the status again", async () => {
    const core = fakeCore([status(), status({ installed: true, managed: true, coreVersion: "6.6", corePackageVersion: "6.6.1" })]);
    const { anchor } = renderManager(core);
    act(() => openLanguageToolManager(anchor));
    const install = await screen.findByRole("button", { name: "Install Core" });
    await waitFor(() => expect((install as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(install);
    await waitFor(() => expect(core.commands.installLanguageToolPackage).toHaveBeenCalledWith("core"));
    await waitFor(() => expect(screen.getByText(/Installed · LanguageTool 6.6 · Extension 6.6.1/)).toBeTruthy());
    expect(screen.queryByRole("button", { name: "Install Core" })).toBeNull();
  });

  it("migrates an older installation once per mount, and offers the Core when migration cannot help", async () => {
    const legacy = status({ installed: true, legacyInstalled: true });
    const core = fakeCore([legacy]);
    (core.commands.migrateLegacyLanguageTool as ReturnType<typeof vi.fn>).mockRejectedValueOnce("没有找到可迁移的旧版 LanguageTool 安装。");
    const { anchor } = renderManager(core);
    act(() => openLanguageToolManager(anchor));
    expect(await screen.findByText(/Migration failed; the legacy installation was kept/)).toBeTruthy();
    expect(core.commands.migrateLegacyLanguageTool).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "Retry migration" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Install Core" })).toBeTruthy();

    act(() => openLanguageToolManager(anchor));
    act(() => openLanguageToolManager(anchor));
    await screen.findByRole("dialog");
    await waitFor(() => expect(core.getStatus.mock.calls.length).toBeGreaterThanOrEqual(3));
    expect(core.commands.migrateLegacyLanguageTool).toHaveBeenCalledTimes(1);
  });

  it("is placed again when its content makes it taller, so it stays inside the window", async () => {
    const observers: (() => void)[] = [];
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: () => void) {
          observers.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    let panelHeight = 50;
    // The drawn box is still scaled by the opening zoom; the layout height is what counts.
    const height = vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("lt-manager-panel") ? panelHeight : 0;
    });
    const box = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      if (this.classList.contains("lt-manager-panel")) return { left: 0, top: 0, right: 320, bottom: panelHeight * 0.92, width: 320, height: panelHeight * 0.92 } as DOMRect;
      if (this.textContent === "anchor") return { left: 100, top: 700, right: 120, bottom: 720, width: 20, height: 20 } as DOMRect;
      return { left: 0, top: 0, right: 0, bottom: 0, width: 0, height: 0 } as DOMRect;
    });
    try {
      const core = fakeCore([status()]);
      const { anchor } = renderManager(core);
      act(() => openLanguageToolManager(anchor));
      const dialog = await screen.findByRole("dialog");
      expect(dialog.style.top).toBe("700px");
      panelHeight = 300;
      act(() => observers.forEach((notify) => notify()));
      expect(dialog.style.top).toBe(`${window.innerHeight - 12 - 300}px`);
    } finally {
      box.mockRestore();
      height.mockRestore();
      vi.unstubAllGlobals();
    }
  });

  it("offers the Core also when a retried migration fails", async () => {
    const core = fakeCore([status({ installed: true, legacyInstalled: true })]);
    (core.commands.migrateLegacyLanguageTool as ReturnType<typeof vi.fn>)
      .mockResolvedValueOnce(null)
      .mockRejectedValueOnce("没有找到可迁移的旧版 LanguageTool 安装。");
    const { anchor } = renderManager(core);
    act(() => openLanguageToolManager(anchor));
    const retry = await screen.findByRole("button", { name: "Retry migration" });
    await waitFor(() => expect((retry as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByRole("button", { name: "Install Core" })).toBeNull();
    fireEvent.click(retry);
    expect(await screen.findByText("没有找到可迁移的旧版 LanguageTool 安装。")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Install Core" })).toBeTruthy();
  });

  it("installs a local archive only under a name the catalog knows", async () => {
    const paths = ["/tmp/lang-de(2).zip", "/tmp/lang-de (2).zip"];
    const core = fakeCore([status({ installed: true, managed: true, coreVersion: "6.6", corePackageVersion: "6.6.1" })]);
    const { anchor } = renderManager(core, { pickArchive: async () => paths.shift() ?? null });
    act(() => openLanguageToolManager(anchor));
    const local = await screen.findByRole("button", { name: "Install from local package" });
    await waitFor(() => expect((local as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(local);
    expect(await screen.findByText(/Unrecognized archive/)).toBeTruthy();
    expect(core.commands.installLanguageToolPackageFromArchive).not.toHaveBeenCalled();
    fireEvent.click(local);
    await waitFor(() =>
      expect(core.commands.installLanguageToolPackageFromArchive).toHaveBeenCalledWith("de", "/tmp/lang-de (2).zip", catalog),
    );
  });

  it("follows progress records and cancels the running operation", async () => {
    const core = fakeCore([status({ installed: true, managed: true, coreVersion: "6.6", corePackageVersion: "6.6.1" })]);
    const { anchor } = renderManager(core);
    act(() => openLanguageToolManager(anchor));
    await screen.findByRole("dialog");
    core.emit({ packageId: "de", phase: "download", downloadedBytes: 50, totalBytes: 100, message: null, queueIndex: 1, queueLength: 1, overallDownloadedBytes: 50, overallTotalBytes: 100 });
    expect(await screen.findByText("Item 1/1")).toBeTruthy();
    expect(screen.getByText("50% · 50 B / 100 B")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel download" }));
    expect(core.commands.cancelLanguageToolOperation).toHaveBeenCalled();
    core.emit({ packageId: "queue", phase: "queue_error", downloadedBytes: 0, totalBytes: 0, message: "下载队列已取消。" });
    expect(await screen.findByText("下载队列已取消。")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Cancel download" })).toBeNull();
  });
});

describe("what a language download tells the user", () => {
  it.each([
    ["names every installed item, the Core first", { installed: ["core", "de"], skipped: [], coreUpdated: true }, "Download and installation complete · Core、German"],
    ["says so when nothing needed installing", { installed: [], skipped: ["de"], coreUpdated: false }, "Selected language packs are already current"],
  ])("%s, as a toast once the panel is closed", async (_name, result, text) => {
    const core = fakeCore([status({ installed: true, managed: true, coreVersion: "6.6", corePackageVersion: "6.6.1" })]);
    let finish: (value: typeof result) => void = () => {};
    (core.commands.installLanguageToolQueue as ReturnType<typeof vi.fn>).mockReturnValueOnce(new Promise((resolve) => (finish = resolve)));
    const { anchor } = renderManager(core);
    act(() => openLanguageToolManager(anchor));
    const row = await screen.findByText("German");
    const download = row.closest("[data-lt-language]")!.querySelector("button")!;
    await waitFor(() => expect(download.disabled).toBe(false));
    fireEvent.click(download);
    act(() => openLanguageToolManager(anchor));
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => finish(result));
    await waitFor(() => expect(toasts).toEqual([{ kind: "success", text }]));
  });

  it("shows a failed record without a message as the load error", async () => {
    const core = fakeCore([status({ installed: true, managed: true, coreVersion: "6.6", corePackageVersion: "6.6.1" })]);
    const { anchor } = renderManager(core);
    act(() => openLanguageToolManager(anchor));
    await screen.findByRole("dialog");
    core.emit({ packageId: "de", phase: "error", downloadedBytes: 0, totalBytes: 0, message: null });
    expect(await screen.findByText(/Could not load the download catalog/)).toBeTruthy();
  });
});

describe("placing the panel", () => {
  it("sits right of the anchor, or left of it at the window's right edge, and stays inside", () => {
    const rect = (left: number, top: number) => ({ left, right: left + 20, top, bottom: top + 20 }) as DOMRect;
    expect(placePanel(rect(100, 100), 1200, 800, 300)).toEqual({ left: 128, top: 100, width: 320 });
    expect(placePanel(rect(1150, 100), 1200, 800, 300)).toEqual({ left: 822, top: 100, width: 320 });
    expect(placePanel(rect(100, 700), 1200, 800, 300).top).toBe(488);
    expect(placePanel(null, 1200, 800, 300)).toEqual({ left: 12, top: 64, width: 320 });
  });

  it.each([
    ["moves with the pointer", { left: 100, top: 100 }, 50, -30, { left: 150, top: 70 }],
    ["held 12 px inside on the left and top", { left: 100, top: 100 }, -500, -500, { left: 12, top: 12 }],
    ["held 12 px inside on the right and bottom", { left: 100, top: 100 }, 5000, 5000, { left: 868, top: 488 }],
  ])("a dragged panel %s", (_name, start, dx, dy, expected) => {
    expect(dragPosition(start, dx, dy, { width: 320, height: 300 }, 1200, 800)).toEqual(expected);
  });

  it("zooms open out of the anchor's centre, kept inside the panel, else its bottom-right corner", () => {
    const panel = { left: 128, top: 100, width: 320 };
    expect(zoomOrigin({ left: 100, top: 100, width: 20, height: 20 } as DOMRect, panel, 300)).toBe("0px 10px");
    expect(zoomOrigin({ left: 200, top: 150, width: 20, height: 20 } as DOMRect, panel, 300)).toBe("82px 60px");
    expect(zoomOrigin(null, panel, 300)).toBe("320px 300px");
  });

  it("gives the three install buttons the widest text's width plus 30, rounded up; 66 unmeasured", () => {
    const measure = (text: string) => text.length * 4.1;
    expect(sharedActionWidth(["Install Core", "Update Core", "Download pack"], measure)).toBe(Math.ceil(13 * 4.1 + 30));
    expect(sharedActionWidth(["a"], null)).toBe(66);
  });
});
