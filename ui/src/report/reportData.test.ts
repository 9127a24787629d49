import { describe, expect, it } from "vitest";
import type { QAIssue, Segment } from "../results/model";
import {
  buildReportData,
  DIFF_PAIRS_IN_ALL,
  DIFF_PAIRS_PER_GROUP,
  precomputeDiffs,
  reportFileName,
  REPORT_SEGMENT_FIELDS,
  serialiseDataBlock,
  serialiseDataBlockPieces,
  DATA_BLOCK_ITEMS_PER_PIECE,
} from "./reportData";

function segment(id: string, source: string, target: string, extra: Partial<Segment> = {}): Segment {
  return {
    id, displayId: id, source, target, rawSource: source, rawTarget: target, locked: false, paragraphId: "p",
    fileName: "", tagFormulas: {}, comments: {}, tagDefs: {}, ...extra,
  };
}
function issue(segmentId: string, severity: string, extra: Partial<QAIssue> = {}): QAIssue {
  return { segmentId, severity, category: "Numbers", message: "Number differs", ...extra };
}

describe("report counts", () => {
  it.each([
    ["error", { criticalCount: 1, errorCount: 1, majorCount: 0, minorCount: 0, warningCount: 0, infoCount: 0 }],
    ["critical", { criticalCount: 1, errorCount: 1, majorCount: 0, minorCount: 0, warningCount: 0, infoCount: 0 }],
    ["warning", { criticalCount: 0, errorCount: 0, majorCount: 0, minorCount: 1, warningCount: 1, infoCount: 0 }],
    ["major", { criticalCount: 0, errorCount: 0, majorCount: 1, minorCount: 0, warningCount: 1, infoCount: 0 }],
    ["info", { criticalCount: 0, errorCount: 0, majorCount: 0, minorCount: 0, warningCount: 0, infoCount: 1 }],
    ["odd", { criticalCount: 0, errorCount: 0, majorCount: 0, minorCount: 0, warningCount: 0, infoCount: 0 }],
  ])("an issue of severity %s counts where it belongs", (severity, counts) => {
    const data = buildReportData([issue("1", severity)], [segment("1", "a", "b")], "job.sdlxliff", "en");
    expect(data.metadata).toMatchObject({ ...counts, totalIssues: 1, totalSegments: 1 });
  });

  it("keeps the data block's keys and defaults in order", () => {
    const data = buildReportData([], [segment("1", "a", "b", { displayId: "", tradosSegmentId: "" })], undefined, "de");
    expect(Object.keys(data)).toEqual(["diffParts", "metadata", "copy", "segments", "issues", "conflictGroups"]);
    expect(Object.keys(data.metadata).slice(0, 4)).toEqual(["fileName", "sourceLang", "targetLang", "modelName"]);
    expect(data.metadata).toMatchObject({ fileName: "document.sdlxliff", sourceLang: "auto", targetLang: "auto", modelName: "VantaProof AI", uiLang: "de" });
    expect(data.segments).toEqual({ fields: REPORT_SEGMENT_FIELDS, fileNames: ["document.sdlxliff"], rows: [["1", "a", "b"]] });
    expect(data.copy.onlyIssues).toBe("Nur Segmente mit Problemen anzeigen");
    expect(data.copy.criticalLabel).toBe("Critical");
  });
});

