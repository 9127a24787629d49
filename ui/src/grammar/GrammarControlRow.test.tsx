import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { GrammarControlRow, packageProgressLabel, type GrammarControlRowProps } from "./GrammarControlRow";
import type { LtPackageProgress } from "./statusTypes";

afterEach(cleanup);

function renderRow(props: Partial<GrammarControlRowProps>) {
  const handlers = { onRunLTQA: vi.fn(), onCancelLTQA: vi.fn(), onManageLT: props.onManageLT };
  render(
    <GrammarControlRow
      segmentsCount={3}
      uiLang="en"
      isLTSupported
      isLTLanguageInstalled
      isLTAnalyzing={false}
      ltProgress={{ current: 0, total: 0 }}
      {...props}
      {...handlers}
    />,
  );
  return handlers;
}

describe("the grammar row", () => {
  it("runs an installed pack, and without a manager also a missing one (the run explains)", () => {
    for (const installed of [true, false]) {
      cleanup();
      const { onRunLTQA } = renderRow({ isLTLanguageInstalled: installed });
      const button = screen.getByRole("button", { name: installed ? "Run" : "Install" });
      fireEvent.click(button);
      expect(onRunLTQA).toHaveBeenCalledTimes(1);
    }
  });

  it("opens the manager for a missing pack when there is one", () => {
    const onManageLT = vi.fn();
    const { onRunLTQA } = renderRow({ isLTLanguageInstalled: false, onManageLT });
    fireEvent.click(screen.getByRole("button", { name: "Install" }));
    expect(onManageLT).toHaveBeenCalledTimes(1);
    expect(onRunLTQA).not.toHaveBeenCalled();
  });

  it("shows progress and a cancel button while a run is in flight", () => {
    const { onCancelLTQA } = renderRow({ isLTAnalyzing: true, ltProgress: { current: 1, total: 3 } });
    expect(screen.getByText("1/3")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onCancelLTQA).toHaveBeenCalledTimes(1);
    cleanup();
    renderRow({ isLTAnalyzing: true });
    expect(screen.getByText("Checking")).toBeTruthy();
  });

  it.each([
    ["zh", "运行", "安装"],
    ["de", "Ausführen", "Installieren"],
    ["ja", "実行", "インストール"],
    ["es", "Ejecutar", "Instalar"],
  ] as const)("speaks the interface language (%s) like the local rules' button beside it", (uiLang, run, install) => {
    renderRow({ uiLang });
    expect(screen.getByRole("button", { name: run })).toBeTruthy();
    cleanup();
    renderRow({ uiLang, isLTLanguageInstalled: false });
    expect(screen.getByRole("button", { name: install })).toBeTruthy();
  });

  it("is disabled without segments and hidden for an unsupported language without a manager", () => {
    renderRow({ segmentsCount: 0 });
    expect((screen.getByRole("button", { name: "Run" }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    renderRow({ isLTSupported: false });
    expect(screen.queryByText("LanguageTool Offline")).toBeNull();
  });
});

describe("package progress", () => {
  const progress = (fields: Partial<LtPackageProgress>): LtPackageProgress => ({
    packageId: "de",
    phase: "download",
    downloadedBytes: 0,
    totalBytes: 0,
    message: null,
    ...fields,
  });
  it.each([
    [progress({ downloadedBytes: 50, totalBytes: 200 }), "Downloading 25%"],
    [progress({ downloadedBytes: 250, totalBytes: 200 }), "Downloading 100%"],
    [progress({ downloadedBytes: 5 }), "Downloading…"],
    [progress({ downloadedBytes: 50, totalBytes: 80, overallDownloadedBytes: 150, overallTotalBytes: 1000 }), "Downloading 15%"],
  ])("%j reads %s", (value, label) => {
    expect(packageProgressLabel(value)).toBe(label);
  });

  it("reads in the interface language", () => {
    expect(packageProgressLabel(progress({ downloadedBytes: 50, totalBytes: 200 }), "de")).toBe("Wird heruntergeladen 25%");
    expect(packageProgressLabel(progress({ downloadedBytes: 5 }), "zh")).toBe("下载中…");
  });
});
