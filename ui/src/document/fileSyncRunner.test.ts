import { describe, expect, it } from "vitest";
import type { Invoke } from "../bridge/commands";
import type { Channel } from "../bridge/events";
import { createFileSyncRunner, FILE_SYNC_CANCELLED } from "./fileSyncRunner";
import { parseSdlxliff, PARSING_CANCELLED, PARSING_FAILED, PARSING_RESULT_UNREADABLE } from "./parseSdlxliff";

interface Call {
  name: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

// A command layer whose answers the test gives by hand.
function fakeCore() {
  const calls: Call[] = [];
  const invoke = <T,>(name: string, args: Record<string, unknown>): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      calls.push({ name, args, resolve: resolve as (v: unknown) => void, reject });
      if (name === "cancel_document_parse") resolve(null as T);
    });
  return { calls, invoke: invoke as unknown as Invoke, named: (name: string) => calls.filter((c) => c.name === name) };
}

const reply = (version: number, source = "Hello") =>
  JSON.stringify({
    version,
    document: {
      fileName: "a.sdlxliff",
      targetLang: "de",
      tagDefs: { pt1: { bpt: "<b>" } },
      segments: {
        paragraphIds: ["p", "q"],
        paragraphSizes: [1, 1],
        tradosSegmentIds: ["1", null],
        rawSources: [source, '<g id="pt1">x</g>'],
        rawTargets: ["Hallo", ""],
        locked: [1],
      },
    },
  });

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("createFileSyncRunner", () => {
  it("shares one run per path and answers null for unchanged text", async () => {
    const core = fakeCore();
    const runner = createFileSyncRunner("check", core.invoke);
    const first = runner.run("/w/a.sdlxliff", "a.sdlxliff", 4);
    const second = runner.run("/w/a.sdlxliff", "other-name.sdlxliff", 9);
    expect(second).toBe(first);
    expect(core.named("sync_translation_file")).toHaveLength(1);
    expect(core.calls[0].args).toMatchObject({ filePath: "/w/a.sdlxliff", fileName: "a.sdlxliff", knownVersion: 4 });
    core.calls[0].resolve(null);
    await expect(first).resolves.toEqual({ version: 4, result: null });

    // Once settled, the next run reads again.
    const third = runner.run("/w/a.sdlxliff", "a.sdlxliff", 4);
    expect(third).not.toBe(first);
    core.named("sync_translation_file")[1].resolve(reply(5, "Changed"));
    const synced = await third;
    expect(synced.version).toBe(5);
    expect(synced.result?.segments.map((s) => s.source)).toEqual(["Changed", "x"]);
  });

  it("a run for another path cancels the one in flight", async () => {
    const core = fakeCore();
    const runner = createFileSyncRunner("check", core.invoke);
    const first = runner.run("/w/a.sdlxliff", "a.sdlxliff", 1);
    const firstId = core.calls[0].args.requestId;
    const second = runner.run("/w/b.sdlxliff", "b.sdlxliff", 1);
    await expect(first).rejects.toMatchObject({ name: "AbortError", message: FILE_SYNC_CANCELLED });
    expect(core.named("cancel_document_parse").map((c) => c.args.requestId)).toEqual([firstId]);
    // The late answer of the cancelled run changes nothing.
    core.calls[0].resolve(reply(2));
    core.named("sync_translation_file")[1].resolve(null);
    await expect(second).resolves.toEqual({ version: 1, result: null });
  });

  it("cancel aborts the run and forgets it; failures pass through", async () => {
    const core = fakeCore();
    const runner = createFileSyncRunner("check", core.invoke);
    const run = runner.run("/w/a.sdlxliff", "a.sdlxliff", 1);
    runner.cancel();
    await expect(run).rejects.toMatchObject({ name: "AbortError", message: FILE_SYNC_CANCELLED });
    const again = runner.run("/w/a.sdlxliff", "a.sdlxliff", 1);
    expect(again).not.toBe(run);
    core.named("sync_translation_file")[1].reject("Translation file is unavailable: No such file or directory");
    await expect(again).rejects.toThrow("Translation file is unavailable: No such file or directory");
    // Once the core says the re-read became a parse, a cancel stops the parse.
    const parsingRun = runner.run("/w/b.sdlxliff", "b.sdlxliff", 1);
    const phase = core.named("sync_translation_file")[2].args.phase as Channel<{ phase: string }>;
    phase.receive(0, { phase: "parsing" });
    runner.cancel();
    await expect(parsingRun).rejects.toMatchObject({ name: "AbortError", message: PARSING_CANCELLED });
    // The core's own cancel answer, told by its code, is the parse's abort.
    const third = runner.run("/w/a.sdlxliff", "a.sdlxliff", 1);
    core.named("sync_translation_file")[3].reject({ code: "cancelled", message: PARSING_CANCELLED, status: null, retryable: false });
    await expect(third).rejects.toMatchObject({ name: "AbortError", message: PARSING_CANCELLED });
    // The same words as a plain failure message are not a cancel.
    const fourth = runner.run("/w/a.sdlxliff", "a.sdlxliff", 1);
    core.named("sync_translation_file")[4].reject(PARSING_CANCELLED);
    await expect(fourth).rejects.toMatchObject({ name: "Error", message: PARSING_CANCELLED });
  });
});

describe("parseSdlxliff", () => {
  it("rebuilds segments that share the file tables", async () => {
    const core = fakeCore();
    const parsed = parseSdlxliff("<xliff/>", "a.sdlxliff", undefined, core.invoke);
    expect(core.calls[0]).toMatchObject({ name: "parse_translation_text", args: { content: "<xliff/>", fileName: "a.sdlxliff" } });
    core.calls[0].resolve(reply(3));
    const doc = await parsed;
    expect(doc.targetLang).toBe("de");
    expect(doc.sourceLang).toBeUndefined();
    const [a, b] = doc.segments;
    expect(a).toMatchObject({ rawSource: "Hello", rawTarget: "Hallo", fileName: "a.sdlxliff", tradosSegmentId: "1" });
    expect(b.rawSource).toBe('<g id="pt1">x</g>');
    expect("tradosSegmentId" in b).toBe(false);
    expect(a.tagDefs).toBe(b.tagDefs);
    expect(a.tagDefs).toBe(doc.tagDefs);
  });

  it("rejects with the abort error, the core's message or the fallbacks", async () => {
    const aborted = new AbortController();
    aborted.abort();
    const core = fakeCore();
    await expect(parseSdlxliff("x", "a.xliff", aborted.signal, core.invoke)).rejects.toMatchObject({
      name: "AbortError",
      message: PARSING_CANCELLED,
    });
    expect(core.calls).toHaveLength(0);

    const controller = new AbortController();
    const during = parseSdlxliff("x", "a.xliff", controller.signal, core.invoke);
    controller.abort();
    await expect(during).rejects.toMatchObject({ name: "AbortError", message: PARSING_CANCELLED });
    expect(core.named("cancel_document_parse")).toHaveLength(1);

    const cases: [unknown, string][] = [
      ["Maximum nested tags exceeded", "Maximum nested tags exceeded"],
      [null, PARSING_FAILED],
    ];
    for (const [reason, message] of cases) {
      const failing = parseSdlxliff("x", "a.xliff", undefined, core.invoke);
      core.calls[core.calls.length - 1].reject(reason);
      await expect(failing).rejects.toThrow(message);
    }
    const unreadable = parseSdlxliff("x", "a.xliff", undefined, core.invoke);
    core.calls[core.calls.length - 1].resolve("{not json");
    await expect(unreadable).rejects.toThrow(PARSING_RESULT_UNREADABLE);
    await settle();
  });
});
