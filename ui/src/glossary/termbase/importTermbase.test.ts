import { describe, expect, it, vi } from "vitest";

import type { Channel } from "../../bridge";
import {
  conceptsToTerms,
  DESKTOP_ONLY_MESSAGE,
  IMPORT_CANCELLED_MESSAGE,
  importSdltbGlossary,
  importTermbase,
  TermbaseImportError,
  type Concept,
  type ImportProgress,
  type TermbaseImportDeps,
  type TermbaseImportResult,
} from "./importTermbase";

describe("conceptsToTerms", () => {
  const cases: { name: string; concept: Concept; expected: object | null }[] = [
    {
      name: "blank terms and repeats are dropped before the first ones are taken",
      concept: { conceptId: "7", sourceTerms: ["  ", " valve "], targetTerms: ["Ventil", "Ventil"] },
      expected: { id: "file_1_7", source: "valve", target: "Ventil", fileId: "file_1", fileName: "tb.sdltb" },
    },
    {
      name: "further terms become variants",
      concept: { conceptId: "8", sourceTerms: ["pump", "impeller pump", "pump"], targetTerms: ["Pumpe", " Kreiselpumpe"] },
      expected: {
        id: "file_1_8",
        source: "pump",
        target: "Pumpe",
        sourceVariants: ["impeller pump"],
        targetVariants: ["Kreiselpumpe"],
        fileId: "file_1",
        fileName: "tb.sdltb",
      },
    },
    { name: "no source term gives no term", concept: { conceptId: "9", sourceTerms: [" "], targetTerms: ["x"] }, expected: null },
    { name: "no target term gives no term", concept: { conceptId: "10", sourceTerms: ["x"], targetTerms: [] }, expected: null },
  ];
  for (const { name, concept, expected } of cases) {
    it(name, () => {
      // Strict: optional fields are left out, not set empty or undefined.
      expect(conceptsToTerms([concept], "file_1", "tb.sdltb")).toStrictEqual(expected ? [expected] : []);
    });
  }

  it("keeps the concepts' order", () => {
    const concepts = ["b", "a", "c"].map((id) => ({ conceptId: id, sourceTerms: [id], targetTerms: [id.toUpperCase()] }));
    expect(conceptsToTerms(concepts, "f", "n").map((term) => term.id)).toEqual(["f_b", "f_a", "f_c"]);
  });
});

const RESULT: TermbaseImportResult = {
  concepts: [{ conceptId: "1", sourceTerms: ["valve"], targetTerms: ["Ventil"] }],
  total: 3,
  skipped: 2,
  size: 4096,
};
const NOT_FOUND = { code: "glossary_converter_not_found", message: "GLOSSARY_CONVERTER_NOT_FOUND", retryable: false };

type Call = { name: string; args: Record<string, unknown> };

function fakeApp(answers: Array<(args: Record<string, unknown>) => unknown>, chosen: string | null = null) {
  const calls: Call[] = [];
  const dialogs: unknown[] = [];
  const deps: TermbaseImportDeps = {
    invoke: (async (name: string, args: Record<string, unknown>) => {
      calls.push({ name, args });
      const answer = answers.shift();
      if (!answer) throw new Error(`unexpected call ${name}`);
      return answer(args);
    }) as TermbaseImportDeps["invoke"],
    openDialog: async (options) => {
      dialogs.push(options);
      return chosen;
    },
    isDesktop: () => true,
    now: () => 1_700_000_000_000,
  };
  return { deps, calls, dialogs };
}

function run(deps: TermbaseImportDeps, onProgress: (progress: ImportProgress) => void = () => {}, uiLang = "en") {
  return importSdltbGlossary("/data/tb.sdltb", "tb.sdltb", "file_9", "en-US", "de-DE", "sdltb_r1", onProgress, uiLang, deps);
}

const send = (id: number, index: number, message: unknown) =>
  window.__sorvantideDispatch?.({ kind: "channel", id, index, message });

