import { act, renderHook, waitFor } from "@testing-library/react";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The core, answered by hand: each call waits until the test settles it.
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
    new Promise((resolve, reject) => {
      calls.push({ name, args, resolve, reject });
      if (name === "cancel_document_parse" || name === "close_translation_document") resolve(null);
    }),
}));

const { useCheckDocument } = await import("./useCheckDocument");

function reply(version: number, sources: string[], langs: { sourceLang?: string; targetLang?: string } = {}) {
  return JSON.stringify({
    version,
    document: {
      fileName: "f.sdlxliff",
      ...langs,
      segments: {
        paragraphIds: sources.map((_, i) => `p${i}`),
        paragraphSizes: sources.map(() => 1),
        tradosSegmentIds: sources.map((_, i) => String(i + 1)),
        rawSources: sources,
        rawTargets: sources.map(() => ""),
        locked: sources.length ? [0] : [],
      },
    },
  });
}
const named = (name: string) => calls.filter((c) => c.name === name);

describe("useCheckDocument", () => {
  beforeEach(() => {
    calls.length = 0;
  });
  afterEach(() => vi.restoreAllMocks());

  it("shows only the last of two opens and takes over known document languages", async () => {
    const { result } = renderHook(() => useCheckDocument("en"));
    let first!: Promise<void>;
    let second!: Promise<void>;
    act(() => {
      first = result.current.openFileByPath("/w/first.SDLXLIFF");
    });
    act(() => {
      second = result.current.openFileByPath("/w/second.xliff");
    });
    const [a, b] = named("open_translation_file");
    expect(a.args).toMatchObject({ filePath: "/w/first.SDLXLIFF", fileName: "first.SDLXLIFF" });
    // The first open was aborted: its core request is cancelled and its late answer dropped.
    expect(named("cancel_document_parse").map((c) => c.args.requestId)).toEqual([a.args.requestId]);
    await act(async () => {
      b.resolve(reply(2, ["two", "three"], { sourceLang: "de", targetLang: "x-abc" }));
      a.resolve(reply(1, ["one"]));
      await Promise.all([first, second]);
    });
    expect(result.current.segments.map((s) => s.source)).toEqual(["two", "three"]);
    expect(result.current.file?.name).toBe("second.xliff");
    expect(result.current.coreVersion).toBe(2);
    expect(result.current.sourceLang).toBe("de");
    expect(result.current.targetLang).toBe("zh"); // a private-use tag leaves the picker alone
    expect(result.current.parsing).toBe(false);

    act(() => result.current.setIgnoreLocked(true));
    expect(result.current.visibleSegments.map((s) => s.source)).toEqual(["three"]);
  });

  it("keeps one error message: a refused name, a failed open with the reader's words, a run error", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { result } = renderHook(() => useCheckDocument("en"));
    await act(() => result.current.openFileByPath("/w/a.docx"));
    expect(result.current.error).toEqual({ kind: "file" });
    expect(calls).toHaveLength(0);

    let opening!: Promise<void>;
    act(() => {
      opening = result.current.openFileByPath("/w/bad.sdlxliff");
    });
    expect(result.current.error).toBeNull(); // an open clears the earlier message
    await act(async () => {
      named("open_translation_file")[0].reject("Start-end tags mismatch at offset 3");
      await opening;
    });
    expect(result.current.error).toEqual({ kind: "open", detail: "Start-end tags mismatch at offset 3" });
    expect(result.current.segments).toEqual([]);
    expect(result.current.file?.name).toBe("bad.sdlxliff");
    expect(errors).toHaveBeenCalled();

    // A run's failure takes the same place, and its clearing clears it.
    act(() => result.current.reportRunError("Analysis cancelled by user."));
    expect(result.current.error).toEqual({ kind: "run", message: "Analysis cancelled by user." });
    await act(() => result.current.openFileObject(new File(["x"], "b.SDLXLIFF")));
    expect(result.current.error).toEqual({ kind: "file" }); // the picker compares letter case
    act(() => result.current.reportRunError(null));
    expect(result.current.error).toBeNull();
    act(() => result.current.reportRunError("failed"));
    act(() => result.current.clearFile());
    expect(result.current.error).toBeNull();
  });

  it("re-syncs before runs: engines share one re-read; a changed file replaces the segments", async () => {
    const { result } = renderHook(() => useCheckDocument("en"));
    let opening!: Promise<void>;
    act(() => {
      opening = result.current.openFileByPath("/w/a.sdlxliff");
    });
    await act(async () => {
      named("open_translation_file")[0].resolve(reply(5, ["old", "text"]));
      await opening;
    });
    let local!: Promise<unknown>;
    let ai!: Promise<unknown>;
    act(() => {
      local = result.current.syncDocumentBeforeRun("local");
      ai = result.current.syncDocumentBeforeRun("ai");
    });
    await waitFor(() => expect(named("sync_translation_file")).toHaveLength(1));
    expect(named("sync_translation_file")[0].args).toMatchObject({ filePath: "/w/a.sdlxliff", knownVersion: 5 });
    expect(result.current.preparing).toMatchObject({ local: 1, ai: 1 });
    let answers!: unknown[];
    await act(async () => {
      named("sync_translation_file")[0].resolve(reply(6, ["new", "text", "more"]));
      answers = await Promise.all([local, ai]);
    });
    for (const segments of answers) expect((segments as { source: string }[]).map((s) => s.source)).toEqual(["new", "text", "more"]);
    expect(result.current.coreVersion).toBe(6);
    expect(result.current.preparing).toMatchObject({ local: 0, ai: 0 });

    // An unreadable file: the run goes on with what is on screen.
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    let again!: Promise<unknown>;
    act(() => {
      again = result.current.syncDocumentBeforeRun("lt");
    });
    await waitFor(() => expect(named("sync_translation_file")).toHaveLength(2));
    await act(async () => {
      named("sync_translation_file")[1].reject("Translation file is unavailable: No such file or directory");
      await again;
    });
    expect(((await again) as unknown[]).length).toBe(3);
    expect(warn).toHaveBeenCalledWith("Could not re-fetch file from disk before QA:", expect.anything());
  });

  it("names its workspace in every document command, and a run right after a re-read names the new version", async () => {
    const { result } = renderHook(() => useCheckDocument("en", undefined, "practice"));
    const stale = result.current.documentVersion;
    let opening!: Promise<void>;
    act(() => {
      opening = result.current.openFileByPath("/w/template.sdlxliff");
    });
    expect(named("open_translation_file")[0].args).toMatchObject({ workspace: "practice" });
    await act(async () => {
      named("open_translation_file")[0].resolve(reply(7, ["one"]));
      await opening;
    });
    expect(result.current.documentVersion()).toBe(7);

    let versionAtRun = 0;
    let syncing!: Promise<void>;
    act(() => {
      // What the run hook does: re-read, then start the engine at once.
      syncing = result.current.syncDocumentBeforeRun("local").then(() => {
        versionAtRun = stale();
      });
    });
    await waitFor(() => expect(named("sync_translation_file")).toHaveLength(1));
    expect(named("sync_translation_file")[0].args).toMatchObject({ knownVersion: 7, workspace: "practice" });
    await act(async () => {
      named("sync_translation_file")[0].resolve(reply(8, ["one", "two"]));
      await syncing;
    });
    expect(versionAtRun).toBe(8);

    act(() => result.current.clearFile());
    expect(named("close_translation_document")[0].args).toEqual({ version: 8, workspace: "practice" });
    expect(result.current.documentVersion()).toBe(0);
  });
  it("lets the closed document go right after a clear", async () => {
    setFlagsFromString("--expose-gc");
    const collect = runInNewContext("gc") as () => void;
    const { result } = renderHook(() => useCheckDocument("en"));
    let opening!: Promise<void>;
    act(() => {
      opening = result.current.openFileByPath("/w/large.sdlxliff");
    });
    await act(async () => {
      named("open_translation_file")[0].resolve(reply(1, ["one", "two", "three"]));
      await opening;
    });
    const closed = new WeakRef(result.current.segments);
    expect(closed.deref()).toHaveLength(3);
    act(() => result.current.clearFile());
    // The page renders the clear, then once more.
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(result.current.segments).toEqual([]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    collect();
    expect(closed.deref()).toBeUndefined();
  });
});
