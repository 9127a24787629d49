import { beforeEach, describe, expect, it, vi } from "vitest";

const toasts: Array<{ kind: string; text: string; description?: string }> = [];
vi.mock("sonner", () => {
  const record = (kind: string) => (text: string, options?: { description?: string }) => toasts.push({ kind, text, description: options?.description });
  return { toast: { info: record("info"), error: record("error"), success: record("success"), warning: record("warning") } };
});

const { runGlossaryImport, IMPORT_CANCELLED } = await import("./importGlossary");
import type { GlossaryImportProgress, TermEntry, TermFile } from "./model";

const fileInfo = (name: string, id: string, termCount: number): TermFile => ({ id, name, size: 10, termCount, uploadTime: 1 });
const term = (fileId: string, n: number): TermEntry => ({ id: `${fileId}_${n}`, source: `s${n}`, target: `t${n}`, fileId, fileName: "x" });
const spreadsheet = (name: string) => ({ kind: "spreadsheet" as const, name, nativePath: `/g/${name}` });
const termbase = (name: string) => ({ kind: "termbase" as const, name, nativePath: `/g/${name}` });

describe("runGlossaryImport", () => {
  beforeEach(() => {
    toasts.length = 0;
    vi.spyOn(console, "error").mockImplementation(() => {});
  });

  it("reads files in order, keeps going after a failure and appends what was read", async () => {
    const progress: Array<GlossaryImportProgress | null> = [];
    const loaded: Array<[TermFile[], TermEntry[]]> = [];
    const importSpreadsheet = vi.fn(async (item: { name: string }, fileId?: string) => {
      if (item.name === "bad.xlsx") throw new Error("Empty spreadsheet");
      return { fileInfo: fileInfo(item.name, fileId!, item.name === "empty.csv" ? 0 : 2), terms: item.name === "empty.csv" ? [] : [term(fileId!, 1), term(fileId!, 3)] };
    });
    await runGlossaryImport({
      items: [spreadsheet("a.xlsx"), spreadsheet("bad.xlsx"), spreadsheet("empty.csv")],
      uiLang: "en",
      sourceLang: "en",
      targetLang: "zh",
      setProgress: (p) => progress.push(p),
      onLoaded: (files, terms) => loaded.push([files, terms]),
      importSpreadsheet,
    });
    expect(importSpreadsheet.mock.calls.map(([item, id]) => [item.name, /^file_\d+_[0-9a-z]{5}$/.test(id!)])).toEqual([
      ["a.xlsx", true],
      ["bad.xlsx", true],
      ["empty.csv", true],
    ]);
    // The check page's languages go along: the core tells a csv file's encoding by them.
    expect(importSpreadsheet.mock.calls.map((call) => (call as unknown[])[2])).toEqual([["en", "zh"], ["en", "zh"], ["en", "zh"]]);
    expect(progress).toEqual([{ fileName: "a.xlsx" }, null, { fileName: "bad.xlsx" }, null, { fileName: "empty.csv" }, null]);
    expect(loaded).toHaveLength(1);
    expect(loaded[0][0].map((f) => f.name)).toEqual(["a.xlsx", "empty.csv"]);
    expect(loaded[0][1]).toHaveLength(2);
    expect(toasts).toEqual([
      { kind: "error", text: "Failed to parse bad.xlsx", description: "Empty spreadsheet" },
      { kind: "success", text: "Loaded 2 glossary file(s) with 2 terms", description: undefined },
    ]);
  });

  it("a cancelled termbase keeps the files before it and never reads the ones after", async () => {
    const importSpreadsheet = vi.fn(async (item: { name: string }, fileId?: string) => ({ fileInfo: fileInfo(item.name, fileId!, 1), terms: [term(fileId!, 1)] }));
    const importTermbase = vi.fn(async (_path: string, _name: string, _fileId: string, _s: string, _t: string, requestId: string, onProgress: (p: { completed: number; total: number }) => void) => {
      expect(requestId).toMatch(/^sdltb_[0-9a-f-]{36}$/);
      onProgress({ completed: 1, total: 300 });
      throw new Error(IMPORT_CANCELLED);
    });
    const progress: Array<GlossaryImportProgress | null> = [];
    const loaded: TermFile[][] = [];
    await runGlossaryImport({
      items: [spreadsheet("first.xlsx"), termbase("second.sdltb"), spreadsheet("third.csv")],
      uiLang: "en",
      sourceLang: "en",
      targetLang: "de",
      setProgress: (p) => progress.push(p),
      onLoaded: (files) => loaded.push(files),
      importSpreadsheet,
      loadTermbase: async () => importTermbase,
    });
    expect(importSpreadsheet).toHaveBeenCalledTimes(1);
    expect(importTermbase.mock.calls[0].slice(0, 5)).toEqual(["/g/second.sdltb", "second.sdltb", expect.stringMatching(/^file_/), "en", "de"]);
    expect(progress.slice(2, 5)).toEqual([
      { fileName: "second.sdltb" },
      { fileName: "second.sdltb", requestId: expect.stringMatching(/^sdltb_/) },
      { fileName: "second.sdltb", requestId: expect.stringMatching(/^sdltb_/), completed: 1, total: 300 },
    ]);
    expect(loaded.map((files) => files.map((f) => f.name))).toEqual([["first.xlsx"]]);
    expect(toasts.map((t) => t.text)).toEqual(["Glossary import cancelled", "Loaded 1 glossary file(s) with 1 terms"]);
  });

  it("reports skipped concepts of a termbase, and refuses a browser .sdltb file", async () => {
    const importTermbase = vi.fn(async (_p: string, name: string, fileId: string) => ({ terms: [term(fileId, 7)], fileInfo: fileInfo(name, fileId, 1), skipped: 3 }));
    const loaded: TermEntry[][] = [];
    await runGlossaryImport({
      items: [termbase("tb.sdltb"), new File(["x"], "dropped.SDLTB")],
      uiLang: "zh",
      sourceLang: "en",
      targetLang: "zh",
      setProgress: () => {},
      onLoaded: (_files, terms) => loaded.push(terms),
      loadTermbase: async () => importTermbase,
    });
    expect(toasts.map((t) => [t.kind, t.text])).toEqual([
      ["info", "已跳过 3 个缺少所选语言配对的概念"],
      ["error", "解析文件 dropped.SDLTB 失败"],
      ["success", "已成功加载 1 个术语表，共 1 条术语"],
    ]);
    expect(toasts[1].description).toContain(".sdltb");
    expect(loaded[0].map((t) => t.id)).toEqual([expect.stringMatching(/_7$/)]);
  });

  it("without any file read, nothing is appended and no success toast is shown", async () => {
    const onLoaded = vi.fn();
    await runGlossaryImport({
      items: [spreadsheet("bad.csv")],
      uiLang: "en",
      sourceLang: "en",
      targetLang: "zh",
      setProgress: () => {},
      onLoaded,
      importSpreadsheet: async () => {
        throw new Error("The file is larger than the 64 MB spreadsheet limit.");
      },
    });
    expect(onLoaded).not.toHaveBeenCalled();
    expect(toasts).toEqual([{ kind: "error", text: "Failed to parse bad.csv", description: "The file is larger than the 64 MB spreadsheet limit." }]);
  });
});