describe("importSdltbGlossary", () => {
  it("is the panel's importTermbase", () => {
    expect(importTermbase).toBe(importSdltbGlossary);
  });

  it("reads the termbase through the core, passing progress on, and turns concepts into terms", async () => {
    const progress: ImportProgress[] = [];
    const { deps, calls } = fakeApp([
      (args) => {
        const channel = args.progress as Channel<ImportProgress>;
        send(channel.id, 1, { completed: 25, total: 40 });
        send(channel.id, 0, { completed: 1, total: 40 });
        return RESULT;
      },
    ]);
    const imported = await run(deps, (step) => progress.push(step));
    expect(calls.map((call) => call.name)).toEqual(["import_sdltb"]);
    expect(calls[0].args).toMatchObject({
      path: "/data/tb.sdltb",
      sourceLanguage: "en-US",
      targetLanguage: "de-DE",
      requestId: "sdltb_r1",
    });
    expect(calls[0].args).not.toHaveProperty("converterPath");
    expect(progress).toEqual([
      { completed: 1, total: 40 },
      { completed: 25, total: 40 },
    ]);
    expect(imported).toEqual({
      terms: [{ id: "file_9_1", source: "valve", target: "Ventil", fileId: "file_9", fileName: "tb.sdltb" }],
      fileInfo: { id: "file_9", name: "tb.sdltb", size: 4096, termCount: 1, uploadTime: 1_700_000_000_000 },
      skipped: 2,
    });
  });

  it("asks for the Glossary Converter when neither it nor MultiTerm was found, and runs again with it", async () => {
    const { deps, calls, dialogs } = fakeApp(
      [
        () => {
          throw NOT_FOUND;
        },
        () => RESULT,
      ],
      "/opt/gc/GlossaryConverter.exe",
    );
    const imported = await run(deps, () => {}, "zh");
    expect(dialogs).toEqual([
      {
        title: "未检测到 MultiTerm 或转换器，请选择已安装的 GlossaryConverter.exe",
        multiple: false,
        filters: [{ name: "Glossary Converter", extensions: ["exe"] }],
      },
    ]);
    expect(calls).toHaveLength(2);
    expect(calls[1].args).toEqual({ ...calls[0].args, converterPath: "/opt/gc/GlossaryConverter.exe" });
    expect(calls[1].args.progress).toBe(calls[0].args.progress);
    expect(imported.terms).toHaveLength(1);
  });

  it("ends as cancelled when the converter picker is closed", async () => {
    const { deps, calls, dialogs } = fakeApp([
      () => {
        throw NOT_FOUND;
      },
    ]);
    const failure = await run(deps).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(TermbaseImportError);
    expect((failure as Error).message).toBe(IMPORT_CANCELLED_MESSAGE);
    expect((dialogs[0] as { title: string }).title).toBe(
      "MultiTerm or Converter not found. Select your installed GlossaryConverter.exe",
    );
    expect(calls).toHaveLength(1);
  });

  it("passes every other failure on with the core's message and code, without asking", async () => {
    const cases: unknown[] = [
      "Another termbase import is in progress.",
      { code: "cancelled", message: "Import cancelled.", retryable: false },
    ];
    for (const rejection of cases) {
      const { deps, dialogs } = fakeApp([
        () => {
          throw rejection;
        },
      ]);
      const failure = (await run(deps).catch((error: unknown) => error)) as TermbaseImportError;
      expect(failure.message).toBe(typeof rejection === "string" ? rejection : "Import cancelled.");
      expect(failure.code).toBe(typeof rejection === "string" ? undefined : "cancelled");
      expect(dialogs).toEqual([]);
    }

    const { deps } = fakeApp(
      [
        () => {
          throw NOT_FOUND;
        },
        () => {
          throw "Select GlossaryConverter.exe from its installation folder.";
        },
      ],
      "/opt/gc/notes.exe",
    );
    await expect(run(deps)).rejects.toThrow("Select GlossaryConverter.exe from its installation folder.");
  });

  it("refuses outside the desktop application", async () => {
    const { deps, calls } = fakeApp([() => RESULT]);
    const onProgress = vi.fn();
    await expect(run({ ...deps, isDesktop: () => false }, onProgress)).rejects.toThrow(DESKTOP_ONLY_MESSAGE);
    expect(calls).toEqual([]);
  });
});
