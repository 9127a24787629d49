import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Segment } from "../results/model";

// goto_trados_segment and open_doc_in_trados, answered by the test.
interface Call {
  name: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}
const calls: Call[] = [];
vi.mock("../bridge/ipc", async (original) => ({
  ...(await original<typeof import("../bridge/ipc")>()),
  isDesktopShell: () => true,
  invokeCommand: (name: string, args: Record<string, unknown>) =>
    new Promise((resolve, reject) => calls.push({ name, args, resolve, reject })),
}));
const toasts = vi.hoisted(() => ({ info: vi.fn(), warning: vi.fn(), success: vi.fn(), error: vi.fn() }));
vi.mock("sonner", () => ({ toast: toasts }));

const { useTradosJump } = await import("./useTradosJump");
const { DocumentNotOpenDialog } = await import("./DocumentNotOpenDialog");

const segments = [
  { id: "s1", displayId: "1", tradosSegmentId: "101", source: "", target: "", locked: false },
  { id: "s2", displayId: "2", source: "", target: "", locked: false },
] as unknown as Segment[];

function Results({ fileName, filePath, uiLang = "en" }: { fileName: string; filePath?: string; uiLang?: string }) {
  const [active, setActive] = useState<string | null>(null);
  const jump = useTradosJump({ fileName, filePath, segments, uiLang, setActiveSegmentId: setActive });
  return (
    <>
      {segments.map((s) => (
        <button key={s.id} data-jumping={jump.jumpingSegmentId === s.id || undefined} onClick={() => jump.jumpToSegment(s.displayId, s.id)}>
          jump {s.displayId}
        </button>
      ))}
      <output data-active>{active}</output>
      <DocumentNotOpenDialog {...jump.dialogProps} />
    </>
  );
}

const clipboard = { writeText: vi.fn(async () => undefined) };
const last = () => calls[calls.length - 1];
async function settle(outcome: { ok: unknown } | { error: unknown }) {
  await act(async () => ("ok" in outcome ? last().resolve(outcome.ok) : last().reject(outcome.error)));
}

