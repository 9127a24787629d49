// The report's data block: everything the viewer needs, built once at export time.
// Diffs between the texts of a conflict group are precomputed within fixed budgets;
// a conflict list is stored once per group instead of once per issue.
import { diffSegments } from "../results/text/diff";
import type { ConflictingSegment, QAIssue, Segment } from "../results/model";
import type { UiLanguage } from "../i18n/uiLanguage";
import { buildReportCopy, type ReportCopy } from "./reportCopy";

export interface ReportMeta {
  sourceLang?: string;
  targetLang?: string;
  sourceFilePath?: string;
  modelName?: string;
}

export interface ReportDiffPart {
  text: string;
  isDifferent: boolean;
}

export interface ReportSegment {
  id: string;
  displayId: string;
  tradosSegmentId: string;
  source: string;
  target: string;
  rawSource: string;
  rawTarget: string;
  fileName: string;
}

export interface ReportMetadata {
  fileName: string;
  sourceLang: string;
  targetLang: string;
  modelName: string;
  exportTime: string;
  totalSegments: number;
  totalIssues: number;
  criticalCount: number;
  majorCount: number;
  minorCount: number;
  infoCount: number;
  errorCount: number;
  warningCount: number;
  uiLang: UiLanguage;
}

/**
 * A segment as written: its fields by position, in the order of `REPORT_SEGMENT_FIELDS`.
 * The first three are always there; each later one is the number 0 when it holds its
 * default (a raw text equal to its plain text, a display id equal to the id, a Trados id
 * equal to the display id, the first file name), and defaults at the end are left off.
 * The file is the index of its name in `fileNames`.
 */
export type ReportSegmentRow = [string, string, string, ...(string | number)[]];

export interface ReportSegments {
  fields: readonly string[];
  fileNames: string[];
  rows: ReportSegmentRow[];
}

export const REPORT_SEGMENT_FIELDS = [
  "id", "source", "target", "rawSource", "rawTarget", "displayId", "tradosSegmentId", "fileName",
] as const;

export interface ReportData {
  diffParts: Record<string, ReportDiffPart[]>;
  metadata: ReportMetadata;
  copy: ReportCopy;
  segments: ReportSegments;
  issues: QAIssue[];
  conflictGroups: Record<string, ConflictingSegment[]>;
}

export const DEFAULT_FILE_NAME = "document.sdlxliff";
/** Ordered pairs diffed per group and in all, and the longest pair (both texts) diffed. */
export const DIFF_PAIRS_PER_GROUP = 64;
export const DIFF_PAIRS_IN_ALL = 512;
export const DIFF_MAX_PAIR_LENGTH = 8000;