describe("conflict groups", () => {
  const conflicting = [
    { segmentId: "1", displayId: "1", source: "Open", target: "Öffnen" },
    { segmentId: "2", displayId: "2", source: "Open", target: "Aufmachen" },
  ];
  it("move the list out of the issues, once per key", () => {
    const issues = [
      issue("1", "minor", { inconsistentGroupKey: "src:Open", conflictingSegments: conflicting }),
      issue("2", "minor", { inconsistentGroupKey: "src:Open", conflictingSegments: [...conflicting].reverse() }),
      issue("3", "minor", { conflictingSegments: conflicting }),
    ];
    const data = buildReportData(issues, [segment("1", "Open", "Öffnen"), segment("2", "Open", "Aufmachen")], "j", "en");
    expect(data.conflictGroups).toEqual({ "src:Open": conflicting });
    expect(data.issues[0]).not.toHaveProperty("conflictingSegments");
    expect(data.issues[1]).not.toHaveProperty("conflictingSegments");
    expect(data.issues[2].conflictingSegments).toEqual(conflicting); // no group key: kept
    expect(data.diffParts[JSON.stringify(["Öffnen", "Aufmachen"])]).toBeDefined();
    expect(data.diffParts[JSON.stringify(["Aufmachen", "Öffnen"])]).toBeDefined();
  });

  it("an issue whose segment is missing is still written, without a diff text of its own", () => {
    const data = buildReportData([issue("9", "minor", { inconsistentGroupKey: "src:x" })], [], "j", "en");
    expect(data.issues).toHaveLength(1);
    expect(data.diffParts).toEqual({});
  });
});

describe("diff budget", () => {
  it("a group of 9 texts counts at most 64 ordered pairs", () => {
    const texts = Array.from({ length: 9 }, (_, i) => `text ${i}`);
    const stored = Object.keys(precomputeDiffs(new Map([["g", texts]])));
    // 64 pairs are counted: rows 0-6 whole (63) and the first pair of row 7. The 7
    // self-pairs among them count but store nothing, so 57 diffs, not 81 - 9.
    expect(stored.length).toBeLessThanOrEqual(DIFF_PAIRS_PER_GROUP);
    expect(stored.length).toBe(57);
  });

  it("stops at 512 pairs in all and skips pairs over 8,000 characters", () => {
    const groups = new Map(Array.from({ length: 20 }, (_, g) => [`g${g}`, Array.from({ length: 9 }, (_, i) => `g${g} t${i}`)] as [string, string[]]));
    expect(Object.keys(precomputeDiffs(groups)).length).toBeLessThanOrEqual(DIFF_PAIRS_IN_ALL);
    const long = "x".repeat(4001);
    expect(precomputeDiffs(new Map([["g", [long, long + "y"]]]))).toEqual({});
  });
});

describe("file name and data block", () => {
  const may3 = new Date(Date.UTC(2026, 4, 3, 12));
  it.each([
    [[segment("1", "a", "b", { fileName: "C:\\jobs\\manual.en-zh.sdlxliff" })], undefined, "VantaProof_QA_manual_2026-05-03.html"],
    [[segment("1", "a", "b", { fileName: "a.b.sdlxliff" })], undefined, "VantaProof_QA_a_2026-05-03.html"],
    [[segment("1", "a", "b")], "/home/me/given.sdlxliff", "VantaProof_QA_given_2026-05-03.html"],
    [[], undefined, "VantaProof_QA_Report_2026-05-03.html"],
    [[segment("1", "a", "b", { fileName: 'bad:"name|?*.sdlxliff' })], undefined, "VantaProof_QA_bad__name____2026-05-03.html"],
  ])("%#: names the file after the first segment's file", (segments, given, expected) => {
    expect(reportFileName(segments, given, may3)).toBe(expected);
  });

  it("cannot close its script element or start an entity", () => {
    const data = buildReportData([], [segment("1", "</script><img src=x onerror=alert(1)>", "&amp; <!--")], "j", "en");
    const block = serialiseDataBlock(data);
    expect(block).not.toMatch(/[<>&]/);
    expect(JSON.parse(block).segments.rows[0]).toEqual(["1", "</script><img src=x onerror=alert(1)>", "&amp; <!--"]);
  });
});