describe("jumpToSegment", () => {
  beforeEach(() => {
    calls.length = 0;
    Object.values(toasts).forEach((f) => f.mockClear());
    clipboard.writeText.mockClear();
    Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it("sends the Trados segment id with the document name, marks the segment and reports a reset filter", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<Results fileName="Manual.docx.sdlxliff" filePath="/w/Manual.docx.sdlxliff" />);
    fireEvent.click(screen.getByText("jump 1"));
    expect(last()).toMatchObject({
      name: "goto_trados_segment",
      args: { segmentId: "101", fileName: "Manual.docx.sdlxliff", requireMatchingDoc: true },
    });
    expect(screen.getByText("jump 1").dataset.jumping).toBe("true");
    expect(document.querySelector("[data-active]")?.textContent).toBe("s1");
    await settle({ ok: { activated: true, filterCleared: true } });
    expect(toasts.info).toHaveBeenCalledWith("Segment #1 was hidden by filter; filter was reset to jump.", {
      id: "jump-filter-toast",
      duration: 1500,
    });
    await act(async () => vi.advanceTimersByTime(600));
    expect(screen.getByText("jump 1").dataset.jumping).toBeUndefined();
    vi.useRealTimers();

    fireEvent.click(screen.getByText("jump 2"));
    expect(last().args.segmentId).toBe("2");
  });

  it("turns each failure into the dialog or a warning, and always leaves the id on the clipboard", async () => {
    const cases = [
      { name: "document not open", error: "DOC_NOT_OPEN: Trados 当前未打开此文档【a】。", filePath: "/w/a.sdlxliff", dialog: true, toast: null },
      { name: "not running with a path", error: "NOT_RUNNING: 未检测到运行中的 Trados Studio。", filePath: "/w/a.sdlxliff", dialog: true, toast: null },
      { name: "not running without a path", error: "NOT_RUNNING: 未检测到运行中的 Trados Studio。", filePath: undefined, dialog: false, toast: "未检测到运行中的 Trados Studio。" },
      { name: "segment not found", error: "SEGMENT_NOT_FOUND: Trados 未能定位句段【2】。", filePath: "/w/a.sdlxliff", dialog: false, toast: "SEGMENT_NOT_FOUND: Trados 未能定位句段【2】。" },
      { name: "an error record", error: { message: "NOT_RUNNING:   gone" }, filePath: undefined, dialog: false, toast: "gone" },
      { name: "nothing usable", error: 42, filePath: undefined, dialog: false, toast: "Trados jump failed" },
    ];
    for (const c of cases) {
      toasts.warning.mockClear();
      clipboard.writeText.mockClear();
      const view = render(<Results fileName="a.sdlxliff" filePath={c.filePath} />);
      fireEvent.click(screen.getByText("jump 2"));
      await settle({ error: c.error });
      expect(screen.queryByRole("dialog") !== null, c.name).toBe(c.dialog);
      if (c.toast) expect(toasts.warning, c.name).toHaveBeenCalledWith(c.toast, { duration: 1500 });
      else expect(toasts.warning, c.name).not.toHaveBeenCalled();
      expect(clipboard.writeText, c.name).toHaveBeenCalledWith("2");
      view.unmount();
    }
  });

  it("shows the dialog's texts and remembers the active document until another document is shown", async () => {
    const view = render(<Results fileName="Manual.sdlxliff" filePath="/w/Manual.sdlxliff" />);
    fireEvent.click(screen.getByText("jump 1"));
    await settle({ error: "DOC_NOT_OPEN: x" });
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("Document Not Open in Trados");
    expect(dialog.textContent).toContain(
      'Trados Studio does not have "Manual.sdlxliff" open. Would you like Sorvantide to open it in Trados for you?',
    );
    expect(dialog.querySelector("[data-trados-file-path]")?.textContent).toBe("/w/Manual.sdlxliff");
    expect(dialog.textContent).toContain('💡 Selecting "Jump in Active Document" will be remembered for the rest of this file session.');

    fireEvent.click(screen.getByText("Jump in Active Document"));
    expect(screen.getByText("Jumping…")).toBeTruthy();
    for (const label of ["Jumping…", "Cancel", "Open in Trados"]) expect((screen.getByText(label) as HTMLButtonElement).disabled).toBe(true);
    expect(last().args).toEqual({ segmentId: "101", fileName: null, requireMatchingDoc: false });
    await settle({ ok: { activated: true, filterCleared: false } });
    expect(toasts.success).toHaveBeenCalledWith("Jumped to segment #1 in active Trados document (Remembered for this session)", {
      duration: 1500,
    });
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(screen.getByText("jump 2"));
    expect(last().args).toEqual({ segmentId: "2", fileName: null, requireMatchingDoc: false });
    await settle({ error: "NOT_RUNNING: 未检测到运行中的 Trados Studio。" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(toasts.warning).toHaveBeenCalledWith("未检测到运行中的 Trados Studio。", { duration: 1500 });

    view.rerender(<Results fileName="Other.sdlxliff" filePath="/w/Other.sdlxliff" />);
    fireEvent.click(screen.getByText("jump 2"));
    expect(last().args).toEqual({ segmentId: "2", fileName: "Other.sdlxliff", requireMatchingDoc: true });
  });

  it("opens the file in Trados on request and asks to jump again, in Chinese too", async () => {
    render(<Results fileName="" filePath="/w/Guide.sdlxliff" uiLang="zh" />);
    fireEvent.click(screen.getByText("jump 2"));
    expect(last().args.fileName).toBeNull();
    await settle({ error: "NOT_RUNNING: 未检测到运行中的 Trados Studio。" });
    expect(screen.getByRole("dialog").textContent).toContain(
      "未在 Trados Studio 中检测到已打开的【当前文档】。是否由 Sorvantide 自动在 Trados 中打开该文件？",
    );
    fireEvent.click(screen.getByText("在 Trados 中打开"));
    expect(last()).toMatchObject({ name: "open_doc_in_trados", args: { filePath: "/w/Guide.sdlxliff" } });
    expect(screen.getByText("正在打开…")).toBeTruthy();
    await settle({ error: "文件不存在: /w/Guide.sdlxliff" });
    expect(toasts.error).toHaveBeenCalledWith("文件不存在: /w/Guide.sdlxliff", { duration: 1500 });
    expect(screen.getByRole("dialog")).toBeTruthy();

    fireEvent.click(screen.getByText("在 Trados 中打开"));
    await settle({ ok: null });
    expect(toasts.success).toHaveBeenCalledWith("已在 Trados 中打开【当前文档】，请待加载完毕后再次点击跳转。", { duration: 1500 });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(calls.filter((c) => c.name === "goto_trados_segment")).toHaveLength(1);
  });
});