/** The last path component, whichever separator the path uses. */
export function baseName(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

function groupKeyOf(issue: QAIssue): string {
  return issue.inconsistentGroupKey || `issue:${issue.segmentId}`;
}

/** The side whose texts differ inside a group: a "tgt:" group shares its target. */
function differingSide(key: string): "source" | "target" {
  return key.startsWith("tgt:") ? "source" : "target";
}

/** The texts of each conflict group on the side that differs, in first-seen order. */
function collectGroupTexts(issues: readonly QAIssue[], segmentsById: Map<string, Segment>): Map<string, string[]> {
  const groups = new Map<string, Set<string>>();
  const listSeen = new Set<string>();
  for (const issue of issues) {
    if (!issue.inconsistentGroupKey && !(issue.conflictingSegments && issue.conflictingSegments.length > 0)) continue;
    const key = groupKeyOf(issue);
    const side = differingSide(key);
    let texts = groups.get(key);
    if (!texts) groups.set(key, (texts = new Set()));
    const own = segmentsById.get(String(issue.segmentId));
    if (own) texts.add(own[side]);
    if (issue.conflictingSegments && !listSeen.has(key)) {
      listSeen.add(key);
      for (const entry of issue.conflictingSegments) texts.add(entry[side]);
    }
  }
  return new Map([...groups].map(([key, texts]) => [key, [...texts]]));
}

/** Diffs every text of a group against every other, within the pair budgets. */
export function precomputeDiffs(groupTexts: Map<string, string[]>): Record<string, ReportDiffPart[]> {
  const diffParts: Record<string, ReportDiffPart[]> = {};
  let total = 0;
  for (const texts of groupTexts.values()) {
    let inGroup = 0;
    pairs: for (const first of texts) {
      for (const second of texts) {
        if (inGroup >= DIFF_PAIRS_PER_GROUP || total >= DIFF_PAIRS_IN_ALL) break pairs;
        inGroup += 1;
        total += 1;
        if (first === second || first.length + second.length > DIFF_MAX_PAIR_LENGTH) continue;
        const key = JSON.stringify([first, second]);
        if (!Object.hasOwn(diffParts, key)) diffParts[key] = diffSegments(first, second);
      }
    }
  }
  return diffParts;
}

/** Issues as written: a conflict list moves to `conflictGroups` under its group key. */
function moveConflictLists(issues: readonly QAIssue[]) {
  const conflictGroups: Record<string, ConflictingSegment[]> = {};
  const written = issues.map((issue) => {
    if (!issue.inconsistentGroupKey || !issue.conflictingSegments) return issue;
    if (!Object.hasOwn(conflictGroups, issue.inconsistentGroupKey)) {
      conflictGroups[issue.inconsistentGroupKey] = issue.conflictingSegments;
    }
    const { conflictingSegments: _moved, ...rest } = issue;
    return rest;
  });
  return { issues: written, conflictGroups };
}

export function countSeverities(issues: readonly QAIssue[]) {
  const count = (...severities: string[]) => issues.filter((issue) => severities.includes(issue.severity)).length;
  return {
    criticalCount: count("critical", "error"),
    majorCount: count("major"),
    minorCount: count("minor", "warning"),
    infoCount: count("info"),
    errorCount: count("critical", "error"),
    warningCount: count("major", "minor", "warning"),
  };
}

function reportSegment(segment: Segment, givenFileName: string | undefined): ReportSegment {
  const displayId = segment.displayId || segment.id;
  return {
    id: segment.id,
    displayId,
    tradosSegmentId: segment.tradosSegmentId || displayId,
    source: segment.source,
    target: segment.target,
    rawSource: segment.rawSource || segment.source,
    rawTarget: segment.rawTarget || segment.target,
    fileName: segment.fileName || givenFileName || DEFAULT_FILE_NAME,
  };
}

/** The segments in their compact written form (see `ReportSegmentRow`). */
export function compactSegments(segments: readonly Segment[], givenFileName: string | undefined): ReportSegments {
  const fileNames: string[] = [];
  const fileIndex = new Map<string, number>();
  const rows = segments.map((original): ReportSegmentRow => {
    const segment = reportSegment(original, givenFileName);
    let file = fileIndex.get(segment.fileName);
    if (file === undefined) {
      file = fileNames.push(segment.fileName) - 1;
      fileIndex.set(segment.fileName, file);
    }
    const row: ReportSegmentRow = [
      segment.id,
      segment.source,
      segment.target,
      segment.rawSource === segment.source ? 0 : segment.rawSource,
      segment.rawTarget === segment.target ? 0 : segment.rawTarget,
      segment.displayId === segment.id ? 0 : segment.displayId,
      segment.tradosSegmentId === segment.displayId ? 0 : segment.tradosSegmentId,
      file,
    ];
    while (row.length > 3 && row[row.length - 1] === 0) row.pop();
    return row;
  });
  return { fields: REPORT_SEGMENT_FIELDS, fileNames, rows };
}

export function buildReportData(
  issues: readonly QAIssue[],
  segments: readonly Segment[],
  fileName: string | undefined,
  uiLang: UiLanguage,
  meta: ReportMeta = {},
  now: Date = new Date(),
): ReportData {
  const segmentsById = new Map(segments.map((segment) => [String(segment.id), segment]));
  const diffParts = precomputeDiffs(collectGroupTexts(issues, segmentsById));
  const moved = moveConflictLists(issues);
  return {
    diffParts,
    metadata: {
      fileName: fileName ? baseName(fileName) : DEFAULT_FILE_NAME,
      sourceLang: meta.sourceLang || "auto",
      targetLang: meta.targetLang || "auto",
      modelName: meta.modelName || "VantaProof AI",
      exportTime: now.toLocaleString(),
      totalSegments: segments.length,
      totalIssues: issues.length,
      ...countSeverities(issues),
      uiLang,
    },
    copy: buildReportCopy(uiLang),
    segments: compactSegments(segments, fileName),
    issues: moved.issues,
    conflictGroups: moved.conflictGroups,
  };
}

/** "VantaProof_QA_<stem>_<UTC date>.html", the stem cut at the first full stop. */
export function reportFileName(segments: readonly Segment[], fileName: string | undefined, now: Date = new Date()): string {
  const named = segments[0]?.fileName || fileName || "";
  const stem = baseName(named).split(".")[0] || "Report";
  return `VantaProof_QA_${sanitizeStem(stem)}_${now.toISOString().slice(0, 10)}.html`;
}

/** Characters no file system takes in a name (and control characters) become "_". */
function sanitizeStem(stem: string): string {
  // eslint-disable-next-line no-control-regex
  const cleaned = stem.replace(/[<>:"/\\|?*\u0000-\u001f]/g, "_").replace(/[ .]+$/, "");
  return cleaned || "Report";
}

const BLOCK_ESCAPES: Record<string, string> = { "<": "\\u003c", ">": "\\u003e", "&": "\\u0026" };
const BLOCK_UNSAFE = /[<>&]/;

/** JSON text that cannot close the script element it sits in, escaped in one pass. */
function escapeBlockJson(json: string): string {
  return BLOCK_UNSAFE.test(json) ? json.replace(/[<>&]/g, (character) => BLOCK_ESCAPES[character]) : json;
}

/** Rows and issues serialised together in one piece of the data block. */
export const DATA_BLOCK_ITEMS_PER_PIECE = 2000;

/** The items of a list as pieces of JSON, each a run of whole items without the brackets. */
function* listPieces(items: readonly unknown[]): Generator<string> {
  for (let at = 0; at < items.length; at += DATA_BLOCK_ITEMS_PER_PIECE) {
    const json = JSON.stringify(items.slice(at, at + DATA_BLOCK_ITEMS_PER_PIECE));
    // The separator is a piece of its own: joining it on would copy the run.
    if (at > 0) yield ",";
    yield escapeBlockJson(json.slice(1, -1));
  }
}

/**
 * The data block as pieces that, back to back, are `JSON.stringify(data)` with "<", ">"
 * and "&" escaped, made as they are asked for. The long lists go in runs of whole items,
 * so the block is never one string of hundreds of MiB (twice that once a single wide
 * character makes the engine store it in 16-bit units), and each run is escaped in one
 * pass as it is made.
 */
export function* serialiseDataBlockPieces(data: ReportData): Generator<string> {
  const { segments, issues, ...rest } = data;
  const field = (key: string, value: unknown) => escapeBlockJson(`${JSON.stringify(key)}:${JSON.stringify(value)}`);
  yield `{${field("diffParts", rest.diffParts)},${field("metadata", rest.metadata)},${field("copy", rest.copy)},`;
  yield `"segments":{${field("fields", segments.fields)},${field("fileNames", segments.fileNames)},"rows":[`;
  yield* listPieces(segments.rows);
  yield `]},"issues":[`;
  yield* listPieces(issues);
  yield `],${field("conflictGroups", rest.conflictGroups)}}`;
}

/** The data block as one text (see `serialiseDataBlockPieces`). */
export function serialiseDataBlock(data: ReportData): string {
  return [...serialiseDataBlockPieces(data)].join("");
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#039;");
}