describe("the data block in pieces", () => {
  // The block as one escaped JSON text: what the pieces, back to back, must be.
  const whole = (data: ReturnType<typeof buildReportData>) =>
    JSON.stringify(data).replace(/</g, "\\u003c").replace(/>/g, "\\u003e").replace(/&/g, "\\u0026");
  const many = (count: number) =>
    Array.from({ length: count }, (_, i) => segment(String(i), `<g id="${i}">a & b</g>`, i % 3 === 0 ? "“wide” 😀" : "plain"));
  const findings = (count: number) =>
    Array.from({ length: count }, (_, i) => issue(String(i), "major", i % 2 ? { message: "<x/> “n” \ud800" } : { inconsistentGroupKey: "tgt:k", conflictingSegments: [] }));
  const n = DATA_BLOCK_ITEMS_PER_PIECE;

  it.each([
    ["no segments, no issues", 0, 0],
    ["one run of each", 3, 5],
    ["runs of exactly the run length", n, 2 * n],
    ["a run and one item more", n + 1, 2 * n + 1],
  ])("%s: the pieces join into the escaped JSON of the whole block", (_label, segmentCount, issueCount) => {
    const data = buildReportData(findings(issueCount), many(segmentCount), "job.sdlxliff", "en");
    const pieces = [...serialiseDataBlockPieces(data)];
    expect(pieces.join("")).toBe(whole(data));
    expect(serialiseDataBlock(data)).toBe(whole(data));
    // No run holds more than its share of the items, and none needs escaping afterwards.
    expect(Math.max(...pieces.map((piece) => piece.length))).toBeLessThan(whole(data).length / 2 + 2000);
    for (const piece of pieces) expect(piece).not.toMatch(/[<>&]/);
  });
});

describe("segments in the data block", () => {
  it("names the fields once, the file names once, and writes a field only where it is not its default", () => {
    expect(REPORT_SEGMENT_FIELDS).toEqual(["id", "source", "target", "rawSource", "rawTarget", "displayId", "tradosSegmentId", "fileName"]);
  });

  it.each([
    ["all defaults", segment("1", "a", "b"), ["1", "a", "b"]],
    ["raw texts left empty", segment("1", "a", "b", { rawSource: "", rawTarget: "" }), ["1", "a", "b"]],
    ["a raw source with tags", segment("1", "a", "b", { rawSource: "<g id=\"1\">a</g>" }), ["1", "a", "b", "<g id=\"1\">a</g>"]],
    ["a raw target with tags", segment("1", "a", "b", { rawTarget: "<x id=\"2\"/>b" }), ["1", "a", "b", 0, "<x id=\"2\"/>b"]],
    ["a display id of its own", segment("1", "a", "b", { displayId: "1a" }), ["1", "a", "b", 0, 0, "1a"]],
    ["a Trados id of its own", segment("1", "a", "b", { tradosSegmentId: "101" }), ["1", "a", "b", 0, 0, 0, "101"]],
    ["a Trados id equal to the display id", segment("1", "a", "b", { displayId: "7", tradosSegmentId: "7" }), ["1", "a", "b", 0, 0, "7"]],
    ["the second file", segment("1", "a", "b", { fileName: "other.sdlxliff" }), ["1", "a", "b", 0, 0, 0, 0, 1]],
    ["a text that is the number 0 as text", segment("0", "0", "0", { rawSource: "0" }), ["0", "0", "0"]],
  ])("%s", (_name, written, row) => {
    const data = buildReportData([], [segment("9", "x", "y"), written], "first.sdlxliff", "en");
    expect(data.segments.rows[1]).toEqual(row);
    expect(data.segments.fileNames[0]).toBe("first.sdlxliff");
  });

  it("keeps one entry per distinct file name, the given name for segments without one", () => {
    const data = buildReportData(
      [],
      [segment("1", "a", "b", { fileName: "" }), segment("2", "a", "b", { fileName: "b.sdlxliff" }), segment("3", "a", "b", { fileName: "" })],
      "C:\\jobs\\given.sdlxliff",
      "en",
    );
    expect(data.segments.fileNames).toEqual(["C:\\jobs\\given.sdlxliff", "b.sdlxliff"]);
    expect(data.segments.rows.map((row) => row[7] ?? 0)).toEqual([0, 1, 0]);
  });
});
